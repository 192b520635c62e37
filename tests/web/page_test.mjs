// The web page in a real browser: the same show as the native build, pixel
// for pixel and sample for sample, live with keys and sound, and the
// module player. Run by tests/web/run.sh after the page and the native
// build are built.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, it} from 'node:test';

import {launch, nativeDir, openPage, root, runNative, serve, site} from './browser.mjs';
import {decodePng, wavChannels, wavSamples} from './png.mjs';

const kKeys = '3000:space,7000:enter';
const kModule = join(nativeDir, 'talvor.hsc');

let server;
let browser;

before(async () => {
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

function assertNoErrors(page) {
  assert.deepEqual(page.errors, [], 'the console and the page report no error');
}

const status = (page) => page.$eval('#status', (element) => element.textContent);

// The page without scripted keys, once the show's first frame is on it.
async function openLiveShow() {
  const page = await openPage(browser, server.url);
  await page.waitForFunction(() => window.hitakeyFirstFrameMs !== undefined, {timeout: 20000});
  return page;
}

// A DOSBox Raw OPL capture (DRO 2.0) of `ms` milliseconds: a 440 Hz tone
// in octave block B on each chip C of `chips` ([C, B] pairs; two chips make a
// dual OPL2, hardware type 1).
function toneCapture({chips, ms}) {
  const tone = (block) => [
      [0x20, 0x21],
      [0x23, 0x21],
      [0x40, 0x3f],
      [0x43, 0x00],
      [0x60, 0xf0],
      [0x63, 0xf0],
      [0x80, 0x0f],
      [0x83, 0x0f],
      [0xc0, 0x00],
      [0xa0, 580 & 0xff],
      [0xb0, 0x20 | block << 2 | 580 >> 8],
  ];
  const codemap = [];
  const pairs = [];
  for (const [chip, block] of chips) {
    for (const [reg, value] of tone(block)) {
      if (!codemap.includes(reg)) codemap.push(reg);
      pairs.push(codemap.indexOf(reg) | chip << 7, value);
    }
  }
  const kShortDelay = 0x70;
  const kLongDelay = 0x71;
  // Delays of (n + 1) x 256 ms and (n + 1) ms.
  const long = Math.floor(ms / 256);
  if (long > 0) pairs.push(kLongDelay, long - 1);
  if (ms % 256 > 0) pairs.push(kShortDelay, ms % 256 - 1);
  const header = Buffer.alloc(26);
  header.write('DBRAWOPL', 0, 'latin1');
  header.writeUInt16LE(2, 8);
  header.writeUInt32LE(pairs.length / 2, 12);
  header.writeUInt32LE(ms, 16);
  header.writeUInt8(chips.length > 1 ? 1 : 0, 20);
  header.writeUInt8(kShortDelay, 23);
  header.writeUInt8(kLongDelay, 24);
  header.writeUInt8(codemap.length, 25);
  return Buffer.concat([header, Buffer.from(codemap), Buffer.from(pairs)]);
}

// Drops files ([name, bytes] pairs) on the page, as one drop.
async function drop(page, files) {
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, data] of list) transfer.items.add(new File([new Uint8Array(data)], name));
    document.body.dispatchEvent(
        new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, files.map(([name, bytes]) => [name, Array.from(bytes)]));
}

