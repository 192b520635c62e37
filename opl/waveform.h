// Operator output: the four waveforms over the log-sine ROM, the
// exponential ROM that turns attenuation into amplitude, and the sign.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "opl/rom_tables.h"

namespace opl {

// 0-3 on both chips; 4-7 on the OPL3 in its own mode.
enum class Waveform : std::uint8_t {
  kSine,
  kHalfSine,
  kAbsSine,
  kQuarterSine,
  kAlternatingSine,
  kCamelSine,
  kSquare,
  kDerivedSquare,
};

inline constexpr int kWaveforms = 8;
inline constexpr int kOpl2Waveforms = 4;  // what the YM3812 has
inline constexpr int kPhases = 1024;

// Log-sine value standing for "silent": 4096 log units shift any mantissa to 0.
inline constexpr std::int16_t kSilentLog = 4096;

// A wave entry is the log-sine value S (0-4096), or ~S in the negative half:
// its sign is the output's, and S comes back as entry ^ (entry >> 15).
using WaveEntry = std::int16_t;
constexpr WaveEntry negative_entry(int log_value) {
  return static_cast<WaveEntry>(~log_value);
}

// Largest attenuation the exponential stage sees: 8191 log units (A >> 8 = 31).
inline constexpr int kMaxLog = 8191;

// The entry of waveform `ws` at 10-bit phase p.
constexpr WaveEntry wave_entry(Waveform ws, int p) {
  const bool second_quarter = (p & 256) != 0;  // mirrored quarter
  const bool second_half = (p & 512) != 0;
  const int q = second_quarter ? 255 - (p & 255) : (p & 255);
  switch (ws) {
    case Waveform::kSine:
      return second_half ? negative_entry(kLogSine[q]) : static_cast<WaveEntry>(kLogSine[q]);
    case Waveform::kHalfSine:
      return second_half ? kSilentLog : static_cast<WaveEntry>(kLogSine[q]);
    case Waveform::kAbsSine:
      return static_cast<WaveEntry>(kLogSine[q]);
    case Waveform::kQuarterSine:
      // Not mirrored: the rising quarter, twice per cycle.
      return second_quarter ? kSilentLog : static_cast<WaveEntry>(kLogSine[p & 255]);
    case Waveform::kAlternatingSine:
    case Waveform::kCamelSine: {
      // The log-sine ROM at double rate: a hump every 256 phase units in
      // the first half, silence in the second.
      const int r = p & 255;
      const int d = (r & 128) != 0 ? 2 * (255 - r) : 2 * r;
      if (second_half) return kSilentLog;
      const auto s = static_cast<WaveEntry>(kLogSine[d]);
      return ws == Waveform::kAlternatingSine && second_quarter ? negative_entry(s) : s;
    }
    case Waveform::kSquare:
      return second_half ? negative_entry(0) : WaveEntry{0};
    case Waveform::kDerivedSquare:
      // 8 log units a phase unit: the amplitude halves every 32 phase units.
      return second_half ? negative_entry(8 * (1023 - p)) : static_cast<WaveEntry>(8 * p);
  }
  return kSilentLog;
}

using WaveTable = std::array<WaveEntry, kPhases>;
inline constexpr auto kWaveTables = [] {
  std::array<WaveTable, kWaveforms> t{};
  for (int w = 0; w < kWaveforms; ++w)
    for (int p = 0; p < kPhases; ++p) t[w][p] = wave_entry(static_cast<Waveform>(w), p);
  return t;
}();

// The exponential stage by the low 8 bits of A: (1024 + EX[255 - i]) * 2,
// the mantissa 2048..4084 that A >> 8 then shifts right.
inline constexpr auto kExpMantissa = [] {
  std::array<std::int32_t, kRomSize> t{};
  for (int i = 0; i < kRomSize; ++i) t[i] = (1024 + kExp[255 - i]) * 2;
  return t;
}();

// Output of a wave entry at an attenuation of att_eu envelope units (8 log
// units each). The negative half is the one's complement (~MAG = -MAG - 1),
// so the range is -4085..+4084 and a silent negative half gives -1.
// Uncertain (OPL2 chip notes, section 5 "From phase and attenuation to
// output"): the dies of the OPL3 and OPLL show it; the YM3812 is taken to
// be the same.
constexpr std::int32_t wave_output(WaveEntry entry, std::int32_t att_eu) {
  const std::int32_t negative = entry >> 15;  // 0 or -1
  const std::int32_t a = std::min<std::int32_t>(kMaxLog, (entry ^ negative) + 8 * att_eu);
  const std::int32_t mag = kExpMantissa[a & 255] >> (a >> 8);
  return mag ^ negative;
}

// The most attenuation an operator can have, in EU: level 511, TL 63
// (252), KSL at 6 dB/oct at the top of block 7 (224) and the deep tremolo
// (26).
inline constexpr int kMaxAttenuationEu = 511 + 252 + 224 + 26;

// The same stage in one lookup: the magnitude by A = S + 8 x ATT log units,
// for every A an operator can reach (S at most 4096, the silent value), so
// no clamp is needed; from A = 3072 on every magnitude is 0 (4084 >> 12).
// 12,201 x 2 bytes.
inline constexpr int kMagnitudeLimit = 3072;
inline constexpr int kMagnitudeEntries = kSilentLog + 8 * kMaxAttenuationEu + 1;
inline constexpr auto kMagnitude = [] {
  std::array<std::int16_t, kMagnitudeEntries> t{};
  for (int a = 0; a < kMagnitudeLimit; ++a) {
    t[a] = static_cast<std::int16_t>(kExpMantissa[a & 255] >> (a >> 8));
  }
  return t;
}();

// wave_output with the attenuation already in log units (8 x att_eu), for
// att_eu up to kMaxAttenuationEu. (The index is formed at the width of an
// address, which saves a widening where the loops use it.)
constexpr std::int32_t wave_output_log(WaveEntry entry, std::uint32_t att_log) {
  const std::int64_t e = entry;
  const std::int64_t negative = e >> 63;  // 0 or -1
  return kMagnitude[static_cast<std::size_t>((e ^ negative) + att_log)] ^
         static_cast<std::int32_t>(negative);
}

// Output of waveform `ws` at phase p (taken mod 1024) and attenuation att_eu.
constexpr std::int32_t operator_output(Waveform ws, int p, std::int32_t att_eu) {
  return wave_output(kWaveTables[static_cast<int>(ws)][p & 1023], att_eu);
}

}  // namespace opl
