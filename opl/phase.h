// Phase generator arithmetic: the multiplier, the per-sample increment of the
// 19-bit phase accumulator, and the vibrato offset of the F-number.
#pragma once

#include <array>
#include <cstdint>

namespace opl {

inline constexpr int kPhaseAccumulatorBits = 19;
inline constexpr std::uint32_t kPhaseAccumulatorMask = (1u << kPhaseAccumulatorBits) - 1;
// The operator phase is the accumulator's top 10 bits: 19 - 10 = 9.
inline constexpr int kPhaseShift = 9;
inline constexpr std::uint32_t kPhaseMask = 1023;

// Twice the frequency multiplier, by MULT. There is no 11, 13 or 14:
// MULT 10/11 give 10, 12/13 give 12, 14/15 give 15, and MULT 0 gives 1/2.
inline constexpr std::array<std::uint32_t, 16> kMultiplierTimes2 = {1,  2,  4,  6,  8,  10, 12, 14,
                                                                    16, 18, 20, 20, 24, 24, 30, 30};

// increment = (((F << B) >> 1) * M2) >> 1. The first shift drops F's lowest
// bit at block 0. f = increment * fs / 2^19.
constexpr std::uint32_t phase_increment(int fnum, int blk, int mult) {
  const auto shifted = (static_cast<std::uint32_t>(fnum) << blk) >> 1;
  return (shifted * kMultiplierTimes2[mult]) >> 1;
}

// Vibrato position V advances every 1024 samples; 8 positions make one cycle
// of 8192 samples = 6.07 Hz at 49,716 Hz.
inline constexpr int kVibratoStepSamples = 1024;
inline constexpr int kVibratoPositions = 8;

// F-number offset at vibrato position V, from r = F-number bits 9-7. Deep
// (14 cent) is 0, r/2, r, r/2, 0, -r/2, -r, -r/2; shallow (7 cent) is each
// of those halved again. F-numbers below 128 have r = 0 and no vibrato.
constexpr int vibrato_offset(int position, int fnum, bool deep) {
  const int r = (fnum >> 7) & 7;
  const int shift = deep ? 0 : 1;
  int magnitude = 0;
  switch (position & 3) {
    case 1:
    case 3:
      magnitude = r >> (1 + shift);
      break;
    case 2:
      magnitude = r >> shift;
      break;
    default:
      magnitude = 0;
      break;
  }
  return (position & 4) ? -magnitude : magnitude;
}

}  // namespace opl
