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
  let showRunning = scriptedKeys === null;  // the live show, not ended or switched off
  let screenTextTimer = 0;
  let pendingScreenText = '';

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
    // The screen's text for screen readers: offered a moment after it
    // changes, and at most once a second, so that a page drawn cell by
    // cell is read once, whole, and the player's screen does not chatter.
    showScreenText(text) {
      pendingScreenText = text;
      screenTextTimer ||= setTimeout(() => {
        screenTextTimer = 0;
        screenText.textContent = pendingScreenText;
      }, 1000);
    },
    reportExit(code, text, runMs) {
      // The figures a run in machine time leaves are there first.
      recorded.then(() => {
        window.hitakeyRunMs = runMs;
        window.hitakeyExit = code;
        showEnded = scriptedKeys === null;
        showRunning = false;
        showStatus(text);
      }, (error) => showStatus(`The show's sound could not be made: ${error.message}`));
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
          } else if (message.place || message.ended || message.failed) {
            takeFromPlayer(message);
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

  // No show runs: the player's keys are the player's.
  const showStopped = () => !showRunning;

  function runShowAgain() {
    if (!ready) return;
    startSound();
    stopPlaying();
    current = -1;
    showRunning = true;
    showTransport();
    showEnded = false;
    window.hitakeyExit = undefined;
    hitakey._hitakey_run_show();
  }

  // Keys the page's own controls take stay theirs: every key in a field or
  // a range, Space and Enter on a button.
  const isControlKey = (event) => event.target instanceof HTMLElement &&
      (event.target.matches('input, select') ||
       event.target.matches('button, summary, a') && (event.key === ' ' || event.key === 'Enter'));

  window.addEventListener('keydown', (event) => {
    startSound();
    if (isControlKey(event) && !event.ctrlKey && !event.altKey) return;
    if (showEnded && !event.ctrlKey && !event.altKey && !event.metaKey &&
        (event.key === 'r' || event.key === 'R')) {
      runShowAgain();
      event.preventDefault();
      return;
    }
    if (playerKey(event) ||
        keyDown(event.key, {ctrl: event.ctrlKey, alt: event.altKey, meta: event.metaKey})) {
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
    window.hitakeyAudio.volume = muted ? 0 : Number(volumeRange.value);
    if (volume) volume.gain.value = window.hitakeyAudio.volume;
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

  // ---- The player ----------------------------------------------------
  // A playlist of files played one after another by the audio output
  // (web/audio.js runs the play session on the audio thread); the page
  // shows their names and lengths, the place of the one playing, and the
  // player's screen on the canvas.
  const playButton = document.getElementById('play');
  const stopButton = document.getElementById('stop');
  const seekRange = document.getElementById('seek');
  const timeText = document.getElementById('time');
  const wavButton = document.getElementById('save-wav');
  const playlistList = document.getElementById('playlist');
  // {name, bytes, lengthSeconds}, in the order they play.
  const playlist = [];
  let current = -1;         // the entry playing, or last played
  let playing = false;      // a file is loaded in the output (maybe paused)
  let paused = false;
  let seeking = false;      // the seek bar is being dragged
  let probe = null;         // a synthesizer on the page itself, for lengths and WAV files
  let noticeUntil = 0;      // a refusal holds the status line until then
  const kNoticeMs = 5000;

  function probeChip() {
    probe ??= (async () => {
      const {Chip} = await import('./chip.js');
      return Chip.load(await soundCode());
    })();
    return probe;
  }

  const clock = (seconds) => {
    const whole = Math.floor(seconds);
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
  };

  // A gzip-compressed file (a VGZ) inflated by the browser before the
  // player reads it.
  async function fileBytes(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes;
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function showPlaylist() {
    playlistList.replaceChildren(...playlist.map((entry, index) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = entry.name;
      button.addEventListener('click', () => playEntry(index));
      const length = document.createElement('span');
      length.className = 'length';
      length.textContent = clock(entry.lengthSeconds);
      item.append(button, length);
      if (index === current) item.setAttribute('aria-current', 'true');
      return item;
    }));
  }

  // Adds the files that are tunes to the playlist and plays the first of
  // them; a file that is none is named in the status line with the reason.
  async function addFiles(files) {
    startSound();
    const chip = await probeChip();
    const added = [];
    const refused = [];
    for (const file of [...files].sort((a, b) => a.name.localeCompare(b.name))) {
      let bytes;
      try {
        bytes = await fileBytes(file);
      } catch (error) {
        refused.push(`${file.name}: cannot be read: ${error.message}`);
        continue;
      }
      const reason = chip.playOpen(file.name, bytes);
      if (reason) {
        refused.push(reason);
        continue;
      }
      added.push({name: file.name, bytes, lengthSeconds: chip.playPlace().lengthSeconds});
      chip.playClose();
    }
    if (refused.length) {
      showStatus(refused.length === 1 ? refused[0] :
                                        `${refused[0]} (and ${refused.length - 1} more not played)`);
      // Read before the place of a file playing comes back to the line.
      noticeUntil = performance.now() + kNoticeMs;
    }
    if (!added.length) return;
    if (!refused.length) noticeUntil = 0;
    const first = playlist.length;
    playlist.push(...added);
    playEntry(first);
  }

  async function playEntry(index) {
    if (index < 0 || index >= playlist.length) return;
    await startSound();
    if (!output) return;
    current = index;
    playing = true;
    paused = false;
    const entry = playlist[index];
    window.hitakeyPlayer = {name: entry.name, seconds: 0, lengthSeconds: entry.lengthSeconds,
                            paused: false, ended: false};
    showEnded = false;
    showRunning = false;
    soundSent = [];
    // The show, where it runs, is switched off.
    hitakey._hitakey_show_player(0, 0);
    output.port.postMessage(
        {play: {name: entry.name, bytes: entry.bytes.slice(),
                list: {index, count: playlist.length, next: playlist[index + 1]?.name ?? ''}},
         generation: ++soundGeneration});
    showPlaylist();
    showTransport();
  }

  function stopPlaying() {
    if (!playing) return;
    playing = false;
    paused = false;
    toOutput({stopPlayer: true, generation: ++soundGeneration});
    if (window.hitakeyPlayer) {
      window.hitakeyPlayer = {...window.hitakeyPlayer, paused: false, ended: true};
      showStatus(`${window.hitakeyPlayer.name}: stopped. Play plays it again.`);
    }
    showTransport();
  }

  function setPaused(pause) {
    if (!playing) return;
    paused = pause;
    toOutput({pause});
    if (window.hitakeyPlayer) window.hitakeyPlayer = {...window.hitakeyPlayer, paused};
    showTransport();
  }

  function seekBy(seconds) {
    if (!playing || !window.hitakeyPlayer) return;
    toOutput({seek: Math.max(0, window.hitakeyPlayer.seconds + seconds)});
  }

  function showTransport() {
    const loaded = current >= 0;
    // The place changes ten times a second: screen readers read it when asked.
    statusLine.setAttribute('aria-live', playing && !paused ? 'off' : 'polite');
    playButton.disabled = !loaded;
    stopButton.disabled = !playing;
    seekRange.disabled = !playing;
    wavButton.disabled = !loaded;
    const label = playing && !paused ? 'Pause' : 'Play';
    playButton.textContent = label;
    playButton.setAttribute('aria-label', label);
  }

  // The place the output reports (ten times a second) and its end.
  function takePlace(place, ended, screen) {
    const entry = playlist[current];
    if (!entry) return;
    window.hitakeyPlayer = {name: entry.name, seconds: place.seconds,
                            lengthSeconds: place.lengthSeconds, paused, ended,
                            module: place.module, position: place.position,
                            pattern: place.pattern, row: place.row};
    if (performance.now() >= noticeUntil) {
      showStatus(place.status + (ended ? '  (played)' : paused ? '  (paused)' : ''));
    }
    if (!seeking) {
      seekRange.max = String(place.lengthSeconds);
      seekRange.value = String(place.seconds);
    }
    timeText.textContent = `${clock(place.seconds)} / ${clock(place.lengthSeconds)}`;
    if (ready && screen) {
      withBytes([screen], (page) => hitakey._hitakey_show_player(page, screen.length));
    }
  }

  function takeFromPlayer(message) {
    if (message.generation !== soundGeneration) return;
    if (message.place) {
      takePlace(message.place, false, message.screen);
    } else if (message.ended) {
      takePlace(message.ended, true, message.screen);
      playing = false;
      showTransport();
      if (current + 1 < playlist.length) playEntry(current + 1);
    } else if (message.failed) {
      playing = false;
      showStatus(message.failed);
      showTransport();
    }
  }

  // The player's keys, as on hitakey-play's screen; true when taken.
  function playerKey(event) {
    if (current < 0 || !showStopped() || event.ctrlKey || event.altKey || event.metaKey) {
      return false;
    }
    const step = event.shiftKey ? 10 : 5;
    switch (event.key) {
      case ' ': playing ? setPaused(!paused) : playEntry(current); return true;
      case 'ArrowLeft': seekBy(-step); return true;
      case 'ArrowRight': seekBy(step); return true;
      case 'n': case 'N': playEntry(current + 1); return true;
      case 'p': case 'P': playEntry(current - 1); return true;
      case 'q': case 'Q': case 'Escape': stopPlaying(); return true;
      default: return false;
    }
  }

  playButton.addEventListener('click', () => {
    if (playing) {
      setPaused(!paused);
    } else {
      playEntry(current);
    }
  });
  stopButton.addEventListener('click', stopPlaying);
  seekRange.addEventListener('input', () => {
    seeking = true;
    timeText.textContent = `${clock(Number(seekRange.value))} / ${clock(Number(seekRange.max))}`;
  });
  seekRange.addEventListener('change', () => {
    seeking = false;
    toOutput({seek: Number(seekRange.value)});
  });

  // The tune playing (or last played) as a WAV file, rendered here.
  wavButton.addEventListener('click', async () => {
    const entry = playlist[current];
    if (!entry) return;
    wavButton.disabled = true;
    try {
      const chip = await probeChip();
      const reason = chip.playOpen(entry.name, entry.bytes);
      if (reason) throw new Error(reason);
      const runs = [];
      for (let run; (run = chip.playRender(65536)).length;) runs.push(run.slice());
      const channels = chip.playChannels;
      chip.playClose();
      save(wavFile(runs, channels), entry.name.replace(/\.[^.]*$/, '') + '.wav');
    } catch (error) {
      showStatus(`${entry.name}: no WAV file: ${error.message}`);
    } finally {
      wavButton.disabled = false;
    }
  });

  // A 16-bit PCM WAV file of `runs` (Int16Arrays of frames interleaved).
  function wavFile(runs, channels) {
    const bytes = runs.reduce((n, run) => n + 2 * run.length, 0);
    const header = new DataView(new ArrayBuffer(44));
    const text = (at, value) => [...value].forEach((c, i) => header.setUint8(at + i, c.charCodeAt(0)));
    text(0, 'RIFF');
    header.setUint32(4, 36 + bytes, true);
    text(8, 'WAVEfmt ');
    header.setUint32(16, 16, true);
    header.setUint16(20, 1, true);
    header.setUint16(22, channels, true);
    header.setUint32(24, kChipRateHz, true);
    header.setUint32(28, kChipRateHz * 2 * channels, true);
    header.setUint16(32, 2 * channels, true);
    header.setUint16(34, 16, true);
    text(36, 'data');
    header.setUint32(40, bytes, true);
    // WAV is little-endian, as the page's typed arrays are on every browser's machine.
    return new Blob([header, ...runs], {type: 'audio/wav'});
  }

  document.getElementById('open').addEventListener('click', () => fileButton.click());
  document.getElementById('open-folder').addEventListener('click', () => folderButton.click());
  for (const button of [fileButton, folderButton]) {
    button.addEventListener('change', () => {
      addFiles([...button.files]);
      button.value = '';
      button.blur();  // the keys go to the page again
    });
  }

  // Files and folders dropped on the page, a folder's files with those of
  // the folders in it.
  async function droppedFiles(transfer) {
    const files = [];
    const walk = async (entry) => {
      if (entry.isFile) {
        files.push(await new Promise((done, fail) => entry.file(done, fail)));
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        for (let batch; (batch = await new Promise((done, fail) => reader.readEntries(done, fail)))
                            .length;) {
          for (const child of batch) await walk(child);
        }
      }
    };
    const entries = [...transfer.items].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
    if (!entries.length) return [...transfer.files];
    for (const entry of entries) await walk(entry);
    return files;
  }
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    addFiles(await droppedFiles(event.dataTransfer));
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
