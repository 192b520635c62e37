// The device side of the live sound: what the audio callback does. It takes
// chip samples from the ring and resamples them to the device's rate, and
// it is all the callback does: no locks, no allocation, no other state
// shared with the machine thread than the ring and three flags.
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
  // Makes `playback`, the callback's side for a device at `device_rate_hz`;
  // returns "" when it did, else why not.
  static std::string Create(SampleRing& ring, int device_rate_hz, int lead_ms,
                            std::unique_ptr<Playback>& playback);

  // Device thread: fills all of `out` at the device's rate.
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
  // Chip samples of lead before playback starts.
  std::size_t LeadSamples() const { return lead_samples_; }

 private:
  Playback(SampleRing& ring, std::unique_ptr<Resampler> resampler, std::size_t lead_samples)
      : ring_(ring), resampler_(std::move(resampler)), lead_samples_(lead_samples) {}
  double Speed(std::size_t buffered);

  // Chip samples converted per step.
  static constexpr std::size_t kStep = 256;

  SampleRing& ring_;
  std::unique_ptr<Resampler> resampler_;
  std::size_t lead_samples_ = 0;
  std::array<std::int16_t, kStep> taken_{};
  std::array<float, kStep> input_{};
  std::size_t input_begin_ = 0;  // input_[input_begin_, input_end_) not yet converted
  std::size_t input_end_ = 0;
  double smoothed_fill_ = 0;
  std::atomic<bool> waiting_{true};
  std::atomic<bool> silenced_{false};
  std::atomic<bool> end_of_input_{false};
  std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace host