describe('the scripted show in machine time (?keys=)', () => {
  let page;
  let native;

  before(async () => {
    native = runNative(['--headless', '--keys', kKeys, '--png', 'final.png', '--wav', 'show.wav']);
    page = await openPage(browser, `${server.url}?keys=${kKeys}`);
    await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 20000});
  });

  after(async () => {
    await page?.close();
    if (native) rmSync(native, {recursive: true, force: true});
  });

  it('ends with exit code 0, said in the status line in plain words', async () => {
    assert.equal(await page.evaluate(() => window.hitakeyExit), 0);
    assert.equal(await status(page), 'The show has ended.');
    assert.equal(await page.evaluate(() => window.hitakeySampleChannels), 1);
  });

  it('leaves a canvas pixel-identical to hitakey --headless --png', async () => {
    const png = decodePng(readFileSync(join(native, 'final.png')));
    const canvas = await page.evaluate(() => {
      const screen = document.getElementById('screen');
      const pixels = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height);
      return {width: screen.width, height: screen.height, rgba: Array.from(pixels.data)};
    });
    assert.equal(canvas.width, 720);
    assert.equal(canvas.height, 400);
    assert.equal(png.width, 720);
    assert.equal(png.height, 400);
    const differing = [];
    for (let i = 0; i < png.rgba.length && differing.length < 5; i += 4) {
      if (png.rgba.readUInt32BE(i) !== Buffer.from(canvas.rgba.slice(i, i + 4)).readUInt32BE(0)) {
        differing.push(`pixel ${(i / 4) % 720},${Math.floor(i / 4 / 720)}`);
      }
    }
    assert.deepEqual(differing, [], 'pixels that differ from the native picture');
  });

  it('makes the same samples as hitakey --headless --wav', async () => {
    const expected = wavSamples(readFileSync(join(native, 'show.wav')));
    const got = Int16Array.from(await page.evaluate(() => Array.from(window.hitakeySamples)));
    assert.ok(expected.length > 0);
    let first = -1;
    for (let i = 0; i < Math.min(got.length, expected.length); ++i) {
      if (got[i] !== expected[i]) {
        first = i;
        break;
      }
    }
    assert.equal(first, -1, `first differing sample: ${first}`);
    assert.equal(got.length, expected.length, 'sample count');
  });

  it('shows no error and fetches nothing from elsewhere', () => assertNoErrors(page));
});

describe('?keys= lists that do not end the show', () => {
  it('with a key it does not know: refused with exit code 2 and the reason', async () => {
    const page = await openPage(browser, `${server.url}?keys=3000:nosuchkey`);
    await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 20000});
    assert.equal(await page.evaluate(() => window.hitakeyExit), 2);
    assert.match(await status(page), /^The address's \?keys= list is wrong: .*nosuchkey/);
    assertNoErrors(page);
    await page.close();
  });

  it('with keys that run out: stopped after 10 minutes of machine time, exit code 124',
     async () => {
       const page = await openPage(browser, `${server.url}?keys=3000:space`);
       await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 60000});
       assert.equal(await page.evaluate(() => window.hitakeyExit), 124);
       assert.match(await status(page), /^The scripted keys ran out while the show waited/);
       assertNoErrors(page);
       await page.close();
     });
});

describe('the live show', () => {
  let page;

  before(async () => {
    page = await openLiveShow();
    await page.click('#screen');  // the gesture that starts the sound
  });

  after(() => page?.close());

  it('plays its sound through the AudioContext for 20 s without an underrun', async () => {
    await page.waitForFunction(() => window.hitakeyAudio.state === 'running', {timeout: 5000});
    await new Promise((done) => setTimeout(done, 20000));
    const audio = await page.evaluate(() => window.hitakeyAudio);
    assert.equal(audio.state, 'running');
    assert.equal(audio.sampleRate, 49716);
    assert.equal(audio.underruns, 0, `underruns: ${JSON.stringify(audio)}`);
    // The tune played: 20 s at 49,716 Hz, less the start's lead, not silence.
    assert.ok(audio.played > 19 * 49716, `samples played: ${audio.played}`);
    assert.ok(audio.peak > 0.01, `loudest sample: ${audio.peak}`);
    assert.equal(audio.channels, 1, 'the show is mono');
    assert.equal(await page.evaluate(() => window.hitakeyExit), undefined, 'still waiting');
  });

  it('ends its page waits on keys typed into the page', async () => {
    // Page 1 waits for a key, then page 2 (which drops keys typed during
    // its fade-in): a key every half second ends both.
    for (let i = 0; i < 60; ++i) {
      if (await page.evaluate(() => window.hitakeyExit !== undefined)) break;
      await page.keyboard.press(i % 2 ? 'Enter' : 'Space');
      await new Promise((done) => setTimeout(done, 500));
    }
    await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 10000});
    assert.equal(await page.evaluate(() => window.hitakeyExit), 0);
    assert.equal(await status(page), 'The show has ended. Press R to run it again.');
  });

  it('shows no error and fetches nothing from elsewhere', () => assertNoErrors(page));
});

