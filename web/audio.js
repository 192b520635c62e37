// The page's audio output, on the audio thread, at the chip's own rate (the
// page's AudioContext runs at 49,716 Hz). It plays either
// - the chip, rendered here by our synthesizer (web/chip.js) from the
//   register writes the page's machine sends with their machine times, a
//   lead behind the machine's clock: whatever the page's main thread does,
//   every block is filled, the notes ringing on until the next writes come
//   (a write that comes late is taken at once); or
// - runs of samples the page sends: mono frames, played on both of its
//   two channels, or stereo ones, left and right interleaved. It starts
//   once it holds a lead, so the uneven turns of the page's main thread do
//   not reach the speakers; a block it cannot fill while sound is expected
//   is an underrun.
// - a file, played by a session (play/) in our synthesizer's module, pulled a
//   block at a time, its place sent to the page ten times a second.
// Its figures (underruns among them) go to the page four times a second.
// Every count is of frames.
import {Chip, timeOfFrame} from './chip.js';

// 120 ms: the longest the page's main thread may stall without a gap.
const kLeadFrames = Math.round(sampleRate * 0.12);
// Past this much the output is too far behind the machine (its clock runs
// slower than the page's): the oldest frames go.
const kMostHeldFrames = kLeadFrames + Math.round(sampleRate * 0.25);
const kReportEveryFrames = Math.round(sampleRate * 0.25);
// The chip is rendered this far behind the machine's clock.
const kChipLeadNs = 100e6;
// A chip further behind than this (the audio thread was held up) skips on.
const kChipMostBehindNs = kChipLeadNs + 250e6;
const kPlaceEveryFrames = Math.round(sampleRate * 0.1);
// A seek computes the sound it passes over this much at a time, silent, a
// step a block, so the thread goes on taking messages meanwhile.
const kSeekStepSeconds = 4;
// Samples kept for the page's tests go to it in runs of this many frames.
const kKeptRunFrames = 8192;

class ChipOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    // {samples: Float32Array, channels, frames} runs, oldest first.
    this.queue = [];
    this.offset = 0;  // frames into queue[0]
    this.held = 0;
    // idle: no sound expected; priming: gathering the lead; playing.
    this.mode = 'idle';
    this.ending = false;  // play out what is held, then idle
    // channels: those of the last run received.
    this.figures = {underruns: 0, played: 0, received: 0, dropped: 0, peak: 0, channels: 0};
    this.sinceReport = 0;
    // The chip: its synthesizer, the board it is opened as, the writes not
    // yet taken (Float64Arrays of time, register, value), the next frame to
    // render (null before the first), the machine's clock when last heard,
    // and the time the sound ends at, once the machine has ended.
    this.chip = null;
    this.board = null;
    this.writes = [];
    this.writeAt = 0;  // into writes[0], in values
    this.frame = null;
    this.machineNow = 0;
    this.endAt = null;
    // Whether the samples played are sent back to the page (its tests).
    this.keep = false;
    this.kept = [];
    this.generation = 0;  // the page's count of chips and silences
    // Messages that came before the synthesizer was there.
    this.early = [];
    // The player: paused, and frames since its place was last sent.
    this.paused = false;
    this.sincePlace = 0;
    this.seekTo = null;  // a seek under way: where to
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(message) {
    if (!this.chip && !message.wasm && (message.play || this.early.length)) {
      this.early.push(message);
      return;
    }
    if (message.generation !== undefined) {
      this.generation = message.generation;
      this.kept = [];
    }
    if (message.wasm) {
      Chip.load(message.wasm).then((chip) => {
        this.chip = chip;
        for (const early of this.early.splice(0)) this.take(early);
      }, (error) => this.port.postMessage({error: `the synthesizer did not load: ${error}`}));
    } else if (message.open) {
      this.drop(this.held);
      this.mode = 'chip';
      this.board = message.open;
      this.writes = [];
      this.writeAt = 0;
      this.frame = null;
      this.endAt = null;
    } else if (message.writes) {
      this.writes.push(message.writes);
      this.machineNow = message.now;
      // Held up far behind the machine: the chip skips on.
      if (this.frame !== null && timeOfFrame(this.frame) < message.now - kChipMostBehindNs) {
        this.skipTo(message.now - kChipLeadNs);
      }
    } else if (message.play) {
      this.drop(this.held);
      const reason = this.chip.playOpen(message.play.name, message.play.bytes);
      if (reason) {
        this.mode = 'idle';
        this.port.postMessage({failed: reason, generation: this.generation});
        return;
      }
      this.mode = 'player';
      this.paused = false;
      this.seekTo = null;
      this.list = message.play.list;  // {index, count, next}
      this.sendPlace('place');
    } else if (message.pause !== undefined) {
      this.paused = message.pause;
      if (this.mode === 'player') this.sendPlace('place');
    } else if (message.seek !== undefined) {
      if (this.mode !== 'player') return;
      // Back: from the start, then on as forward.
      if (message.seek < this.chip.playSeconds()) this.seekStep(0);
      this.seekTo = message.seek;
    } else if (message.stopPlayer) {
      if (this.mode === 'player') this.mode = 'idle';
      this.chip?.playClose();
    } else if (message.endAt !== undefined) {
      this.endAt = message.endAt;
    } else if (message.keep !== undefined) {
      this.keep = message.keep;
      this.kept = [];
    } else if (message.samples) {
      const samples = message.samples;
      const channels = message.channels === 2 ? 2 : 1;
      const frames = Math.floor(samples.length / channels);
      this.queue.push({samples, channels, frames});
      this.held += frames;
      this.figures.received += frames;
      this.figures.channels = channels;
      for (let i = 0; i < samples.length; ++i) {
        const level = Math.abs(samples[i]);
        if (level > this.figures.peak) this.figures.peak = level;
      }
      if (this.mode === 'idle') this.mode = 'priming';
      this.ending = false;
      if (this.held > kMostHeldFrames) this.drop(this.held - kLeadFrames);
    } else if (message.end) {
      this.ending = true;
    } else if (message.silence) {
      this.drop(this.held);
      this.mode = 'idle';
      this.ending = false;
      this.board = null;
    }
  }

  // The player's place and screen to the page, as `kind` ('place', or
  // 'ended').
  sendPlace(kind) {
    this.sincePlace = 0;
    const list = this.list;
    const screen = this.chip.playScreen(list.index, list.count, list.next, this.paused);
    this.port.postMessage({[kind]: this.chip.playPlace(), screen, generation: this.generation},
                          [screen.buffer]);
  }

  // Seeks to `seconds`; false (the player stopped, the page told) where
  // the file cannot be read on.
  seekStep(seconds) {
    const reason = this.chip.playSeek(seconds);
    if (!reason) return true;
    this.mode = 'idle';
    this.seekTo = null;
    this.port.postMessage({failed: reason, generation: this.generation});
    return false;
  }

  // One block of the file playing into `outs`.
  renderPlayer(outs) {
    const length = outs[0].length;
    if (this.seekTo !== null) {
      const to = Math.min(this.seekTo, this.chip.playSeconds() + kSeekStepSeconds);
      if (!this.seekStep(to)) return 0;
      if (to >= this.seekTo) this.seekTo = null;
      this.sendPlace('place');
      return 0;
    }
    if (this.paused) return 0;
    let samples;
    try {
      samples = this.chip.playRender(length);
    } catch (error) {
      this.mode = 'idle';
      this.port.postMessage({failed: error.message, generation: this.generation});
      return 0;
    }
    const channels = this.chip.playChannels;
    const frames = samples.length / channels;
    this.output(samples, channels, outs);
    this.figures.received += frames;
    this.figures.channels = channels;
    this.sincePlace += frames;
    if (frames < length) {
      this.sendKept(channels);
      this.sendPlace('ended');
      this.mode = 'idle';
    } else if (this.sincePlace >= kPlaceEveryFrames) {
      this.sendPlace('place');
    }
    return frames;
  }

  // Frames of `channels` interleaved to the output's two channels (a mono
  // frame on both), kept for the page where it asks.
  output(samples, channels, outs) {
    const frames = samples.length / channels;
    for (let c = 0; c < outs.length; ++c) {
      const out = outs[c];
      const side = Math.min(c, channels - 1);
      for (let i = 0; i < frames; ++i) out[i] = samples[channels * i + side] / 32768;
    }
    for (let i = 0; i < samples.length; ++i) {
      const level = Math.abs(samples[i]) / 32768;
      if (level > this.figures.peak) this.figures.peak = level;
    }
    if (this.keep) {
      this.kept.push(samples.slice());
      if (this.kept.reduce((n, run) => n + run.length, 0) >= kKeptRunFrames * channels) {
        this.sendKept(channels);
      }
    }
  }

  // Takes the writes before machine time `t`.
  applyWritesBefore(t) {
    while (this.writes.length) {
      const run = this.writes[0];
      while (this.writeAt < run.length && run[this.writeAt] < t) {
        this.chip.write(run[this.writeAt], run[this.writeAt + 1], run[this.writeAt + 2]);
        this.writeAt += 3;
      }
      if (this.writeAt < run.length) return;
      this.writes.shift();
      this.writeAt = 0;
    }
  }

  // Renders, unheard, up to machine time `t` (the sound before the output
  // started, or while it was held up) and goes on from there.
  skipTo(t) {
    const frame = Math.max(Math.ceil(t * sampleRate / 1e9), this.frame ?? 0);
    this.applyWritesBefore(timeOfFrame(frame));
    this.chip.renderTo(timeOfFrame(frame));
    this.frame = frame;
  }

  // One block of the chip's sound into `outs`.
  renderChip(outs) {
    if (!this.chip || this.board === null || this.machineNow === 0) return 0;
    if (this.frame === null) {
      this.chip.open(this.board.board, this.board.stereo);
      this.frame = 0;
      this.skipTo(this.machineNow - kChipLeadNs);
    }
    const length = outs[0].length;
    const end = timeOfFrame(this.frame + length);
    this.applyWritesBefore(end);
    const samples = this.chip.renderTo(end);
    const channels = this.chip.channels;
    this.output(samples, channels, outs);
    this.frame += length;
    this.figures.received += length;
    this.figures.channels = channels;
    if (this.endAt !== null && end >= this.endAt) {
      this.mode = 'idle';
      this.board = null;
    }
    return length;
  }

  sendKept(channels) {
    if (!this.kept.length) return;
    const all = new Int16Array(this.kept.reduce((n, run) => n + run.length, 0));
    let at = 0;
    for (const run of this.kept) {
      all.set(run, at);
      at += run.length;
    }
    this.kept = [];
    this.port.postMessage({sound: all, channels, generation: this.generation}, [all.buffer]);
  }

  drop(count) {
    this.figures.dropped += count;
    while (count > 0 && this.queue.length) {
      const n = Math.min(this.queue[0].frames - this.offset, count);
      this.offset += n;
      this.held -= n;
      count -= n;
      if (this.offset === this.queue[0].frames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
  }

  // Frames [offset, offset + n) of `run` into each of `outs` from `at`.
  static copy(run, offset, n, outs, at) {
    if (run.channels === 1) {
      for (const out of outs) out.set(run.samples.subarray(offset, offset + n), at);
      return;
    }
    for (let c = 0; c < outs.length; ++c) {
      const out = outs[c];
      const from = run.samples;
      const side = Math.min(c, 1);
      for (let i = 0; i < n; ++i) out[at + i] = from[2 * (offset + i) + side];
    }
  }

  process(inputs, outputs) {
    const outs = outputs[0];
    const length = outs[0].length;
    let filled = 0;
    if (this.mode === 'chip') filled = this.renderChip(outs);
    if (this.mode === 'player') filled = this.renderPlayer(outs);
    if (this.mode === 'priming' && (this.held >= kLeadFrames || this.ending)) {
      this.mode = 'playing';
    }
    if (this.mode === 'playing') {
      while (filled < length && this.queue.length) {
        const run = this.queue[0];
        const n = Math.min(run.frames - this.offset, length - filled);
        ChipOutput.copy(run, this.offset, n, outs, filled);
        filled += n;
        this.offset += n;
        this.held -= n;
        if (this.offset === run.frames) {
          this.queue.shift();
          this.offset = 0;
        }
      }
      if (filled < length) {
        if (this.ending) {
          this.mode = 'idle';
          this.ending = false;
        } else {
          ++this.figures.underruns;
          this.mode = 'priming';
        }
      }
    }
    for (const out of outs) out.fill(0, filled);
    this.figures.played += filled;
    this.sinceReport += length;
    if (this.sinceReport >= kReportEveryFrames) {
      this.sinceReport = 0;
      this.port.postMessage({...this.figures, mode: this.mode, held: this.held});
    }
    return true;
  }
}

registerProcessor('hitakey-chip', ChipOutput);
