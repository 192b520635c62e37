// The one thing the machine thread and the audio device's thread share: a
// single-producer, single-consumer ring of chip samples. The machine thread
// pushes what it renders; the device's callback pops what it plays. No
// locks: each side owns one index and publishes it with release, reading
// the other's with acquire, so the samples between them are handed over
// whole.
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
  // 2^14 samples, 330 ms at 49,716 Hz: far more than the lead kept ahead of
  // playback, so only a device that stopped pulling fills it.
  static constexpr std::size_t kCapacity = std::size_t{1} << 14;

  // Producer: stores as many of `samples` as fit; returns how many.
  std::size_t Push(std::span<const std::int16_t> samples) {
    const std::size_t w = write_.load(std::memory_order_relaxed);
    const std::size_t r = read_.load(std::memory_order_acquire);
    const std::size_t n = std::min(samples.size(), kCapacity - (w - r));
    for (std::size_t i = 0; i < n; ++i) buffer_[(w + i) & kMask] = samples[i];
    write_.store(w + n, std::memory_order_release);
    return n;
  }

  // Consumer: takes up to `out.size()` samples, oldest first; returns how many.
  std::size_t Pop(std::span<std::int16_t> out) {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    const std::size_t w = write_.load(std::memory_order_acquire);
    const std::size_t n = std::min(out.size(), w - r);
    for (std::size_t i = 0; i < n; ++i) out[i] = buffer_[(r + i) & kMask];
    read_.store(r + n, std::memory_order_release);
    return n;
  }

  // Consumer: drops everything stored so far.
  void Clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

  // Either side: the samples stored and not yet taken, as of now.
  std::size_t Size() const {
    const std::size_t r = read_.load(std::memory_order_acquire);
    const std::size_t w = write_.load(std::memory_order_acquire);
    return w - r;
  }

 private:
  static constexpr std::size_t kMask = kCapacity - 1;

  std::array<std::int16_t, kCapacity> buffer_{};
  // Counts of samples ever written and read; they only grow (and wrap
  // together, which the unsigned differences survive).
  alignas(64) std::atomic<std::size_t> write_{0};
  alignas(64) std::atomic<std::size_t> read_{0};
};

}  // namespace host