describe('the audio output (web/audio.js)', () => {
  it('plays stereo runs left and right, mono ones on both, frame for frame', async () => {
    // A page whose program ends at once (a key it does not know), so that
    // only the output under test makes sound.
    const page = await openPage(browser, `${server.url}?keys=0:nosuchkey`);
    const result = await page.evaluate(async () => {
      const kFrames = 8000;
      const stereo = new Float32Array(2 * kFrames);
      for (let i = 0; i < kFrames; ++i) {
        stereo[2 * i] = ((i % 100) + 1) / 200;
        stereo[2 * i + 1] = -(i % 37) / 100;
      }
      const mono = new Float32Array(3000);
      for (let i = 0; i < mono.length; ++i) mono[i] = (i % 50) / 100 - 0.25;
      const context =
          new OfflineAudioContext({numberOfChannels: 2, length: 20000, sampleRate: 49716});
      await context.audioWorklet.addModule('audio.js');
      const node = new AudioWorkletNode(
          context, 'hitakey-chip', {numberOfInputs: 0, outputChannelCount: [2]});
      node.connect(context.destination);
      const figures = [];
      node.port.onmessage = (event) => figures.push(event.data);
      // The runs are handed over while the rendering stands still after its
      // first block, so that all of them are there before it goes on.
      context.suspend(128 / 49716).then(async () => {
        node.port.postMessage({samples: stereo, channels: 2});
        node.port.postMessage({samples: mono, channels: 1});
        node.port.postMessage({end: true});
        await new Promise((done) => setTimeout(done, 200));
        context.resume();
      });
      const rendered = await context.startRendering();
      const left = rendered.getChannelData(0);
      const right = rendered.getChannelData(1);
      const wrong = [];
      const expect = (frame, l, r) => {
        if (wrong.length < 5 && (left[frame] !== l || right[frame] !== r)) {
          wrong.push(`frame ${frame}: ${left[frame]}, ${right[frame]} for ${l}, ${r}`);
        }
      };
      for (let i = 0; i < 128; ++i) expect(i, 0, 0);
      for (let i = 0; i < kFrames; ++i) expect(128 + i, stereo[2 * i], stereo[2 * i + 1]);
      for (let i = 0; i < mono.length; ++i) expect(128 + kFrames + i, mono[i], mono[i]);
      for (let i = 128 + kFrames + mono.length; i < left.length; ++i) expect(i, 0, 0);
      return {wrong, figures: figures.at(-1)};
    });
    assert.deepEqual(result.wrong, []);
    assert.equal(result.figures.received, 11000, 'frames received');
    assert.equal(result.figures.played, 11000, 'frames played');
    assert.equal(result.figures.underruns, 0);
    assert.equal(result.figures.channels, 1, 'the channels of the last run');
    assertNoErrors(page);
    await page.close();
  });
});

describe('Ctrl+C typed into the page', () => {
  it('breaks the show off with exit code 255, as Ctrl-Break does', async () => {
    const page = await openLiveShow();
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 10000});
    assert.equal(await page.evaluate(() => window.hitakeyExit), 255);
    assert.equal(
        await status(page), 'The show was broken off with Ctrl-Break. Press R to run it again.');
    assertNoErrors(page);
    await page.close();
  });
});

