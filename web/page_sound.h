// Where the chip's samples go in the page: to its audio output as the
// machine's time passes, or kept whole for a run in machine time. Both take
// frames of one sample (mono) or of a left and a right one interleaved
// (stereo), the count said when they are made.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/sound/opl_render.h"
#include "pc/events.h"

namespace web {

// The machine's sound card as the page hears it: each register write with
// its machine time, handed to the page's audio output, which renders them
// on our synthesizer on its own thread (web/audio.js, web/sound_worklet.cpp),
// or, for a run in machine time, all of them at its end.
class OplWrites final : public pc::Observer {
 public:
  void OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) override {
    writes_.insert(writes_.end(),
                   {static_cast<double>(t), static_cast<double>(reg), static_cast<double>(value)});
  }
  // The writes since the last Flush to the audio output, with the
  // machine's clock.
  void Flush(pc::Nanos now);
  // Every write so far, with the time the sound ends, for the page to render.
  void Record(pc::Nanos end) const;

 private:
  std::vector<double> writes_;  // time, register, value
};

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

}  // namespace web
