// Where the chip's samples go in the page: to its audio output as the
// machine's time passes, or kept whole for a run in machine time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/sound/opl_render.h"

namespace web {

// Live: the samples rendered since the last Flush go to the page's audio
// output (web/audio.js plays them at the chip's own rate).
class PageSound final : public host::SampleSink {
 public:
  void Samples(std::span<const std::int16_t> samples) override {
    pending_.insert(pending_.end(), samples.begin(), samples.end());
  }
  void Flush();

 private:
  std::vector<std::int16_t> pending_;
};

// In machine time: every sample of the run, handed to the page at its end.
class RecordedSound final : public host::SampleSink {
 public:
  void Samples(std::span<const std::int16_t> samples) override {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  }
  const std::vector<std::int16_t>& All() const { return samples_; }

 private:
  std::vector<std::int16_t> samples_;
};

}  // namespace web