describe('the module player', () => {
  let page;

  before(async () => {
    page = await openLiveShow();
    await page.click('#screen');
    // The sound runs before anything is dropped, so that none is lost.
    await page.waitForFunction(() => window.hitakeyAudio.state === 'running', {timeout: 5000});
  });

  after(() => page?.close());

  it('plays our tune dropped on the page, showing position, row and time', async () => {
    const before = await page.evaluate(() => {
      window.hitakeyKeepSound = true;
      return window.hitakeyAudio.received;
    });
    await drop(page, [['talvor.hsc', readFileSync(kModule)]]);
    await page.waitForFunction(() => window.hitakeyPlayer?.seconds > 3, {timeout: 10000});
    const player = await page.evaluate(() => window.hitakeyPlayer);
    assert.equal(player.name, 'talvor.hsc');
    assert.equal(player.module, true);
    assert.ok(player.lengthSeconds > 10, `length: ${player.lengthSeconds}`);
    assert.match(
        await status(page),
        /^talvor\.hsc: position \d+ {2}pattern \d+ {2}row \d+ {2}0:0\d\.\d \/ \d+:\d\d\.\d/);
    await new Promise((done) => setTimeout(done, 1000));
    const audio = await page.evaluate(() => window.hitakeyAudio);
    assert.ok(audio.received - before > 3 * 49716, `samples sent: ${audio.received - before}`);
    assert.ok(audio.peak > 0.01);
    assert.equal(audio.underruns, 0);
    // Dropping it switched the show off: the program did not end by itself,
    // and the canvas shows the player's screen.
    assert.equal(await page.evaluate(() => window.hitakeyExit), undefined);
    await page.waitForFunction(
        () => document.getElementById('screen-text').textContent.includes('talvor.hsc'),
        {timeout: 5000});
    assert.match(await page.$eval('#screen-text', (element) => element.textContent),
                 /HSC-Tracker module/);
  });

  it('sounds as hitakey-play --wav renders the same seconds, sample for sample', async () => {
    const native = mkdtempSync(join(tmpdir(), 'hitakey-play-'));
    try {
      execFileSync(
          join(nativeDir, 'hitakey-play'),
          [kModule, '--seconds', '3', '--wav', join(native, 'play.wav')]);
      const expected = wavSamples(readFileSync(join(native, 'play.wav')));
      const got = Int16Array.from(await page.evaluate(() => Array.from(window.hitakeySoundSent())));
      assert.equal(await page.evaluate(() => window.hitakeySoundChannels), 1, 'a module is mono');
      assert.ok(got.length >= expected.length, `page sent ${got.length} samples`);
      const first = expected.findIndex((sample, i) => got[i] !== sample);
      assert.equal(first, -1, `first differing sample: ${first}`);
    } finally {
      rmSync(native, {recursive: true, force: true});
    }
  });

  it('names a file that is neither a module nor a capture, with the reason', async () => {
    await drop(page, [['notes.txt', Buffer.from('not a tune\n')]]);
    await page.waitForFunction(
        () => document.getElementById('status').textContent.startsWith('notes.txt:'),
        {timeout: 10000});
    assert.match(await status(page), /^notes\.txt: not an HSC module: .+/);
  });

  it('plays a capture chosen with the file button', async () => {
    const native = runNative(['--headless', '--keys', kKeys, '--dro', 'show.dro']);
    try {
      const input = await page.$('#module');
      await input.uploadFile(join(native, 'show.dro'));
      await page.waitForFunction(
          () => window.hitakeyPlayer?.name === 'show.dro' && window.hitakeyPlayer.seconds > 1,
          {timeout: 10000});
      const player = await page.evaluate(() => window.hitakeyPlayer);
      assert.equal(player.module, false);
      assert.match(await status(page), /^show\.dro: {2}0:0\d\.\d \/ 0:\d\d\.\d/);
    } finally {
      rmSync(native, {recursive: true, force: true});
    }
  });

  it('plays a dual OPL2 capture in stereo, as hitakey-play --wav renders it', async () => {
    const native = mkdtempSync(join(tmpdir(), 'hitakey-play-'));
    try {
      const capture = join(native, 'dual.dro');
      writeFileSync(capture, toneCapture({chips: [[0, 4], [1, 5]], ms: 3000}));
      await page.evaluate(() => {
        window.hitakeyKeepSound = true;
      });
      await drop(page, [['dual.dro', readFileSync(capture)]]);
      await page.waitForFunction(
          () => window.hitakeyPlayer?.name === 'dual.dro' && window.hitakeyPlayer.seconds > 2.2,
          {timeout: 10000});
      execFileSync(
          join(nativeDir, 'hitakey-play'),
          [capture, '--seconds', '2', '--wav', join(native, 'dual.wav')]);
      const wav = readFileSync(join(native, 'dual.wav'));
      assert.equal(wavChannels(wav), 2, 'hitakey-play renders it in stereo');
      const expected = wavSamples(wav);
      const got = Int16Array.from(await page.evaluate(() => Array.from(window.hitakeySoundSent())));
      assert.equal(await page.evaluate(() => window.hitakeySoundChannels), 2);
      assert.ok(got.length >= expected.length, `page sent ${got.length} samples`);
      const first = expected.findIndex((sample, i) => got[i] !== sample);
      assert.equal(first, -1, `first differing sample: ${first}`);
      // The two chips apart: the left and the right differ.
      assert.ok(expected.some((sample, i) => i % 2 === 0 && sample !== expected[i + 1]));
      await new Promise((done) => setTimeout(done, 500));
      const audio = await page.evaluate(() => window.hitakeyAudio);
      assert.equal(audio.channels, 2, 'the audio output was given stereo frames');
      assert.equal(audio.underruns, 0);
    } finally {
      rmSync(native, {recursive: true, force: true});
    }
  });

  it('shows no error and fetches nothing from elsewhere', () => assertNoErrors(page));
});

// The canvas's place on the page.
const canvasBox = (page) => page.$eval('#screen', (element) => {
  const box = element.getBoundingClientRect();
  return {x: box.x, y: box.y, width: box.width, height: box.height, bottom: box.bottom};
});

