// Our synthesizer (sound.wasm, built from web/sound_worklet.cpp) for the
// page's JavaScript: on the audio thread (web/audio.js) and in the page
// itself (a run in machine time). Machine times are in nanoseconds; a chip
// sample k starts at the first nanosecond whose sample it is, so rendering
// to timeOfFrame(k) gives exactly the frames before k.
export const kChipRateHz = 49716;
// opl::BoardType's numbers.
export const kBoards = {opl2: 0, dualOpl2: 1, opl3: 2};

const kNanosPerSecond = 1e9;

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
}
