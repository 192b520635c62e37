// What leaves the chip: the channel sum saturated to 16 bits, and the
// optional grain of the floating-point DAC word.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace opl {

// The nine-channel sum can reach about +-36,760 in FM and twice that in
// additive mode: it is saturated to the 16-bit range.
// Uncertain (OPL2 chip notes, section 6 "DAC path"): whether the chip
// saturates or wraps such a sum is not known; saturation is recommended.
constexpr std::int16_t saturate16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

// The DAC word is a 10-bit signed mantissa with exponent e (1-7), value
// m x 2^(e-1): with b the bit length of v (of ~v when negative),
// e = max(1, b - 8), and v keeps its top bits with the low e - 1 cleared.
constexpr std::int16_t dac_grain(std::int16_t v) {
  const auto magnitude = static_cast<std::uint16_t>(v < 0 ? ~v : v);
  const int length = std::bit_width(magnitude);
  const int dropped = std::max(1, length - 8) - 1;
  return static_cast<std::int16_t>(v & ~((1 << dropped) - 1));
}

}  // namespace opl