describe('on a phone', () => {
  const phone = (width, height) => (page) =>
      page.setViewport({width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 1});

  it('upright: the picture across the width, the keys and two rows of controls below it; taps ' +
         'advance both pages to the farewell',
     async () => {
       const page = await openPage(browser, server.url, phone(390, 844));
       await page.waitForFunction(() => window.hitakeyFirstFrameMs !== undefined, {timeout: 20000});
       const box = await canvasBox(page);
       assert.ok(box.x <= 0.5 && box.width >= 389.5, `picture at ${JSON.stringify(box)}`);
       assert.ok(Math.abs(box.height - box.width * 3 / 4) < 1, '4:3');
       const layout = await page.evaluate(() => {
         const shown = (element) => element.getClientRects().length > 0 &&
             !element.classList.contains('visually-hidden');
         const tops = (selector) => [...document.querySelectorAll(selector)].filter(shown).map(
             (element) => Math.round(element.getBoundingClientRect().top));
         // Rows: each control that starts below all of the row before.
         const rows = (selector) => {
           const boxes = [...document.querySelectorAll(selector)].filter(shown).map(
               (element) => element.getBoundingClientRect()).sort((a, b) => a.top - b.top);
           let count = 0;
           let bottom = -Infinity;
           for (const box of boxes) {
             if (box.top >= bottom) {
               ++count;
               bottom = box.bottom;
             } else {
               bottom = Math.max(bottom, box.bottom);
             }
           }
           return count;
         };
         const controls = tops('#bar button, #bar input');
         return {
           keys: [...document.querySelectorAll('#keys button')].filter(shown).map(
               (button) => button.dataset.key),
           keysTop: Math.min(...tops('#keys button')),
           controlRows: rows('#bar button, #bar input'),
           controlsTop: Math.min(...controls),
           bottom: Math.max(...[...document.querySelectorAll('#bar button, #bar input')]
                                 .filter(shown)
                                 .map((element) => element.getBoundingClientRect().bottom)),
         };
       });
       assert.deepEqual(layout.keys, ['space', 'enter', 'esc', 'ctrl-break']);
       assert.ok(layout.keysTop >= box.bottom - 0.5, 'the keys below the picture');
       assert.ok(layout.controlsTop >= box.bottom - 0.5, 'the controls below the picture');
       assert.ok(layout.controlRows <= 2, `controls in ${layout.controlRows} rows`);
       assert.ok(layout.bottom <= 844, 'the controls on the screen');
       // Page 1 waits for a key, then page 2 (which drops keys during its
       // fade-in): a tap every half second ends both.
       for (let i = 0; i < 60; ++i) {
         if (await page.evaluate(() => window.hitakeyExit !== undefined)) break;
         await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
         await new Promise((done) => setTimeout(done, 500));
       }
       await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 10000});
       assert.equal(await page.evaluate(() => window.hitakeyExit), 0);
       await page.waitForFunction(
           () => document.getElementById('screen-text').textContent.includes('Code by Davrin 1997'),
           {timeout: 5000});
       assertNoErrors(page);
       await page.close();
     });

  it('upright: the Ctrl-Break key breaks the show off', async () => {
    const page = await openPage(browser, server.url, phone(390, 844));
    await page.waitForFunction(() => window.hitakeyFirstFrameMs !== undefined, {timeout: 20000});
    await page.tap('#keys button[data-key="ctrl-break"]');
    await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 10000});
    assert.equal(await page.evaluate(() => window.hitakeyExit), 255);
    assertNoErrors(page);
    await page.close();
  });

  it('on its side: the picture fills the screen', async () => {
    const page = await openPage(browser, server.url, phone(844, 390));
    await page.waitForFunction(() => window.hitakeyFirstFrameMs !== undefined, {timeout: 20000});
    const box = await canvasBox(page);
    assert.ok(box.y <= 0.5 && box.height >= 389.5, `picture at ${JSON.stringify(box)}`);
    assert.ok(Math.abs(box.width - box.height * 4 / 3) < 1, '4:3');
    assertNoErrors(page);
    await page.close();
  });
});

