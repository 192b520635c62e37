// Where the chip's samples go in the page: to its audio output as the
// machine's time passes, or kept whole for a run in machine time. Both take
// frames of one sample (mono) or of a left and a right one interleaved
// (stereo), the count said when they are made.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sound/opl_render.h"

namespace web {

// Live: the frames rendered since the last Flush go to the page's audio
// output (web/audio.js plays them at the chip's own rate, on both speakers
// when mono).
class PageSound final : public host::SampleSink {
 public:
  explicit PageSound(int channels = 1) : channels_(channels) {}
  void Samples(std::span<const std::int16_t> samples) override {
    pending_.insert(pending_.end(), samples.begin(), samples.end());
  }
  void Flush();
  int Channels() const { return channels_; }

 private:
  int channels_ = 1;
  std::vector<std::int16_t> pending_;
};

// In machine time: every frame of the run, handed to the page at its end.
class RecordedSound final : public host::SampleSink {
 public:
  explicit RecordedSound(int channels = 1) : channels_(channels) {}
  void Samples(std::span<const std::int16_t> samples) override {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  }
  // The samples, frames interleaved.
  const std::vector<std::int16_t>& All() const { return samples_; }
  int Channels() const { return channels_; }

 private:
  int channels_ = 1;
  std::vector<std::int16_t> samples_;
};

}  // namespace web
