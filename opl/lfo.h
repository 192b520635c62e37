// The global tremolo. (Vibrato's offsets are with the phase generator.)
#pragma once

namespace opl {

// Tremolo position P (0-209) advances every 64 samples: one cycle is
// 210 x 64 = 13,440 samples = 3.70 Hz at 49,716 Hz.
inline constexpr int kTremoloStepSamples = 64;
inline constexpr int kTremoloPositions = 210;

// Tremolo attenuation in EU at position P: the triangle U = P below 105 and
// 210 - P above, then U >> 2 when deep (0-26 EU = 4.875 dB) or U >> 4 when
// shallow (0-6 EU = 1.125 dB).
constexpr int tremolo_eu(int position, bool deep) {
  const int u = position < kTremoloPositions / 2 ? position : kTremoloPositions - position;
  return deep ? u >> 2 : u >> 4;
}

}  // namespace opl