describe('sharp pixels', () => {
  const desktop = (width, height) => (page) => page.setViewport({width, height});

  it('in 1600 x 1200, at least 80 % of the lit pixels of the farewell text are the canvas\'s ' +
         'own colours',
     async () => {
       const page = await openPage(browser, `${server.url}?keys=${kKeys}`, desktop(1600, 1200));
       await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 20000});
       const colours = await page.evaluate(() => {
         const screen = document.getElementById('screen');
         const pixels = screen.getContext('2d').getImageData(0, 0, 720, 400).data;
         const found = new Set();
         for (let i = 0; i < pixels.length; i += 4) {
           found.add(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
         }
         return [...found];
       });
       const box = await canvasBox(page);
       assert.ok(Math.abs(box.width - box.height * 4 / 3) < 1, '4:3');
       // The farewell's three text rows (48 of the 400 scan lines).
       const shot = decodePng(Buffer.from(await page.screenshot({
         clip: {x: box.x, y: box.y, width: box.width, height: box.height * 48 / 400},
       })));
       const own = new Set(colours);
       let lit = 0;
       let exact = 0;
       for (let i = 0; i < shot.rgba.length; i += 4) {
         const rgb = shot.rgba[i] << 16 | shot.rgba[i + 1] << 8 | shot.rgba[i + 2];
         if (rgb === 0) continue;
         ++lit;
         if (own.has(rgb)) ++exact;
       }
       assert.ok(lit > 1000, `lit pixels: ${lit}`);
       assert.ok(exact >= 0.8 * lit, `exact colours: ${exact} of ${lit}`);
       assertNoErrors(page);
       await page.close();
     });

  it('takes a whole multiple of 720 pixels across where it fills most of the space', async () => {
    const page = await openPage(browser, `${server.url}?keys=0:nosuchkey`, desktop(1500, 1400));
    await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 20000});
    const box = await canvasBox(page);
    assert.equal(box.width, 1440);
    assert.equal(box.height, 1080);
    assertNoErrors(page);
    await page.close();
  });
});

describe('offline', () => {
  it('runs the show on a second visit with the server stopped', async () => {
    const own = await serve();
    const page = await openPage(browser, own.url);
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
    });
    // The service worker has kept every file of the page's folder.
    const files = readdirSync(site).filter((name) => name !== 'service-worker.js');
    await page.waitForFunction(async (count) => {
      const kept = await (await caches.open('hitakey')).keys();
      return kept.length > count;  // and the folder's own address
    }, {timeout: 10000}, files.length);
    const kept = await page.evaluate(async () =>
        (await (await caches.open('hitakey')).keys()).map((request) => new URL(request.url).pathname));
    assert.deepEqual(files.filter((name) => !kept.includes(`/${name}`)), [], 'files not kept');
    await page.close();
    own.close();
    const again = await openPage(browser, `${own.url}?keys=${kKeys}`);
    await again.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 20000});
    assert.equal(await again.evaluate(() => window.hitakeyExit), 0);
    assert.equal(await again.evaluate(() => window.hitakeySamples.length > 0), true);
    assert.deepEqual(again.errors, []);
    await again.close();
  });

  it('offers a web app manifest with a name, a start and an icon', async () => {
    const page = await openPage(browser, `${server.url}?keys=0:nosuchkey`);
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      return (await fetch(link.href)).json();
    });
    assert.equal(manifest.short_name, 'hitakey');
    assert.equal(manifest.start_url, './');
    assert.ok(manifest.icons.length > 0);
    assertNoErrors(page);
    await page.close();
  });
});

