// Floating point with a 40-bit significand (39 stored bits and the implicit
// leading 1), rounding every result to nearest with ties away from zero:
// the arithmetic the palette fade is defined in. Only what the fade needs:
// non-negative values, division, subtraction, multiplication and rounding
// to an integer.
#pragma once

#include <cstdint>

namespace real40 {

struct Real {
  // value = significand * 2^exponent; significand is 0 or in [2^39, 2^40).
  std::uint64_t significand = 0;
  int exponent = 0;
  constexpr bool operator==(const Real&) const = default;
};

inline constexpr int kSignificandBits = 40;

__extension__ typedef unsigned __int128 Wide;

// Rounds `wide` * 2^exponent to 40 bits: to nearest, an exact tie away from zero.
constexpr Real Round(Wide wide, int exponent) {
  if (wide == 0) return {};
  int bits = 0;
  for (Wide w = wide; w != 0; w >>= 1) ++bits;
  if (bits > kSignificandBits) {
    const int shift = bits - kSignificandBits;
    const bool round_up = ((wide >> (shift - 1)) & 1) != 0;
    wide = (wide >> shift) + (round_up ? 1 : 0);
    exponent += shift;
    if (wide >> kSignificandBits) {
      wide >>= 1;
      ++exponent;
    }
  } else {
    wide <<= kSignificandBits - bits;
    exponent -= kSignificandBits - bits;
  }
  return {static_cast<std::uint64_t>(wide), exponent};
}

constexpr Real FromInt(std::uint32_t n) {
  return Round(n, 0);
}

constexpr Real Divide(Real a, Real b) {
  if (a.significand == 0) return {};
  // 80 bits of quotient; the first bit dropped decides the rounding, and
  // whatever lies beyond it cannot turn an exact tie into less than one.
  constexpr int kExtra = 80;
  const Wide quotient = (static_cast<Wide>(a.significand) << kExtra) / b.significand;
  return Round(quotient, a.exponent - b.exponent - kExtra);
}

// a - b for a >= b >= 0, exponents a few dozen apart at most.
constexpr Real Subtract(Real a, Real b) {
  if (b.significand == 0) return a;
  const int low = a.exponent < b.exponent ? a.exponent : b.exponent;
  const Wide wa = static_cast<Wide>(a.significand) << (a.exponent - low);
  const Wide wb = static_cast<Wide>(b.significand) << (b.exponent - low);
  return Round(wa - wb, low);
}

constexpr Real Multiply(Real a, Real b) {
  return Round(static_cast<Wide>(a.significand) * b.significand, a.exponent + b.exponent);
}

// Adds one half and truncates, exactly.
constexpr std::uint32_t RoundHalfUp(Real x) {
  if (x.significand == 0) return 0;
  if (x.exponent >= 0) return static_cast<std::uint32_t>(x.significand << x.exponent);
  const int shift = -x.exponent;
  const Wide half = static_cast<Wide>(1) << (shift - 1);
  return static_cast<std::uint32_t>((static_cast<Wide>(x.significand) + half) >> shift);
}

}  // namespace real40
