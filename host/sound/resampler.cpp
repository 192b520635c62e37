/*
 * Wraps one libsamplerate converter, whose state carries filter history from call to call, so each
 * Resampler serves a single continuous stream. Create checks the rates and channels before the
 * object exists, and Process relies on that when it divides by the channel count.
 */
#include "host/sound/resampler.h"

#include <samplerate.h>

namespace host {
namespace {

// The fastest of the sinc converters keeps 80% of the band, 97 dB down,
// at a fraction of a percent of one core for one voice at 48 kHz.
constexpr int kConverter = SRC_SINC_FASTEST;

}  // namespace

std::string Resampler::Create(int in_rate_hz, int out_rate_hz,
                              std::unique_ptr<Resampler>& resampler, int channels) {
  if (in_rate_hz <= 0 || out_rate_hz <= 0) return "the resampler needs positive rates";
  if (channels != 1 && channels != 2) {
    return "the resampler takes 1 or 2 channels, not " + std::to_string(channels);
  }
  const double ratio = static_cast<double>(out_rate_hz) / static_cast<double>(in_rate_hz);
  if (src_is_valid_ratio(ratio) == 0) {
    return "cannot resample from " + std::to_string(in_rate_hz) + " Hz to " +
           std::to_string(out_rate_hz) + " Hz";
  }
  int code = 0;
  // The new Resampler takes over this state, and its destructor deletes it.
  SRC_STATE* state = src_new(kConverter, channels, &code);
  if (state == nullptr) return std::string("cannot start the resampler: ") + src_strerror(code);
  resampler.reset(new Resampler(state, ratio, channels));
  return {};
}

Resampler::~Resampler() {
  src_delete(state_);
}

Resampler::Result Resampler::Process(std::span<const float> in, std::span<float> out, double speed,
                                     bool end_of_input) {
  const auto channels = static_cast<std::size_t>(channels_);
  SRC_DATA data{};
  data.data_in = in.data();
  data.data_out = out.data();
  // Whole frames only: 5 stereo samples count as 2 frames.
  data.input_frames = static_cast<long>(in.size() / channels);
  data.output_frames = static_cast<long>(out.size() / channels);
  data.end_of_input = end_of_input ? 1 : 0;
  // The ratio is output per input, so dividing by a speed of 1.005 lowers 0.9655 (48,000 / 49,716)
  // to 0.9607, and the same output uses more input.
  data.src_ratio = ratio_ / speed;
  // A failure reports nothing used and nothing generated, which Playback::Fill takes as its sign
  // to stop.
  if (src_process(state_, &data) != 0) return {};
  return {static_cast<std::size_t>(data.input_frames_used),
          static_cast<std::size_t>(data.output_frames_gen)};
}

}  // namespace host
