// Envelope generator arithmetic: key scaling, effective rates, the global
// envelope clock's step shifts, the level steps, and the attenuation an
// operator adds from its total level and key scale level.
//
// Levels are in envelope units (EU): 9 bits, 0 = loudest, 511 = silent,
// 96 dB / 512 = 0.1875 dB each.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace opl {

enum class EnvelopeState : std::uint8_t { kAttack, kDecay, kSustain, kRelease };

inline constexpr int kLevelSilent = 511;
// Outside the attack, a level whose bits 8-3 are all set (504 or more) jumps
// to silence: 63 << 3 = 504.
inline constexpr int kLevelFloor = 504;

// Key scale number K = 2 * BLOCK + Fb, with Fb the F-number's bit 9 (NTS = 0)
// or bit 8 (NTS = 1). Always from the register F-number, never the vibrato one.
constexpr int key_scale_number(int fnum, int blk, bool nts) {
  return 2 * blk + ((fnum >> (nts ? 8 : 9)) & 1);
}

// The rate offset ks: K with strong key scaling (KSR = 1), K >> 2 otherwise.
constexpr int rate_key_scale(int key_scale, bool ksr) {
  return ksr ? key_scale : key_scale >> 2;
}

// Effective rate R = 4 * Rr + ks, at most 63. A rate register of 0 gives
// R = 0, which never steps whatever ks adds.
constexpr int effective_rate(int rate_register, int ks) {
  return rate_register == 0 ? 0 : std::min(63, 4 * rate_register + ks);
}

// Rates 60-63 (Rh = 15): attacks are instant at key-on and take no steps.
constexpr bool is_instant_rate(int rate) {
  return (rate >> 2) == 15;
}

// --- global envelope clock --------------------------------------------------
//
// Parity E alternates 0, 1, ... per sample; counter C counts the E = 1
// samples. At the end of each E = 1 sample, before C goes up, Z (1 + trailing
// zeros of C's low 13 bits, 0 if they are all zero) and L = C & 3 are latched.

inline constexpr int kEnvelopeCounterBits = 13;
inline constexpr int kZValues = kEnvelopeCounterBits + 1;  // 0 and 1..13
inline constexpr int kRates = 64;

constexpr int latch_z(std::uint32_t counter) {
  const std::uint32_t low = counter & ((1u << kEnvelopeCounterBits) - 1);
  return low == 0 ? 0 : 1 + std::countr_zero(low);
}

constexpr int latch_l(std::uint32_t counter) {
  return static_cast<int>(counter & 3u);
}