describe('accessibility', () => {
  it('every control is reached with Tab and has a name', async () => {
    const page = await openPage(browser, `${server.url}?keys=0:nosuchkey`);
    await page.waitForFunction(() => window.hitakeyExit !== undefined, {timeout: 20000});
    const controls = await page.evaluate(() => [...document.querySelectorAll(
        'button, input, summary, canvas, [tabindex]')].filter((element) =>
        !element.disabled && element.tabIndex >= 0 && element.getClientRects().length > 0).map(
        (element) => element.id || element.textContent.trim()));
    const reached = new Set();
    for (let i = 0; i < 3 * controls.length; ++i) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(
          () => document.activeElement.id || document.activeElement.textContent.trim()));
    }
    assert.deepEqual(controls.filter((id) => !reached.has(id)), [], 'not reached with Tab');
    const tree = await page.accessibility.snapshot({interestingOnly: true});
    const unnamed = [];
    const walk = (node) => {
      if (['button', 'slider', 'checkbox', 'combobox', 'textbox', 'DisclosureTriangle'].includes(
              node.role) && !node.name?.trim()) {
        unnamed.push(node.role);
      }
      for (const child of node.children ?? []) walk(child);
    };
    walk(tree);
    assert.deepEqual(unnamed, [], 'controls without a name');
    assertNoErrors(page);
    await page.close();
  });

  it('offers the screen\'s text when a page is drawn, not with every frame', async () => {
    const page = await openLiveShow();
    await page.evaluate(() => {
      window.screenTextChanges = 0;
      new MutationObserver(() => ++window.screenTextChanges)
          .observe(document.getElementById('screen-text'), {childList: true, characterData: true,
                                                           subtree: true});
    });
    await page.waitForFunction(
        () => document.getElementById('screen-text').textContent.includes('TALVOR CHEAT MODE'),
        {timeout: 10000});
    // The prompt slides to and fro along its row meanwhile, frame by frame.
    await new Promise((done) => setTimeout(done, 4000));
    const text = await page.$eval('#screen-text', (element) => element.textContent);
    assert.match(text, /GRiT proudly present/);
    assert.match(text, /HiT A KEY/);
    assert.ok(await page.evaluate(() => window.screenTextChanges) <= 2);
    assert.ok((await page.evaluate(() => window.hitakeyFrameMs.length)) > 20, 'frames drawn');
    assertNoErrors(page);
    await page.close();
  });
});

