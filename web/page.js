// The page around the program (hitakey.js and hitakey.wasm, built from
// web/*.cpp): its canvas, its sound, keys and files passed in, and the
// figures its tests read (window.hitakey...).
'use strict';
(() => {
  const kWidth = 720;
  const kHeight = 400;
  const kChipRateHz = 49716;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const statusLine = document.getElementById('status');
  const hint = document.getElementById('hint');
  const stage = document.getElementById('stage');
  const fileButton = document.getElementById('module');
  const folderButton = document.getElementById('folder');
  const screenText = document.getElementById('screen-text');
  const keyRow = document.getElementById('keys');
  const showButton = document.getElementById('show');
  const muteButton = document.getElementById('mute');
  const volumeRange = document.getElementById('volume');
  const scriptedKeys = new URLSearchParams(location.search).get('keys');

  // What the tests read: how long each frame took to draw (ms), when the
  // first was shown, the audio output's figures; and, once a test sets
  // window.hitakeyKeepSound, every sample sent to the output since it was
  // last silenced or its channel count changed (window.hitakeySoundSent(),
  // frames of window.hitakeySoundChannels interleaved).
  window.hitakeyFrameMs = [];
  let soundSent = [];
  window.hitakeySoundSent = () => {
    const all = new Int16Array(soundSent.reduce((n, run) => n + run.length, 0));
    let at = 0;
    for (const run of soundSent) {
      all.set(run, at);
      at += run.length;
    }
    return all;
  };
  window.hitakeyAudio = {state: 'not started', underruns: 0, played: 0, received: 0, dropped: 0};
  let keepingSound = false;
  Object.defineProperty(window, 'hitakeyKeepSound', {
    get: () => keepingSound,
    set: (keep) => {
      keepingSound = Boolean(keep);
      soundSent = [];
      toOutput({keep: keepingSound});
    },
  });
  // The sound samples, kept as they come back from the audio output.
  function keepSound(run, channels) {
    if (channels !== window.hitakeySoundChannels) soundSent = [];
    window.hitakeySoundChannels = channels;
    soundSent.push(run);
  }

  let ready = false;
  let image = null;
  let audio = null;   // the AudioContext, made on the first click or key
  let output = null;  // its AudioWorkletNode (audio.js)
  let volume = null;  // the GainNode between it and the speakers
  let starting = null;
  let recorded = Promise.resolve();  // the samples of a run in machine time
  let soundBytes = null;

  // The bytes of sound.wasm, fetched once.
  function soundCode() {
    soundBytes ??= fetch('sound.wasm').then((response) => {
      if (!response.ok) throw new Error(`sound.wasm: HTTP ${response.status}`);
      return response.arrayBuffer();
    });
    return soundBytes;
  }

  function toOutput(message) {
    if (output) output.port.postMessage(message);
  }
  // The chip the machine's writes go to, and those made before the audio
  // output could take them ({open} and {writes} messages).
  let chipMessages = [];
  // Goes up with each new chip or silence: kept samples the audio output
  // made before are not kept.
  let soundGeneration = 0;
  let showEnded = false;  // the live show has ended: R runs it again
  let screenTextTimer = 0;

  function showStatus(text) { statusLine.textContent = text; }

  // The page's JavaScript side, as web/page_bridge.cpp calls it.
  const page = {
    keys: scriptedKeys,
    drawLines(rgba, firstLine, endLine, drawMs) {
      const started = performance.now();
      if (!image || image.data.buffer !== hitakey.HEAPU8.buffer || image.pointer !== rgba) {
        image = new ImageData(
            new Uint8ClampedArray(hitakey.HEAPU8.buffer, rgba, kWidth * kHeight * 4), kWidth,
            kHeight);
        image.pointer = rgba;
      }
      context.putImageData(image, 0, 0, 0, firstLine, kWidth, endLine - firstLine);
      window.hitakeyFrameMs.push(drawMs + performance.now() - started);
      if (window.hitakeyFirstFrameMs === undefined) window.hitakeyFirstFrameMs = performance.now();
    },
    // `frames` frames of `channels` samples (left and right interleaved).
    playSamples(samples, frames, channels) {
      if (!output || audio.state !== 'running') return;  // no sound before a gesture
      const count = frames * channels;
      const run = new Float32Array(count);
      const from = hitakey.HEAP16.subarray(samples >> 1, (samples >> 1) + count);
      for (let i = 0; i < count; ++i) run[i] = from[i] / 32768;
      if (keepingSound) keepSound(from.slice(), channels);
      output.port.postMessage({samples: run, channels}, [run.buffer]);
    },
    endSound() {
      if (output) output.port.postMessage({end: true});
    },
    silenceSound() {
      soundSent = [];
      chipMessages = [];
      toOutput({silence: true, generation: ++soundGeneration});
    },
    // The machine's sound card: a new chip, then its writes (`count` of
    // time, register, value at `writes`) up to machine time `now`, then the
    // time its sound ends.
    openChip(board, stereo) {
      soundSent = [];
      chipMessages = [{open: {board, stereo}, generation: ++soundGeneration}];
      toOutput(chipMessages[0]);
    },
    postWrites(writes, count, now) {
      const message = {writes: hitakey.HEAPF64.slice(writes >> 3, (writes >> 3) + 3 * count), now};
      if (!output) {
        // Kept for the output, the clock's last reading with them.
        if (count > 0 || chipMessages.length < 2) {
          chipMessages.push(message);
        } else {
          chipMessages.at(-1).now = now;
        }
      }
      toOutput(message);
    },
    endChip(at) { toOutput({endAt: at}); },
    // A run in machine time: its writes rendered here, on the same
    // synthesizer, up to machine time `end`.
    recordWrites(writes, count, end) {
      const all = hitakey.HEAPF64.slice(writes >> 3, (writes >> 3) + 3 * count);
      recorded = (async () => {
        const {Chip, kBoards} = await import('./chip.js');
        const chip = await Chip.load(await soundCode());
        chip.open(kBoards.opl2);
        for (let i = 0; i < all.length; i += 3) chip.write(all[i], all[i + 1], all[i + 2]);
        window.hitakeySamples = chip.renderTo(end);
        window.hitakeySampleChannels = chip.channels;
      })();
    },
    showStatus,
    // The screen's characters for screen readers: offered once the screen
    // has stood still for a moment, so a page drawn cell by cell is read
    // once, whole.
    showScreenText(text) {
      clearTimeout(screenTextTimer);
      screenTextTimer = setTimeout(() => {
        screenText.textContent = text;
        window.hitakeyScreenText = text;
      }, 300);
    },
    reportExit(code, text, runMs) {
      // The figures a run in machine time leaves are there first.
      recorded.then(() => {
        window.hitakeyRunMs = runMs;
        window.hitakeyExit = code;
        showEnded = scriptedKeys === null;
        showStatus(text);
      }, (error) => showStatus(`The show's sound could not be made: ${error.message}`));
    },
    showPlayPlace(name, module, position, pattern, row, seconds, lengthSeconds, ended, text) {
      window.hitakeyPlayer = {name, module, position, pattern, row, seconds, lengthSeconds, ended};
      showStatus(text);
    },
  };

  const hitakey = {
    page,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onRuntimeInitialized: () => {
      ready = true;
    },
  };

  // Browsers allow sound only after a click or a key.
  function startSound() {
    if (scriptedKeys !== null) return null;
    if (!starting) {
      starting = (async () => {
        audio = new AudioContext({sampleRate: kChipRateHz});
        const [code] = await Promise.all([soundCode(), audio.audioWorklet.addModule('audio.js')]);
        // Two channels: a stereo run plays left and right, a mono one on both.
        const node = new AudioWorkletNode(
            audio, 'hitakey-chip', {numberOfInputs: 0, outputChannelCount: [2]});
        node.port.postMessage({wasm: code});
        node.port.postMessage({keep: keepingSound});
        node.port.onmessage = (event) => {
          const message = event.data;
          if (message.sound) {
            if (keepingSound && message.generation === soundGeneration) {
              keepSound(message.sound, message.channels);
            }
          } else if (message.error) {
            console.error(message.error);
          } else {
            Object.assign(window.hitakeyAudio, message);
          }
        };
        // What the machine's sound card was given before.
        for (const message of chipMessages) node.port.postMessage(message);
        output = node;
        volume = new GainNode(audio);
        setVolume();
        output.connect(volume).connect(audio.destination);
        audio.onstatechange = () => {
          window.hitakeyAudio.state = audio.state;
        };
        window.hitakeyAudio.state = audio.state;
        window.hitakeyAudio.sampleRate = audio.sampleRate;
      })();
    }
    return starting
        .then(() => {
          if (audio.state !== 'running') return audio.resume();
        })
        .then(() => {
          hint.hidden = audio.state === 'running';
        })
        .catch((error) => {
          // A browser that cannot play at the chip's rate: the show goes on silent.
          hint.textContent = `No sound: ${error.message}`;
          hint.hidden = false;
        });
  }

  // Strings and bytes handed to the program live in its memory for the call.
  function withBytes(arrays, call) {
    const pointers = arrays.map((bytes) => {
      const pointer = hitakey._malloc(Math.max(bytes.length, 1));
      hitakey.HEAPU8.set(bytes, pointer);
      return pointer;
    });
    try {
      return call(...pointers);
    } finally {
      pointers.forEach((pointer) => hitakey._free(pointer));
    }
  }

  function cString(text) { return new TextEncoder().encode(text + '\0'); }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      stage.requestFullscreen().catch(() => {});
    }
  }

  // A key for the PC (or the page's full screen): returns whether it was
  // taken.
  function keyDown(key, {ctrl = false, alt = false, meta = false} = {}) {
    if (!ready) return false;
    const characters = [...key];
    const character = characters.length === 1 ? key.codePointAt(0) : 0;
    const taken = withBytes(
        [cString(key)], (name) => hitakey._hitakey_key_down(name, character, ctrl, alt, meta));
    if (taken === 2) toggleFullscreen();
    return taken !== 0;
  }

  function runShowAgain() {
    if (!ready) return;
    startSound();
    showEnded = false;
    window.hitakeyExit = undefined;
    hitakey._hitakey_run_show();
  }

  // Keys typed into the page's own controls stay theirs.
  const isControl = (target) =>
      target instanceof HTMLElement && target.matches('input, button, select, summary, a');

  window.addEventListener('keydown', (event) => {
    startSound();
    if (isControl(event.target) && !event.ctrlKey && !event.altKey &&
        event.key !== 'F11') {
      return;
    }
    if (showEnded && !event.ctrlKey && !event.altKey && !event.metaKey &&
        (event.key === 'r' || event.key === 'R')) {
      runShowAgain();
      event.preventDefault();
      return;
    }
    if (keyDown(event.key, {ctrl: event.ctrlKey, alt: event.altKey, meta: event.metaKey})) {
      event.preventDefault();
    }
  });
  window.addEventListener('pointerdown', (event) => {
    startSound();
    if (event.pointerType === 'touch') keyRow.hidden = false;
  });
  // A tap on the picture is the space bar.
  canvas.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch' || event.pointerType === 'pen') keyDown(' ');
  });
  // The on-screen keys of a touch screen.
  const kKeyButtons = {
    'space': [' '],
    'enter': ['Enter'],
    'esc': ['Escape'],
    'ctrl-break': ['Pause', {ctrl: true}],
  };
  keyRow.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button) return;
    startSound();
    keyDown(...kKeyButtons[button.dataset.key]);
  });
  if (matchMedia('(pointer: coarse)').matches) keyRow.hidden = false;

  showButton.addEventListener('click', runShowAgain);

  function setVolume() {
    const muted = muteButton.getAttribute('aria-pressed') === 'true';
    if (volume) volume.gain.value = muted ? 0 : Number(volumeRange.value);
  }
  muteButton.addEventListener('click', () => {
    const muted = muteButton.getAttribute('aria-pressed') !== 'true';
    muteButton.setAttribute('aria-pressed', String(muted));
    muteButton.textContent = muted ? 'Unmute' : 'Mute';
    setVolume();
  });
  volumeRange.addEventListener('input', setVolume);

  // The picture as a PNG file, made from the canvas.
  function save(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
  document.getElementById('save-png').addEventListener('click', () => {
    canvas.toBlob((blob) => save(blob, 'hitakey.png'), 'image/png');
  });

  async function play(file) {
    if (!file) return;
    startSound();
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (!ready) return;
    withBytes(
        [cString(file.name), bytes],
        (name, data) => hitakey._hitakey_play_file(name, data, bytes.length));
  }
  document.getElementById('open').addEventListener('click', () => fileButton.click());
  document.getElementById('open-folder').addEventListener('click', () => folderButton.click());
  for (const button of [fileButton, folderButton]) {
    button.addEventListener('change', () => {
      play(button.files[0]);
      button.value = '';
      button.blur();  // the keys go to the PC again
    });
  }
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    play(event.dataTransfer.files[0]);
  });
  document.getElementById('fullscreen').addEventListener('click', (event) => {
    toggleFullscreen();
    event.currentTarget.blur();
  });

  // The largest 4:3 picture the stage holds; a whole multiple of the
  // 720 pixels across, in the screen's own pixels, where that fills at
  // least 85 % of that width. Nearest-pixel scaling (the CSS) keeps every
  // pixel one of the screen's colours.
  function fitPicture() {
    const ratio = window.devicePixelRatio || 1;
    let width = Math.floor(Math.min(stage.clientWidth, stage.clientHeight * 4 / 3) * ratio);
    const multiple = Math.floor(width / kWidth) * kWidth;
    if (multiple >= 0.85 * width) width = multiple;
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${Math.round(width * 3 / 4) / ratio}px`;
  }
  new ResizeObserver(fitPicture).observe(stage);

  // Offline: the service worker keeps the page's files for the next visit.
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }

  if (scriptedKeys === null) hint.hidden = false;
  createHitakey(hitakey);
})();