// Step shift s (0-3) of a rate this sample.
constexpr int step_shift(int rate, int parity, int z, int l) {
  const int rh = rate >> 2;
  const int rl = rate & 3;
  if (rh == 0) return 0;  // only a rate register of 0 gives Rh = 0
  if (rh <= 11) {
    if (parity == 0) return 0;
    switch (rh + z) {
      case 12:
        return 1;
      case 13:
        return (rl >> 1) & 1;
      case 14:
        return rl & 1;
      default:
        return 0;
    }
  }
  // T[Rl][L]: the extra step of the fast rates, by L = 0..3.
  constexpr int kExtra[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
  const int s = std::min(3, (rh - 12) + kExtra[rl][l]);
  return s == 0 ? parity : s;
}

// All step shifts, by parity, Z, L and rate: the chip picks one row of 64 per
// sample. 2 x 14 x 4 x 64 bytes = 7 KiB.
using ShiftRow = std::array<std::uint8_t, kRates>;
inline constexpr auto kStepShifts = [] {
  std::array<std::array<std::array<ShiftRow, 4>, kZValues>, 2> t{};
  for (int e = 0; e < 2; ++e)
    for (int z = 0; z < kZValues; ++z)
      for (int l = 0; l < 4; ++l)
        for (int r = 0; r < kRates; ++r)
          t[e][z][l][r] = static_cast<std::uint8_t>(step_shift(r, e, z, l));
  return t;
}();

// A decay, sustain or release step adds 2^(s-1) EU for s > 0.
inline constexpr std::array<std::int32_t, 4> kDecayStep = {0, 1, 2, 4};

// One sample's rows, by parity, Z and L: the step shift of each rate (for
// the attack) and the EU a decay, sustain or release step adds (0, 1, 2 or
// 4). 2 x 14 x 4 x 128 bytes = 14 KiB.
using StepRow = std::array<std::uint8_t, kRates>;
struct EnvelopeRow {
  ShiftRow shifts;
  StepRow steps;
};
inline constexpr auto kEnvelopeRows = [] {
  std::array<std::array<std::array<EnvelopeRow, 4>, kZValues>, 2> t{};
  for (int e = 0; e < 2; ++e)
    for (int z = 0; z < kZValues; ++z)
      for (int l = 0; l < 4; ++l)
        for (int r = 0; r < kRates; ++r) {
          const int s = kStepShifts[e][z][l][r];
          t[e][z][l].shifts[r] = static_cast<std::uint8_t>(s);
          t[e][z][l].steps[r] = static_cast<std::uint8_t>(kDecayStep[s]);
        }
  return t;
}();

// The rates whose decay, sustain or release level moves in a sample, by
// parity, Z and L: bit r of the row's mask set when steps[r] is not 0.
inline constexpr auto kSteppingRates = [] {
  std::array<std::array<std::array<std::uint64_t, 4>, kZValues>, 2> t{};
  for (int e = 0; e < 2; ++e)
    for (int z = 0; z < kZValues; ++z)
      for (int l = 0; l < 4; ++l)
        for (int r = 0; r < kRates; ++r)
          if (kEnvelopeRows[e][z][l].steps[r] != 0) t[e][z][l] |= std::uint64_t{1} << r;
  return t;
}();
static_assert(kRates == 64, "one bit a rate");

// The slow rates (Rh 1-11) step only in samples with E = 1, by 1 EU, and
// only at some latched Z, whatever L: bit z of kStepZ[rate] set when a
// sample at E = 1 and Z = z takes a step (0 for the fast rates).
inline constexpr int kSlowRates = 48;
inline constexpr auto kStepZ = [] {
  std::array<std::uint16_t, kRates> t{};
  for (int r = 0; r < kSlowRates; ++r)
    for (int z = 0; z < kZValues; ++z)
      if (kEnvelopeRows[1][z][0].steps[r] != 0) t[r] |= static_cast<std::uint16_t>(1u << z);
  return t;
}();
constexpr bool slow_rates_step_by_z() {
  for (int r = 0; r < kSlowRates; ++r)
    for (int z = 0; z < kZValues; ++z)
      for (int l = 0; l < 4; ++l) {
        const int step = (kStepZ[r] >> z) & 1;
        if (kEnvelopeRows[0][z][l].steps[r] != 0 || kEnvelopeRows[1][z][l].steps[r] != step) {
          return false;
        }
      }
  return true;
}
static_assert(slow_rates_step_by_z());

// The global envelope clock: the parity E, the counter C and the Z and L
// latched from it. A sample uses row(); after it, advance() latches Z and L
// and counts C when E = 1, then flips E.
// Uncertain (OPL2 chip notes, section 4 "Global envelope clock"): this is
// the OPL3 die's clock; on which sample each step of the YM3812 falls is not
// established, only the average rates.
struct EnvelopeClock {
  unsigned parity = 0;
  unsigned z = 0;
  unsigned l = 0;
  std::uint32_t counter = 0;

  const EnvelopeRow& row() const { return kEnvelopeRows[parity][z][l]; }
  // The rates at which a level moves in this sample.
  std::uint64_t stepping_rates() const { return kSteppingRates[parity][z][l]; }
  void advance() {
    if (parity != 0) {
      z = static_cast<unsigned>(latch_z(counter));
      l = static_cast<unsigned>(latch_l(counter));
      ++counter;
    }
    parity ^= 1;
  }
  // The rates at which a level moves in any of the next `count` samples.
  // The two samples of a latch (E = 0, then 1) go at once.
  std::uint64_t stepping_rates_over(std::size_t count) const;
};

// The rates whose level moves in either sample of a latch, by Z and L.
inline constexpr auto kSteppingRatesOfLatch = [] {
  std::array<std::array<std::uint64_t, 4>, kZValues> t{};
  for (int z = 0; z < kZValues; ++z)
    for (int l = 0; l < 4; ++l) t[z][l] = kSteppingRates[0][z][l] | kSteppingRates[1][z][l];
  return t;
}();

inline std::uint64_t EnvelopeClock::stepping_rates_over(std::size_t count) const {
  EnvelopeClock ahead = *this;
  std::uint64_t stepping = 0;
  if (count > 0 && ahead.parity != 0) {
    stepping = ahead.stepping_rates();
    ahead.advance();
    --count;
  }
  for (; count >= 2; count -= 2) {
    stepping |= kSteppingRatesOfLatch[ahead.z][ahead.l];
    ahead.z = static_cast<unsigned>(latch_z(ahead.counter));
    ahead.l = static_cast<unsigned>(latch_l(ahead.counter));
    ++ahead.counter;
  }
  if (count != 0) stepping |= ahead.stepping_rates();
  return stepping;
}

// An attack step: LEVEL + ((~LEVEL) >> (4 - s)), which moves toward 0 by
// ceil((LEVEL + 1) / 2^(4-s)) and reaches 0 exactly.
constexpr std::int32_t attack_step(std::int32_t level, int s) {
  return s == 0 ? level : level + ((~level) >> (4 - s));
}

// Sustain point compared with LEVEL >> 4: SL, except that SL 15 is 31
// (496 EU = 93 dB).
constexpr int sustain_point(int sl) {
  return sl == 15 ? 31 : sl;
}

// --- attenuation from TL and KSL --------------------------------------------

// KT, the key scale ROM over the top 4 F-number bits, in TL units (0.75 dB).
inline constexpr std::array<int, 16> kKeyScaleRom = {0,  32, 40, 45, 48, 51, 53, 55,
                                                     56, 58, 59, 60, 61, 62, 63, 64};

// k = max(0, KT[F >> 6] - 8 * (8 - BLOCK)): the 6 dB/oct attenuation in TL
// units; each block below 8 takes 8 TL units (6 dB) off.
constexpr int key_scale_attenuation(int fnum, int blk) {
  return std::max(0, kKeyScaleRom[fnum >> 6] - 8 * (8 - blk));
}

// KSLatt in EU for a KSL field value. The field order is 0, 3, 1.5, 6 dB/oct:
// k TL units are 4k EU at 6 dB/oct, so 3 dB/oct is 2k and 1.5 dB/oct is k.
constexpr int key_scale_level_eu(int ksl_field, int fnum, int blk) {
  const int k = key_scale_attenuation(fnum, blk);
  constexpr int kEuPerK[4] = {0, 2, 1, 4};
  return kEuPerK[ksl_field] * k;
}

// TL in EU: 0.75 dB = 4 x 0.1875 dB.
constexpr int total_level_eu(int tl) {
  return 4 * tl;
}

}  // namespace opl
