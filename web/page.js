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

  let ready = false;
  let image = null;
  let audio = null;   // the AudioContext, made on the first click or key
  let output = null;  // its AudioWorkletNode (audio.js)
  let starting = null;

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
      if (window.hitakeyKeepSound) {
        if (channels !== window.hitakeySoundChannels) soundSent = [];
        window.hitakeySoundChannels = channels;
        soundSent.push(from.slice());
      }
      output.port.postMessage({samples: run, channels}, [run.buffer]);
    },
    endSound() {
      if (output) output.port.postMessage({end: true});
    },
    silenceSound() {
      soundSent = [];
      if (output) output.port.postMessage({silence: true});
    },
    recordSamples(samples, count, channels) {
      window.hitakeySamples = hitakey.HEAP16.slice(samples >> 1, (samples >> 1) + count);
      window.hitakeySampleChannels = channels;
    },
    showStatus,
    reportExit(code, text, runMs) {
      window.hitakeyRunMs = runMs;
      window.hitakeyExit = code;
      showStatus(text);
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
        await audio.audioWorklet.addModule('audio.js');
        // Two channels: a stereo run plays left and right, a mono one on both.
        output = new AudioWorkletNode(
            audio, 'hitakey-chip', {numberOfInputs: 0, outputChannelCount: [2]});
        output.port.onmessage = (event) => Object.assign(window.hitakeyAudio, event.data);
        output.connect(audio.destination);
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

  window.addEventListener('keydown', (event) => {
    startSound();
    if (!ready) return;
    const characters = [...event.key];
    const character = characters.length === 1 ? event.key.codePointAt(0) : 0;
    const taken = withBytes(
        [cString(event.key)],
        (name) =>
            hitakey._hitakey_key_down(name, character, event.ctrlKey, event.altKey, event.metaKey));
    if (taken === 2) toggleFullscreen();
    if (taken !== 0) event.preventDefault();
  });
  window.addEventListener('pointerdown', () => startSound());

  async function play(file) {
    if (!file) return;
    startSound();
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (!ready) return;
    withBytes(
        [cString(file.name), bytes],
        (name, data) => hitakey._hitakey_play_file(name, data, bytes.length));
  }
  fileButton.addEventListener('change', () => {
    play(fileButton.files[0]);
    fileButton.value = '';
    fileButton.blur();
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    play(event.dataTransfer.files[0]);
  });
  document.getElementById('fullscreen').addEventListener('click', (event) => {
    toggleFullscreen();
    event.currentTarget.blur();
  });

  // The largest 4:3 picture the stage holds.
  new ResizeObserver(() => {
    const width = Math.min(stage.clientWidth, stage.clientHeight * 4 / 3);
    canvas.style.width = `${Math.floor(width)}px`;
    canvas.style.height = `${Math.floor(width * 3 / 4)}px`;
  }).observe(stage);

  if (scriptedKeys === null) hint.hidden = false;
  createHitakey(hitakey);
})();
