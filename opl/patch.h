// Helpers for programming the chip by field rather than by register byte,
// for callers that set up voices (tools, tests, benchmarks).
#pragma once

#include <cstdint>

#include "opl/chip.h"
#include "opl/registers.h"

namespace opl {

// One operator's five registers, by field.
struct OperatorPatch {
  bool am = false;
  bool vib = false;
  bool sustained = false;
  bool ksr = false;
  int mult = 1;
  int ksl = 0;
  int tl = 0;
  int ar = 15;
  int dr = 0;
  int sl = 0;
  int rr = 0;
  int ws = 0;  // written only while WSE is set, as on the chip
};

inline void write_operator(Chip& chip, int slot, const OperatorPatch& p) {
  const auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
  chip.write(operator_register(kRegAmVibEgKsrMult, slot),
             byte((p.am ? 0x80 : 0) | (p.vib ? 0x40 : 0) | (p.sustained ? 0x20 : 0) |
                  (p.ksr ? 0x10 : 0) | (p.mult & 0x0F)));
  chip.write(operator_register(kRegKslTl, slot), byte(((p.ksl & 3) << 6) | (p.tl & 0x3F)));
  chip.write(operator_register(kRegArDr, slot), byte(((p.ar & 15) << 4) | (p.dr & 15)));
  chip.write(operator_register(kRegSlRr, slot), byte(((p.sl & 15) << 4) | (p.rr & 15)));
  chip.write(operator_register(kRegWaveform, slot), byte(p.ws & 3));
}

// F-number, block and key of a channel (A0h and B0h).
inline void write_note(Chip& chip, int channel, int fnum, int blk, bool key) {
  chip.write(channel_register(kRegFnumLow, channel), static_cast<std::uint8_t>(fnum & 0xFF));
  chip.write(channel_register(kRegKeyBlockFnumHigh, channel),
             static_cast<std::uint8_t>((key ? 0x20 : 0) | ((blk & 7) << 2) | ((fnum >> 8) & 3)));
}

// Feedback and connection of a channel (C0h).
inline void write_connection(Chip& chip, int channel, int fb, bool additive_mode) {
  chip.write(channel_register(kRegFeedbackConnection, channel),
             static_cast<std::uint8_t>(((fb & 7) << 1) | (additive_mode ? 1 : 0)));
}

}  // namespace opl
