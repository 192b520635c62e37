// The two ROM tables of the operator: the quarter-wave log-sine and the
// exponential. Both are built at compile time from their formulas, with a
// small constexpr double-precision sine, logarithm and power of two (the
// library ones are not usable in constant expressions). The results are
// checked against the values read from the die (the checkpoints and the two
// sums below); the test suite also compares every entry with the run-time
// library formula.
#pragma once

#include <array>
#include <cstdint>
#include <numbers>

namespace opl {

namespace rom_math {

// sin(x) for 0 < x <= pi/2, by its Taylor series (|x| < 1.6, 30 terms are far
// more than double precision needs).
constexpr double sine(double x) {
  double term = x;
  double sum = x;
  for (int n = 1; n < 30; ++n) {
    term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

// ln(m) for 1 <= m < 2, as 2 atanh((m - 1) / (m + 1)); the argument is below
// 1/3, so 40 odd powers converge to full precision.
constexpr double log_mantissa(double m) {
  const double t = (m - 1.0) / (m + 1.0);
  const double t2 = t * t;
  double power = t;
  double sum = 0.0;
  for (int n = 0; n < 40; ++n) {
    sum += power / (2.0 * n + 1.0);
    power *= t2;
  }
  return 2.0 * sum;
}

// log2(y) for 0 < y <= 1: scale y into [1, 2) by exact doublings, then the
// mantissa's logarithm.
constexpr double log2_unit(double y) {
  int exponent = 0;
  while (y < 1.0) {
    y *= 2.0;
    --exponent;
  }
  return exponent + log_mantissa(y) / std::numbers::ln2;
}

// 2^x for 0 <= x < 1, as the Taylor series of exp(x ln 2).
constexpr double exp2_unit(double x) {
  const double z = x * std::numbers::ln2;
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n < 30; ++n) {
    term *= z / n;
    sum += term;
  }
  return sum;
}

// Rounds a non-negative value to the nearest integer.
constexpr int round_positive(double v) {
  return static_cast<int>(v + 0.5);
}

}  // namespace rom_math

inline constexpr int kRomSize = 256;

// LS[i] = round(-log2(sin((i + 0.5) * pi / 512)) * 256): attenuation of a
// quarter sine in log units (1/256 of a factor of 2), 12 bits.
inline constexpr std::array<std::uint16_t, kRomSize> kLogSine = [] {
  std::array<std::uint16_t, kRomSize> t{};
  for (int i = 0; i < kRomSize; ++i) {
    const double angle = (i + 0.5) * std::numbers::pi / 512.0;
    t[i] = static_cast<std::uint16_t>(
        rom_math::round_positive(-rom_math::log2_unit(rom_math::sine(angle)) * 256.0));
  }
  return t;
}();

// EX[i] = round((2^(i/256) - 1) * 1024): the fractional part of a power of
// two, 10 bits.
inline constexpr std::array<std::uint16_t, kRomSize> kExp = [] {
  std::array<std::uint16_t, kRomSize> t{};
  for (int i = 0; i < kRomSize; ++i) {
    t[i] = static_cast<std::uint16_t>(
        rom_math::round_positive((rom_math::exp2_unit(i / 256.0) - 1.0) * 1024.0));
  }
  return t;
}();

constexpr int rom_sum(const std::array<std::uint16_t, kRomSize>& t) {
  int sum = 0;
  for (const std::uint16_t v : t) sum += v;
  return sum;
}

// Values read from the die.
static_assert(kLogSine[0] == 2137 && kLogSine[1] == 1731 && kLogSine[64] == 352 &&
              kLogSine[128] == 127 && kLogSine[192] == 29 && kLogSine[255] == 0);
static_assert(rom_sum(kLogSine) == 65406);
static_assert(kExp[0] == 0 && kExp[1] == 3 && kExp[64] == 194 && kExp[128] == 424 &&
              kExp[192] == 698 && kExp[255] == 1018);
static_assert(rom_sum(kExp) == 115543);

}  // namespace opl
