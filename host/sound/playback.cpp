/*
 * Feeds the device's callback: Fill counts what is buffered, holds back until the lead is there,
 * then moves samples from the ring through a small float buffer into the resampler. Speed turns
 * the distance from the lead into a slight change of ratio. The ring is popped and cleared on the
 * device thread alone, which also owns the input buffer and the smoothed fill.
 */
#include "host/sound/playback.h"

#include <algorithm>

#include "sound/opl_render.h"

namespace host {
namespace {

// Per Fill: how fast the smoothed fill follows the ring (1/16 per call, a
// time constant of 16 device buffers), and the ratio's nudge per unit of
// relative error, at most 0.5%.
constexpr double kFillSmoothing = 1.0 / 16.0;
constexpr double kSpeedGain = 0.005;
constexpr double kMaxSpeedNudge = 0.005;

}  // namespace

std::string Playback::Create(SampleRing& ring, int device_rate_hz, int lead_ms,
                             std::unique_ptr<Playback>& playback) {
  std::unique_ptr<Resampler> resampler;
  if (std::string error =
          Resampler::Create(kChipRateHz, device_rate_hz, resampler, ring.Channels());
      !error.empty()) {
    return error;
  }
  // Rounded down to whole frames: 20 ms at 49,716 Hz is 994. The floor of 1 ms keeps the lead
  // above zero, since Speed divides by it.
  const auto lead_frames = static_cast<std::size_t>(std::max(lead_ms, 1)) * kChipRateHz / 1000;
  playback.reset(new Playback(ring, std::move(resampler), lead_frames));
  return {};
}

double Playback::Speed(std::size_t buffered_frames) {
  smoothed_fill_ += (static_cast<double>(buffered_frames) - smoothed_fill_) * kFillSmoothing;
  // A smoothed fill of 1,193 against a lead of 994 is 20% over, which gives a speed of 1.001; the
  // limit is reached at twice the lead.
  const double error =
      (smoothed_fill_ - static_cast<double>(lead_frames_)) / static_cast<double>(lead_frames_);
  return 1.0 + std::clamp(error * kSpeedGain, -kMaxSpeedNudge, kMaxSpeedNudge);
}

void Playback::Fill(std::span<float> out) {
  if (silenced_.load(std::memory_order_acquire)) {
    ring_.Clear();
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  // Read before the ring's size, so that once the end is seen, the samples pushed before it are
  // counted too.
  const bool ending = end_of_input_.load(std::memory_order_acquire);
  const std::size_t buffered = (ring_.Size() + (input_end_ - input_begin_)) / channels_;
  if (waiting_.load(std::memory_order_relaxed)) {
    if (buffered < lead_frames_ && !ending) {
      std::fill(out.begin(), out.end(), 0.0f);
      return;
    }
    waiting_.store(false, std::memory_order_release);
    // Starting from the real fill avoids a false error: from 0 the ratio would begin near its
    // slowest.
    smoothed_fill_ = static_cast<double>(buffered);
  }
  const double speed = Speed(buffered);
  // Samples of `out` filled, whole frames.
  std::size_t done = 0;
  while (done + channels_ <= out.size()) {
    if (input_begin_ == input_end_) {
      const std::size_t n = ring_.Pop(std::span(taken_).first(kStepFrames * channels_));
      if (n == 0) {
        if (!ending) {
          underruns_.fetch_add(1, std::memory_order_relaxed);
          // The rest of this buffer is silent, and later calls stay silent until the lead has
          // built up again.
          waiting_.store(true, std::memory_order_release);
        }
        break;
      }
      for (std::size_t i = 0; i < n; ++i) input_[i] = static_cast<float>(taken_[i]) / 32768.0f;
      input_begin_ = 0;
      input_end_ = n;
    }
    const auto r = resampler_->Process(
        std::span<const float>(input_.data() + input_begin_, input_end_ - input_begin_),
        out.subspan(done), speed);
    // Without progress on either side the loop would never end.
    if (r.used == 0 && r.generated == 0) break;
    input_begin_ += r.used * channels_;
    done += r.generated * channels_;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), 0.0f);
}

}  // namespace host
