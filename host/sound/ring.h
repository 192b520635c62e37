// The one thing the machine thread and the audio device's thread share: a
// single-producer, single-consumer ring of chip sample frames (one sample,
// or a left and a right one interleaved). The machine thread pushes what it
// renders; the device's callback pops what it plays. No locks: each side
// owns one index and publishes it with release, reading the other's with
// acquire, so the samples between them are handed over whole. Both sides
// move whole frames only, so a full ring or a short pop never leaves a
// right sample where a left one belongs.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

class SampleRing {
 public:
  static constexpr int kMaxChannels = 2;
  // 2^14 frames, 330 ms at 49,716 Hz: far more than the lead kept ahead of
  // playback, so only a device that stopped pulling fills it.
  static constexpr std::size_t kCapacityFrames = std::size_t{1} << 14;

  // A ring of frames of `channels` samples, 1 or 2 (other counts are taken
  // as 1).
  explicit SampleRing(int channels = 1) : channels_(channels == kMaxChannels ? kMaxChannels : 1) {}

  int Channels() const { return channels_; }
  // The samples it holds at most: kCapacityFrames frames.
  std::size_t Capacity() const { return kCapacityFrames * FrameSize(); }

  // Producer: stores as many whole frames of the interleaved `samples` as
  // fit; returns how many samples that was (a trailing part frame is never
  // stored).
  std::size_t Push(std::span<const std::int16_t> samples) {
    const std::size_t w = write_.load(std::memory_order_relaxed);
    const std::size_t r = read_.load(std::memory_order_acquire);
    const std::size_t n = WholeFrames(std::min(samples.size(), Capacity() - (w - r)));
    for (std::size_t i = 0; i < n; ++i) buffer_[(w + i) & kMask] = samples[i];
    write_.store(w + n, std::memory_order_release);
    return n;
  }

  // Consumer: takes the oldest whole frames that fit in `out`; returns how
  // many samples that was.
  std::size_t Pop(std::span<std::int16_t> out) {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    const std::size_t w = write_.load(std::memory_order_acquire);
    const std::size_t n = WholeFrames(std::min(out.size(), w - r));
    for (std::size_t i = 0; i < n; ++i) out[i] = buffer_[(r + i) & kMask];
    read_.store(r + n, std::memory_order_release);
    return n;
  }

  // Consumer: drops everything stored so far.
  void Clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

  // Either side: the samples stored and not yet taken, as of now (always
  // whole frames).
  std::size_t Size() const {
    const std::size_t r = read_.load(std::memory_order_acquire);
    const std::size_t w = write_.load(std::memory_order_acquire);
    return w - r;
  }

 private:
  static constexpr std::size_t kMask = kCapacityFrames * kMaxChannels - 1;

  std::size_t FrameSize() const { return static_cast<std::size_t>(channels_); }
  // `samples` rounded down to whole frames.
  std::size_t WholeFrames(std::size_t samples) const { return samples - samples % FrameSize(); }

  // Sized for the most channels; a mono ring uses a window of half of it,
  // which the masked indices walk through all the same.
  std::array<std::int16_t, kCapacityFrames * kMaxChannels> buffer_{};
  int channels_ = 1;
  // Counts of samples ever written and read; they only grow (and wrap
  // together, which the unsigned differences survive). Both stay multiples
  // of the frame size.
  alignas(64) std::atomic<std::size_t> write_{0};
  alignas(64) std::atomic<std::size_t> read_{0};
};

}  // namespace host
