// Machine time: nanoseconds since the modelled PC was switched on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pc {

using Nanos = std::int64_t;

inline constexpr Nanos kNanosPerMs = 1'000'000;
inline constexpr Nanos kNanosPerSecond = 1'000'000'000;

// The timer chip's channel 0 counts 1,193,182 Hz down from 65,536, so the
// BIOS timer tick (INT 8, then INT 1Ch) comes 1,193,182 / 65,536 = 18.2065
// times a second, every 54.925 ms.
inline constexpr std::int64_t kPitHz = 1'193'182;
inline constexpr std::int64_t kPitDivisor = 65'536;

// Machine time of timer tick number `k` (tick 1 is the first after power-on).
constexpr Nanos TickTime(std::int64_t k) {
  const std::int64_t counts = k * kPitDivisor;  // exact to the nanosecond, no overflow
  return counts / kPitHz * kNanosPerSecond + counts % kPitHz * kNanosPerSecond / kPitHz;
}

constexpr double ToMs(Nanos t) {
  return static_cast<double>(t) / static_cast<double>(kNanosPerMs);
}

// Appends machine time `t` in milliseconds, its nanoseconds as a fraction
// with the trailing zeros dropped, as the traces give it: "375.0049", "15".
inline void AppendMilliseconds(std::string& out, Nanos t) {
  char text[48];
  const long long ms = t / kNanosPerMs;
  const long long ns = t % kNanosPerMs;
  int n = std::snprintf(text, sizeof text, "%lld", ms);
  if (ns != 0) {
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%06lld", ns);
    while (text[n - 1] == '0') --n;
  }
  out.append(text, static_cast<std::size_t>(n));
}

}  // namespace pc
