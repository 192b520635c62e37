// The device side of the live sound: what the audio callback does. It takes
// chip sample frames from the ring and resamples them to the device's rate,
// with as many channels as the ring's frames have, and it is all the
// callback does: no locks, no allocation, no other state shared with the
// machine thread than the ring and three flags.
//
// It starts playing once the ring holds `lead` of sound, so the machine
// thread, which renders up to machine time, stays that far ahead. When the
// ring runs dry it plays silence and waits for the lead again. The device's
// clock and the machine's drift apart by some parts per million; the
// resampling ratio is nudged, by at most 0.5% (9 cents), to keep the ring
// near the lead.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/sound/resampler.h"
#include "host/sound/ring.h"

namespace host {

class Playback {
 public:
  // Makes `playback`, the callback's side for a device at `device_rate_hz`
  // with the ring's channels; returns "" when it did, else why not.
  [[nodiscard]] static std::string Create(SampleRing& ring, int device_rate_hz, int lead_ms,
                                          std::unique_ptr<Playback>& playback);

  // Device thread: fills all of `out` at the device's rate, frames
  // interleaved as in the ring.
  void Fill(std::span<float> out);

  // Any thread: from now on only silence, and what the ring holds is dropped.
  void Silence() { silenced_.store(true, std::memory_order_release); }
  // Any thread: no more samples will come; play out what is there even
  // when it is less than the lead.
  void EndOfInput() { end_of_input_.store(true, std::memory_order_release); }

  // Any thread: times the ring ran dry while playing.
  std::uint64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }
  // Any thread: true while the callback waits for the lead (at the start and
  // after an underrun).
  bool Waiting() const { return waiting_.load(std::memory_order_acquire); }
  // Chip sample frames of lead before playback starts.
  std::size_t LeadFrames() const { return lead_frames_; }

 private:
  Playback(SampleRing& ring, std::unique_ptr<Resampler> resampler, std::size_t lead_frames)
      : ring_(ring),
        resampler_(std::move(resampler)),
        channels_(static_cast<std::size_t>(ring.Channels())),
        lead_frames_(lead_frames) {}
  double Speed(std::size_t buffered_frames);

  // Chip sample frames converted per step.
  static constexpr std::size_t kStepFrames = 256;
  static constexpr std::size_t kStepSamples = kStepFrames * SampleRing::kMaxChannels;

  SampleRing& ring_;
  std::unique_ptr<Resampler> resampler_;
  std::size_t channels_ = 1;
  std::size_t lead_frames_ = 0;
  std::array<std::int16_t, kStepSamples> taken_{};
  std::array<float, kStepSamples> input_{};
  // input_[input_begin_, input_end_) not yet converted, in samples (whole
  // frames)
  std::size_t input_begin_ = 0;
  std::size_t input_end_ = 0;
  double smoothed_fill_ = 0;
  std::atomic<bool> waiting_{true};
  std::atomic<bool> silenced_{false};
  std::atomic<bool> end_of_input_{false};
  std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace host
