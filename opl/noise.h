// The rhythm noise generator: a 23-bit shift register, new bit = bit 0 XOR
// bit 14 entering at bit 22, one step per operator slot. Period 2^23 - 1.
//
// Uncertain (OPL2 chip notes, section 8 "Reset state"): the chip's real
// power-on value is not known; 1 is the recommended one.
#pragma once

#include <cstdint>

namespace opl {

inline constexpr std::uint32_t kNoiseReset = 1;
inline constexpr int kNoiseBits = 23;

// k steps at once, for k = 1..18. With x = NZ ^ NZ >> 14, the first 9 new
// bits (filling bit 22 downward, first one lowest) are x's low bits: the bit
// 14 each of them reads is still an original one. The next 9 read as their
// bit 14 a new bit 9 steps older, and x holds their bit 0 alone (NZ has no
// bits above 22): new bit j is x_j ^ new bit j - 9, which is x ^ x << 9.
constexpr std::uint32_t noise_steps(std::uint32_t nz, int k) {
  const std::uint32_t x = nz ^ (nz >> 14);
  const std::uint32_t fresh = (x ^ (x << 9)) & ((1u << k) - 1);
  return (nz >> k) | (fresh << (kNoiseBits - k));
}

// kSteps steps, in runs of at most 18.
template <int kSteps>
constexpr std::uint32_t noise_advance(std::uint32_t nz) {
  if constexpr (kSteps <= 0) {
    return nz;
  } else {
    constexpr int kRun = kSteps < 18 ? kSteps : 18;
    return noise_advance<kSteps - kRun>(noise_steps(nz, kRun));
  }
}

// The bit a rhythm voice reads.
constexpr std::uint32_t noise_bit(std::uint32_t nz) {
  return nz & 1u;
}

// The bit it reads k steps on, for k = 0..22: the register shifts down, so
// that is bit k now.
constexpr std::uint32_t noise_bit_after(std::uint32_t nz, int k) {
  return (nz >> k) & 1u;
}

}  // namespace opl