describe('run-web.sh\'s server', () => {
  it('on a port in use says so in one line', async () => {
    const busy = await serve();
    try {
      let result;
      try {
        execFileSync('python3', [join(root, 'web', 'serve.py'), String(busy.port), site],
                     {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
      } catch (error) {
        result = error;
      }
      assert.equal(result?.status, 1);
      assert.equal(result.stderr,
                   `run-web.sh: cannot serve on 127.0.0.1:${busy.port}: it is in use (try --port N)\n`);
    } finally {
      busy.close();
    }
  });
});

describe('the player', () => {
  let page;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'hitakey-player-'));
    page = await openLiveShow();
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
    await page.click('#screen');
    await page.waitForFunction(() => window.hitakeyAudio.state === 'running', {timeout: 5000});
  });

  after(async () => {
    await page?.close();
    if (folder) rmSync(folder, {recursive: true, force: true});
  });

  const player = () => page.evaluate(() => window.hitakeyPlayer);
  const near = async (seconds, slack = 0.6) => {
    await page.waitForFunction(
        (to, by) => Math.abs(window.hitakeyPlayer.seconds - to) < by, {timeout: 15000}, seconds,
        slack);
  };

  it('pauses, plays on, seeks with the bar and the keys, and stops', async () => {
    await drop(page, [['talvor.hsc', readFileSync(kModule)]]);
    await page.waitForFunction(() => window.hitakeyPlayer?.seconds > 1, {timeout: 10000});
    // Pause: the place stands still and no sound is made.
    await page.click('#play');
    await page.waitForFunction(() => window.hitakeyPlayer.paused, {timeout: 2000});
    const paused = await player();
    const received = await page.evaluate(() => window.hitakeyAudio.received);
    await new Promise((done) => setTimeout(done, 700));
    assert.ok(Math.abs((await player()).seconds - paused.seconds) < 0.15, 'paused place');
    assert.ok(await page.evaluate(() => window.hitakeyAudio.received) - received < 49716 * 0.3);
    assert.match(await status(page), /\(paused\)$/);
    await page.click('#play');
    await page.waitForFunction((at) => window.hitakeyPlayer.seconds > at + 0.3, {timeout: 3000},
                               paused.seconds);
    // The seek bar, then the keys: right 5 s, left 10 s with shift.
    await page.$eval('#seek', (range) => {
      range.value = '30';
      range.dispatchEvent(new Event('change'));
    });
    await near(30);
    await page.keyboard.press('ArrowRight');
    await near(35);
    await page.keyboard.down('Shift');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.up('Shift');
    await near(25);
    assert.equal((await player()).lengthSeconds > 200, true);
    assert.match(await page.$eval('#time', (element) => element.textContent), /^0:2\d \/ 3:52$/);
    // Space pauses as the button does.
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.hitakeyPlayer.paused, {timeout: 2000});
    await page.keyboard.press('Space');
    await page.waitForFunction(() => !window.hitakeyPlayer.paused, {timeout: 2000});
    await page.click('#stop');
    await page.waitForFunction(() => window.hitakeyPlayer.ended, {timeout: 2000});
    assert.equal(await page.$eval('#stop', (button) => button.disabled), true);
  });

  it('turns the sound down and mutes it', async () => {
    await page.$eval('#volume', (range) => {
      range.value = '0.5';
      range.dispatchEvent(new Event('input'));
    });
    assert.equal(await page.evaluate(() => window.hitakeyAudio.volume), 0.5);
    await page.click('#mute');
    assert.equal(await page.evaluate(() => window.hitakeyAudio.volume), 0);
    assert.equal(await page.$eval('#mute', (button) => button.getAttribute('aria-pressed')), 'true');
    await page.click('#mute');
    assert.equal(await page.evaluate(() => window.hitakeyAudio.volume), 0.5);
  });

  it('plays a tune on while the page\'s main thread is busy for 1 s', async () => {
    await drop(page, [['talvor.hsc', readFileSync(kModule)]]);
    await page.waitForFunction(() => window.hitakeyPlayer?.seconds > 1 &&
                                   !window.hitakeyPlayer.ended, {timeout: 10000});
    const before = await page.evaluate(() => window.hitakeyAudio);
    await page.evaluate(() => {
      for (const start = performance.now(); performance.now() - start < 1000;) {
        // busy
      }
    });
    await new Promise((done) => setTimeout(done, 600));
    const audio = await page.evaluate(() => window.hitakeyAudio);
    assert.equal(audio.underruns, before.underruns, 'underruns');
    assert.ok(audio.played - before.played > 1.2 * 49716, `frames played: ${audio.played - before.played}`);
    assert.ok(audio.received - before.received > 1.2 * 49716, 'frames rendered');
  });

  it('plays a playlist of two files in order, names and lengths shown; a click plays one',
     async () => {
       const one = toneCapture({chips: [[0, 4]], ms: 1000});
       const two = toneCapture({chips: [[0, 5]], ms: 1500});
       await drop(page, [['two.dro', two], ['one.dro', one]]);
       const played = [];
       await page.waitForFunction(() => window.hitakeyPlayer?.name === 'one.dro', {timeout: 5000});
       for (let i = 0; i < 60; ++i) {
         const now = await player();
         if (played.at(-1) !== now.name) played.push(now.name);
         if (now.name === 'two.dro' && now.ended) break;
         await new Promise((done) => setTimeout(done, 100));
       }
       assert.deepEqual(played, ['one.dro', 'two.dro']);
       assert.equal((await player()).ended, true);
       const list = await page.$$eval('#playlist li', (items) => items.map((item) => item.textContent));
       assert.deepEqual(list.slice(-2), ['one.dro0:01', 'two.dro0:01']);
       const items = await page.$$('#playlist li button');
       await items.at(-2).click();
       await page.waitForFunction(
           () => window.hitakeyPlayer.name === 'one.dro' && !window.hitakeyPlayer.ended,
           {timeout: 3000});
     });

  it('saves the tune as a WAV file, as hitakey-play --wav renders it, and the picture as PNG',
     async () => {
       const native = mkdtempSync(join(tmpdir(), 'hitakey-play-'));
       try {
         const capture = join(native, 'one.dro');
         writeFileSync(capture, toneCapture({chips: [[0, 4]], ms: 1000}));
         execFileSync(join(nativeDir, 'hitakey-play'), [capture, '--wav', join(native, 'one.wav')]);
         await page.click('#save-wav');
         const saved = join(folder, 'one.wav');
         for (let i = 0; i < 50 && !existsSync(saved); ++i) {
           await new Promise((done) => setTimeout(done, 100));
         }
         assert.deepEqual(readFileSync(saved), readFileSync(join(native, 'one.wav')));
         await page.click('#save-png');
         const png = join(folder, 'hitakey.png');
         for (let i = 0; i < 50 && !existsSync(png); ++i) {
           await new Promise((done) => setTimeout(done, 100));
         }
         const picture = decodePng(readFileSync(png));
         assert.equal(picture.width, 720);
         assert.equal(picture.height, 400);
       } finally {
         rmSync(native, {recursive: true, force: true});
       }
     });

  it('goes back to the show, from its start', async () => {
    await page.click('#show');
    await page.waitForFunction(
        () => document.getElementById('screen-text').textContent.includes('TALVOR CHEAT MODE'),
        {timeout: 10000});
    assert.equal(await page.evaluate(() => window.hitakeyExit), undefined);
  });

  it('shows no error and fetches nothing from elsewhere', () => assertNoErrors(page));
});
