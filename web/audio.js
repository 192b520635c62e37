// The page's audio output, on the audio thread: plays the chip's samples at
// the chip's own rate (the page's AudioContext runs at 49,716 Hz), as the
// page's machine sends them: runs of mono frames, played on both of its
// two channels, or of stereo ones, left and right interleaved. It starts
// once it holds a lead, so the uneven turns of the page's main thread do
// not reach the speakers; a block it cannot fill while sound is expected is
// an underrun, counted and reported with the other figures to the page.
// Every count is of frames.
'use strict';

// 120 ms: the longest the page's main thread may stall without a gap.
const kLeadFrames = Math.round(sampleRate * 0.12);
// Past this much the output is too far behind the machine (its clock runs
// slower than the page's): the oldest frames go.
const kMostHeldFrames = kLeadFrames + Math.round(sampleRate * 0.25);
const kReportEveryFrames = Math.round(sampleRate * 0.25);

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
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(message) {
    if (message.samples) {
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
    }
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
