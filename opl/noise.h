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

// k steps at once, for k = 1..9. Within the first 9 steps the bit 14 each
// step reads is still an original bit (the new bits fill 22 downward), so
// the k new bits are (NZ ^ NZ >> 14)'s low k bits, first one lowest.
constexpr std::uint32_t noise_steps(std::uint32_t nz, int k) {
  const std::uint32_t fresh = (nz ^ (nz >> 14)) & ((1u << k) - 1);
  return (nz >> k) | (fresh << (kNoiseBits - k));
}

// kSteps steps, in runs of at most 9.
template <int kSteps>
constexpr std::uint32_t noise_advance(std::uint32_t nz) {
  if constexpr (kSteps <= 0) {
    return nz;
  } else {
    constexpr int kRun = kSteps < 9 ? kSteps : 9;
    return noise_advance<kSteps - kRun>(noise_steps(nz, kRun));
  }
}

// The bit a rhythm voice reads.
constexpr std::uint32_t noise_bit(std::uint32_t nz) {
  return nz & 1u;
}

}  // namespace opl
