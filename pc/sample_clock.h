// A clock of samples against machine time, and the machine time of a
// write that a file's own time base places on that clock.
//
// A chip makes one sample every 72 (YM3812) or 288 (YMF262) input clocks:
// 49,716 Hz at the AdLib's 3,579,545 Hz (the 2-ppm difference from
// 49,715.9 Hz is ignored throughout), clock / 72 Hz at another clock, a
// rate that is a fraction. Capture formats count time in their own units
// (VGM: 44,100 Hz samples, IMF: ticks, RAW: the PIT's 1,193,182 Hz counts);
// a write made when a file's running count is T units of R Hz falls due at
// chip sample floor(T x rate / R), computed from the count, never by adding
// rounded steps.
#pragma once

#include <cstdint>

#include "pc/time.h"

namespace pc {

// floor(a x b / c) without overflow for every 64-bit a, b and c > 0 whose
// result fits.
constexpr std::uint64_t MulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::uint64_t>(static_cast<Wide>(a) * b / c);
}
// The same rounded up.
constexpr std::uint64_t MulDivUp(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::uint64_t>((static_cast<Wide>(a) * b + (c - 1)) / c);
}

// A rate of num / den samples a second (both above 0).
struct SampleRate {
  std::uint64_t num = 49'716;
  std::uint64_t den = 1;
  bool operator==(const SampleRate&) const = default;
  double hz() const { return static_cast<double>(num) / static_cast<double>(den); }
};

// The sample that machine time `t` falls in: floor(t x rate); 0 before
// power-on. At 49,716 Hz this is host::ChipSampleAt.
constexpr std::int64_t SampleAt(Nanos t, SampleRate rate) {
  if (t <= 0) return 0;
  return static_cast<std::int64_t>(
      MulDiv(static_cast<std::uint64_t>(t), rate.num, rate.den * kNanosPerSecond));
}

// The first nanosecond of sample `k`: the least t with SampleAt(t) == k.
constexpr Nanos SampleStart(std::int64_t k, SampleRate rate) {
  if (k <= 0) return 0;
  return static_cast<Nanos>(
      MulDivUp(static_cast<std::uint64_t>(k), rate.den * kNanosPerSecond, rate.num));
}

// The sample a write falls due at when a file's count stands at `units` of
// `unit_hz`: floor(units x rate / unit_hz).
constexpr std::int64_t DueSample(std::uint64_t units, std::uint64_t unit_hz, SampleRate rate) {
  return static_cast<std::int64_t>(MulDiv(units, rate.num, unit_hz * rate.den));
}

// The machine time given to that write: the file's own time rounded up to
// the nanosecond, kept inside the due sample (a nanosecond is coarser than
// the fractions of a sample some counts fall on: 1,193,182 Hz counts land
// as close as 1 / 596,591 of a sample before the next one). So
// SampleAt(DueTime(...)) == DueSample(...) always, and the time is never
// later than the file's own by a nanosecond or more.
constexpr Nanos DueTime(std::uint64_t units, std::uint64_t unit_hz, SampleRate rate) {
  const std::int64_t k = DueSample(units, unit_hz, rate);
  const auto exact =
      static_cast<Nanos>(MulDivUp(units, static_cast<std::uint64_t>(kNanosPerSecond), unit_hz));
  const Nanos last_in_sample = SampleStart(k + 1, rate) - 1;
  return exact < last_in_sample ? exact : last_in_sample;
}

}  // namespace pc
