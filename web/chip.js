// Our synthesizer (sound.wasm, built from web/sound_worklet.cpp) for the
// page's JavaScript: on the audio thread (web/audio.js) and in the page
// itself (a run in machine time). Machine times are in nanoseconds; a chip
// sample k starts at the first nanosecond whose sample it is, so rendering
// to timeOfFrame(k) gives exactly the frames before k.
export const kChipRateHz = 49716;
// opl::BoardType's numbers.
export const kBoards = {opl2: 0, dualOpl2: 1, opl3: 2};

const kNanosPerSecond = 1e9;

// UTF-8 by hand: the audio thread has no TextEncoder or TextDecoder.
function utf8(text) {
  const bytes = [];
  for (const character of text) {
    const c = character.codePointAt(0);
    if (c < 0x80) {
      bytes.push(c);
    } else if (c < 0x800) {
      bytes.push(0xc0 | c >> 6, 0x80 | c & 0x3f);
    } else if (c < 0x10000) {
      bytes.push(0xe0 | c >> 12, 0x80 | c >> 6 & 0x3f, 0x80 | c & 0x3f);
    } else {
      bytes.push(0xf0 | c >> 18, 0x80 | c >> 12 & 0x3f, 0x80 | c >> 6 & 0x3f, 0x80 | c & 0x3f);
    }
  }
  return Uint8Array.from(bytes);
}
// Of well-formed UTF-8 (the module's own text).
function fromUtf8(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length;) {
    const lead = bytes[i];
    const length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    let c = length === 1 ? lead : lead & (0x7f >> length);
    for (let k = 1; k < length; ++k) c = c << 6 | bytes[i + k] & 0x3f;
    text += String.fromCodePoint(c);
    i += length;
  }
  return text;
}

// The first nanosecond of chip sample `frame` (exact in doubles for many
// days of sound).
export function timeOfFrame(frame) {
  const seconds = Math.floor(frame / kChipRateHz);
  const rest = frame - seconds * kChipRateHz;
  return seconds * kNanosPerSecond + Math.ceil(rest * kNanosPerSecond / kChipRateHz);
}

export class Chip {
  // `code`: the bytes of sound.wasm, or the module compiled from them.
  static async load(code) {
    const module = code instanceof WebAssembly.Module ? code : await WebAssembly.compile(code);
    // The C library's few imports: none is called while a chip renders but
    // a failed one, which stops it.
    const imports = {};
    for (const {module: from, name, kind} of WebAssembly.Module.imports(module)) {
      if (kind !== 'function') continue;
      imports[from] ??= {};
      imports[from][name] = name === 'emscripten_notify_memory_growth' ? () => {} : () => {
        throw new Error(`sound.wasm stopped in ${from}.${name}`);
      };
    }
    const instance = await WebAssembly.instantiate(module, imports);
    instance.exports._initialize?.();
    return new Chip(instance.exports);
  }

  constructor(exports) {
    this.exports = exports;
    this.channels = 1;
  }

  // A new chip at machine time 0 (a board of kBoards; a mono one in
  // `stereo` sounds on both sides).
  open(board, stereo = false) {
    this.channels = this.exports.hitakey_sound_open(board, stereo ? 1 : 0);
  }

  write(t, reg, value) { this.exports.hitakey_sound_write(t, reg, value); }

  // Renders up to machine time `t`; returns the frames rendered since the
  // last call (the writes render the sound before them), interleaved.
  renderTo(t) {
    const frames = this.exports.hitakey_sound_render_to(t);
    const samples = new Int16Array(
        this.exports.memory.buffer, this.exports.hitakey_sound_samples(), frames * this.channels)
                        .slice();
    this.exports.hitakey_sound_clear();
    return samples;
  }

  // Frames rendered since the chip was opened.
  rendered() { return this.exports.hitakey_sound_rendered(); }

  // The player: plays `bytes` (a Uint8Array) as the file `name`. Returns ""
  // or the one-line reason it is none the player plays.
  playOpen(name, bytes) {
    const exports = this.exports;
    const nameBytes = utf8(`${name}\0`);
    const at = exports.malloc(nameBytes.length + Math.max(bytes.length, 1));
    new Uint8Array(exports.memory.buffer).set(nameBytes, at);
    new Uint8Array(exports.memory.buffer).set(bytes, at + nameBytes.length);
    const opened = exports.hitakey_play_open(at, at + nameBytes.length, bytes.length);
    exports.free(at);
    this.playChannels = exports.hitakey_play_channels();
    return opened ? '' : this.text();
  }

  // Up to `frames` more frames of the file, interleaved (fewer at its end);
  // throws where the file cannot be read on.
  playRender(frames) {
    const exports = this.exports;
    const got = exports.hitakey_play_render(frames);
    if (got < 0) throw new Error(this.text());
    return new Int16Array(
        exports.memory.buffer, exports.hitakey_play_samples(), got * this.playChannels);
  }

  // Moves to `seconds` as if played there (computing every sample before,
  // from the start where it is behind). Returns "" or why it could not.
  playSeek(seconds) { return this.exports.hitakey_play_seek(seconds) ? '' : this.text(); }

  // The seconds played.
  playSeconds() { return this.exports.hitakey_play_place(0); }

  // {seconds, lengthSeconds, ended, module, position, pattern, row, status,
  // format, title, author, chip}
  playPlace() {
    const place = (what) => this.exports.hitakey_play_place(what);
    const describe = (what) => {
      this.exports.hitakey_play_describe(what);
      return this.text();
    };
    return {
      seconds: place(0), lengthSeconds: place(1), ended: place(2) !== 0, module: place(3) !== 0,
      position: place(4), pattern: place(5), row: place(6), status: describe(0),
      format: describe(1), title: describe(2), author: describe(3), chip: describe(4),
    };
  }

  // The player's screen as it stands (play/screen.h): 4,000 bytes of
  // character and attribute, file `index` of `count`, `next` the next one.
  playScreen(index, count, next, paused) {
    const exports = this.exports;
    const nextBytes = utf8(`${next}\0`);
    const at = exports.malloc(nextBytes.length);
    new Uint8Array(exports.memory.buffer).set(nextBytes, at);
    const page = exports.hitakey_play_screen(index, count, at, paused ? 1 : 0);
    exports.free(at);
    return new Uint8Array(exports.memory.buffer, page, 4000).slice();
  }

  playClose() { this.exports.hitakey_play_close(); }

  text() {
    const exports = this.exports;
    return fromUtf8(
        new Uint8Array(exports.memory.buffer, exports.hitakey_text(), exports.hitakey_text_bytes()));
  }
}
