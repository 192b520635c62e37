// Chip samples at 49,716 Hz to the sound device's rate, through
// libsamplerate's band-limited sinc converter. Floats in and out, frames of
// one sample or of a left and a right one interleaved, each channel
// converted on its own; the ratio may be nudged from call to call, which
// the converter glides over.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

struct SRC_STATE_tag;

namespace host {

class Resampler {
 public:
  // Makes the converter of frames of `channels` samples (1 or 2) from
  // `in_rate_hz` to `out_rate_hz` into `resampler`; returns "" or why it
  // cannot.
  [[nodiscard]] static std::string Create(int in_rate_hz, int out_rate_hz,
                                          std::unique_ptr<Resampler>& resampler, int channels = 1);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  struct Result {
    std::size_t used = 0;       // input frames consumed
    std::size_t generated = 0;  // output frames written
  };
  // Converts what it can of `in` into `out`, both interleaved frames (a
  // part frame at the end of either is left alone), at the nominal ratio
  // times `speed` (1 = exact; above 1 consumes input faster).
  // `end_of_input` flushes the converter's delay line. Allocates nothing.
  Result Process(std::span<const float> in, std::span<float> out, double speed = 1.0,
                 bool end_of_input = false);

  // Output frames per input frame.
  double Ratio() const { return ratio_; }
  int Channels() const { return channels_; }

 private:
  Resampler(SRC_STATE_tag* state, double ratio, int channels)
      : state_(state), ratio_(ratio), channels_(channels) {}
  SRC_STATE_tag* state_ = nullptr;
  double ratio_ = 1.0;
  int channels_ = 1;
};

}  // namespace host
