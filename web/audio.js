// The page's audio output, on the audio thread: plays the chip's samples at
// the chip's own rate (the page's AudioContext runs at 49,716 Hz), as the
// page's machine sends them. It starts once it holds a lead, so the uneven
// turns of the page's main thread do not reach the speakers; a block it
// cannot fill while sound is expected is an underrun, counted and reported
// with the other figures to the page.
'use strict';

// 120 ms: the longest the page's main thread may stall without a gap.
const kLeadSamples = Math.round(sampleRate * 0.12);
// Past this much the output is too far behind the machine (its clock runs
// slower than the page's): the oldest samples go.
const kMostHeldSamples = kLeadSamples + Math.round(sampleRate * 0.25);
const kReportEverySamples = Math.round(sampleRate * 0.25);

class ChipOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];  // Float32Array runs, oldest first
    this.offset = 0;  // into queue[0]
    this.held = 0;
    // idle: no sound expected; priming: gathering the lead; playing.
    this.mode = 'idle';
    this.ending = false;  // play out what is held, then idle
    this.figures = {underruns: 0, played: 0, received: 0, dropped: 0, peak: 0};
    this.sinceReport = 0;
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(message) {
    if (message.samples) {
      const run = message.samples;
      this.queue.push(run);
      this.held += run.length;
      this.figures.received += run.length;
      for (let i = 0; i < run.length; ++i) {
        const level = Math.abs(run[i]);
        if (level > this.figures.peak) this.figures.peak = level;
      }
      if (this.mode === 'idle') this.mode = 'priming';
      this.ending = false;
      if (this.held > kMostHeldSamples) this.drop(this.held - kLeadSamples);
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
      const left = this.queue[0].length - this.offset;
      const n = Math.min(left, count);
      this.offset += n;
      this.held -= n;
      count -= n;
      if (this.offset === this.queue[0].length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let filled = 0;
    if (this.mode === 'priming' && (this.held >= kLeadSamples || this.ending)) {
      this.mode = 'playing';
    }
    if (this.mode === 'playing') {
      while (filled < out.length && this.queue.length) {
        const run = this.queue[0];
        const n = Math.min(run.length - this.offset, out.length - filled);
        out.set(run.subarray(this.offset, this.offset + n), filled);
        filled += n;
        this.offset += n;
        this.held -= n;
        if (this.offset === run.length) {
          this.queue.shift();
          this.offset = 0;
        }
      }
      if (filled < out.length) {
        if (this.ending) {
          this.mode = 'idle';
          this.ending = false;
        } else {
          ++this.figures.underruns;
          this.mode = 'priming';
        }
      }
    }
    out.fill(0, filled);
    this.figures.played += filled;
    this.sinceReport += out.length;
    if (this.sinceReport >= kReportEverySamples) {
      this.sinceReport = 0;
      this.port.postMessage({...this.figures, mode: this.mode, held: this.held});
    }
    return true;
  }
}

registerProcessor('hitakey-chip', ChipOutput);
