// Register map of the chip and the decoding of addresses and fields.
//
// No register can be read back; writes to addresses not listed are ignored.
//
//   addr     bits      field
//   01h      --x-----  WSE: while 1, writes to E0h-F5h are accepted
//            xx-xxxxx  test bits (no effect here)
//   02h      xxxxxxxx  timer 1 preset (4-sample ticks, 80.46 us)
//   03h      xxxxxxxx  timer 2 preset (16-sample ticks, 321.8 us)
//   04h      x-------  RST: clear the timer flags; the write's other bits are ignored
//            -x------  MASK T1
//            --x-----  MASK T2
//            ------x-  ST2: 1 = load preset and run timer 2, 0 = stop
//            -------x  ST1: the same for timer 1
//   08h      x-------  CSM: composite sine speech mode
//            -x------  NTS: F-number bit used for key scaling (0 = bit 9, 1 = bit 8)
//   20h-35h  x-------  AM: tremolo on this operator
//            -x------  VIB: vibrato on this operator
//            --x-----  EG-TYP: 1 = hold at the sustain level while keyed
//            ---x----  KSR: strong key scaling of envelope rates
//            ----xxxx  MULT: frequency multiplier index
//   40h-55h  xx------  KSL: key scale level (0, 3, 1.5, 6 dB/oct for 0..3)
//            --xxxxxx  TL: total level, 0.75 dB steps
//   60h-75h  xxxx----  AR: attack rate
//            ----xxxx  DR: decay rate
//   80h-95h  xxxx----  SL: sustain level (15 = 93 dB)
//            ----xxxx  RR: release rate
//   A0h-A8h  xxxxxxxx  F-number bits 7-0 of channels 0-8
//   B0h-B8h  --x-----  KEY-ON
//            ---xxx--  BLOCK
//            ------xx  F-number bits 9-8
//   BDh      x-------  AM depth (1 = 4.8 dB, 0 = 1 dB)
//            -x------  VIB depth (1 = 14 cent, 0 = 7 cent)
//            --x-----  rhythm mode
//            ---xxxxx  rhythm keys BD, SD, TOM, TC, HH (bits 4..0)
//   C0h-C8h  ----xxx-  FB: modulator feedback
//            -------x  CON: 0 = FM, 1 = additive
//   E0h-F5h  ------xx  WS: waveform
//
// Per-operator groups (20h, 40h, 60h, 80h, E0h) take an operator offset in
// their low 5 bits: 00h-05h, 08h-0Dh and 10h-15h are slots 0-17, the other
// offsets address nothing. Per-channel groups (A0h, B0h, C0h) take the
// channel 0-8 in their low 4 bits; 9-15 address nothing (BDh is its own
// register).
//
// The OPL3 (YMF262) adds a second bank, written as 9-bit register numbers
// 100h-1FFh: the operator and channel groups of slots 18-35 and channels
// 9-17 at the same offsets, and
//   104h     --xxxxxx  CONNECTION SEL: channel pairs 0+3, 1+4, 2+5, 9+12,
//                      10+13, 11+14 (bits 0..5) as four-operator voices
//   105h     -------x  NEW: 1 = OPL3 mode, 0 = YM3812-compatible
// and in its first bank C0h-C8h bits 7-4 select the sides D, C, B, A and
// E0h-F5h bits 2-0 the waveform (0-7). 101h, 102h, 103h, 108h and 1BDh do
// nothing.
#pragma once

#include <cstdint>

namespace opl {

inline constexpr int kChannels = 9;
inline constexpr int kSlots = 18;
// The OPL3's two banks.
inline constexpr int kOpl3Channels = 2 * kChannels;
inline constexpr int kOpl3Slots = 2 * kSlots;
inline constexpr int kFourOpPairs = 6;

// --- address decoding -------------------------------------------------------

enum class RegisterGroup : std::uint8_t {
  kNone,
  kTest,                // 01h
  kTimer1,              // 02h
  kTimer2,              // 03h
  kTimerControl,        // 04h
  kCsmNoteSelect,       // 08h
  kAmVibEgKsrMult,      // 20h-35h
  kKslTl,               // 40h-55h
  kArDr,                // 60h-75h
  kSlRr,                // 80h-95h
  kFnumLow,             // A0h-A8h
  kKeyBlockFnumHigh,    // B0h-B8h
  kRhythm,              // BDh
  kFeedbackConnection,  // C0h-C8h
  kWaveform,            // E0h-F5h
};

// Slot number of an operator offset (offset - 2 * (offset >> 3)), or -1 for
// the offsets that address nothing (06h, 07h, 0Eh, 0Fh, 16h-1Fh).
constexpr int slot_of_offset(int offset) {
  if (offset > 0x15 || (offset & 7) > 5) return -1;
  return offset - 2 * (offset >> 3);
}

// Operator offset of a slot: the inverse of slot_of_offset.
constexpr int offset_of_slot(int slot) {
  return slot + 2 * (slot / 6);
}

// Slot of operator 1 (modulator, op = 0) or operator 2 (carrier, op = 1) of a
// channel: channels go in threes, six slots to a three, and the carrier is
// three slots after its modulator.
constexpr int slot_of_channel(int channel, int op) {
  return (channel / 3) * 6 + channel % 3 + 3 * op;
}

constexpr int channel_of_slot(int slot) {
  return (slot / 6) * 3 + slot % 3;
}

// 0 for a channel's operator 1 (modulator), 1 for its operator 2 (carrier).
constexpr int operator_of_slot(int slot) {
  return (slot % 6) / 3;
}

struct DecodedAddress {
  RegisterGroup group = RegisterGroup::kNone;
  int index = -1;  // slot for operator groups, channel for channel groups
};

inline constexpr std::uint8_t kRhythmRegister = 0xBD;

constexpr DecodedAddress decode_address(std::uint8_t reg) {
  const int low5 = reg & 0x1F;
  const int low4 = reg & 0x0F;
  const auto op = [&](RegisterGroup g) {
    const int slot = slot_of_offset(low5);
    return slot < 0 ? DecodedAddress{} : DecodedAddress{g, slot};
  };
  const auto ch = [&](RegisterGroup g) {
    return low4 < kChannels ? DecodedAddress{g, low4} : DecodedAddress{};
  };
  switch (reg & 0xE0) {
    case 0x00:
      switch (reg) {
        case 0x01:
          return {RegisterGroup::kTest, 0};
        case 0x02:
          return {RegisterGroup::kTimer1, 0};
        case 0x03:
          return {RegisterGroup::kTimer2, 0};
        case 0x04:
          return {RegisterGroup::kTimerControl, 0};
        case 0x08:
          return {RegisterGroup::kCsmNoteSelect, 0};
        default:
          return {};
      }
    case 0x20:
      return op(RegisterGroup::kAmVibEgKsrMult);
    case 0x40:
      return op(RegisterGroup::kKslTl);
    case 0x60:
      return op(RegisterGroup::kArDr);
    case 0x80:
      return op(RegisterGroup::kSlRr);
    case 0xA0:
      if (reg == kRhythmRegister) return {RegisterGroup::kRhythm, 0};
      return (reg & 0x10) ? ch(RegisterGroup::kKeyBlockFnumHigh) : ch(RegisterGroup::kFnumLow);
    case 0xC0:
      return (reg & 0x10) ? DecodedAddress{} : ch(RegisterGroup::kFeedbackConnection);
    case 0xE0:
      return op(RegisterGroup::kWaveform);
    default:
      return {};
  }
}

// The bank of a 9-bit register number (0 or 1) and its number in the bank.
constexpr int bank_of(std::uint16_t reg) {
  return (reg >> 8) & 1;
}
constexpr std::uint8_t in_bank(std::uint16_t reg) {
  return static_cast<std::uint8_t>(reg & 0xFF);
}
inline constexpr std::uint16_t kBank1 = 0x100;

// Addresses of the groups, for callers that program the chip.
inline constexpr std::uint8_t kRegTest = 0x01;
inline constexpr std::uint8_t kRegTimer1 = 0x02;
inline constexpr std::uint8_t kRegTimer2 = 0x03;
inline constexpr std::uint8_t kRegTimerControl = 0x04;
inline constexpr std::uint8_t kRegCsmNoteSelect = 0x08;
inline constexpr std::uint8_t kRegAmVibEgKsrMult = 0x20;
inline constexpr std::uint8_t kRegKslTl = 0x40;
inline constexpr std::uint8_t kRegArDr = 0x60;
inline constexpr std::uint8_t kRegSlRr = 0x80;
inline constexpr std::uint8_t kRegFnumLow = 0xA0;
inline constexpr std::uint8_t kRegKeyBlockFnumHigh = 0xB0;
inline constexpr std::uint8_t kRegRhythm = kRhythmRegister;
inline constexpr std::uint8_t kRegFeedbackConnection = 0xC0;
inline constexpr std::uint8_t kRegWaveform = 0xE0;
inline constexpr std::uint16_t kRegConnectionSelect = 0x104;
inline constexpr std::uint16_t kRegOpl3Mode = 0x105;

// Address of a per-operator register of a slot.
constexpr std::uint8_t operator_register(std::uint8_t group, int slot) {
  return static_cast<std::uint8_t>(group + offset_of_slot(slot));
}

// Address of a per-channel register of a channel.
constexpr std::uint8_t channel_register(std::uint8_t group, int channel) {
  return static_cast<std::uint8_t>(group + channel);
}

// --- field accessors ---------------------------------------------------------

constexpr int bits(std::uint8_t v, int low, int count) {
  return (v >> low) & ((1 << count) - 1);
}

// 01h
constexpr bool waveform_select_enable(std::uint8_t r01) {
  return bits(r01, 5, 1) != 0;
}
// 04h
constexpr bool timer_reset(std::uint8_t r04) {
  return bits(r04, 7, 1) != 0;
}
constexpr bool timer1_masked(std::uint8_t r04) {
  return bits(r04, 6, 1) != 0;
}
constexpr bool timer2_masked(std::uint8_t r04) {
  return bits(r04, 5, 1) != 0;
}
constexpr bool timer2_start(std::uint8_t r04) {
  return bits(r04, 1, 1) != 0;
}
constexpr bool timer1_start(std::uint8_t r04) {
  return bits(r04, 0, 1) != 0;
}
// 08h
constexpr bool csm_mode(std::uint8_t r08) {
  return bits(r08, 7, 1) != 0;
}
inline constexpr std::uint8_t kNoteSelectBit = 0x40;
constexpr bool note_select(std::uint8_t r08) {
  return bits(r08, 6, 1) != 0;
}
// 20h-35h
constexpr bool tremolo_on(std::uint8_t r20) {
  return bits(r20, 7, 1) != 0;
}
constexpr bool vibrato_on(std::uint8_t r20) {
  return bits(r20, 6, 1) != 0;
}
constexpr bool sustained(std::uint8_t r20) {
  return bits(r20, 5, 1) != 0;
}
constexpr bool key_scale_rate(std::uint8_t r20) {
  return bits(r20, 4, 1) != 0;
}
constexpr int multiplier(std::uint8_t r20) {
  return bits(r20, 0, 4);
}
// 40h-55h
constexpr int key_scale_level(std::uint8_t r40) {
  return bits(r40, 6, 2);
}
constexpr int total_level(std::uint8_t r40) {
  return bits(r40, 0, 6);
}
// 60h-75h
constexpr int attack_rate(std::uint8_t r60) {
  return bits(r60, 4, 4);
}
constexpr int decay_rate(std::uint8_t r60) {
  return bits(r60, 0, 4);
}
// 80h-95h
constexpr int sustain_level(std::uint8_t r80) {
  return bits(r80, 4, 4);
}
constexpr int release_rate(std::uint8_t r80) {
  return bits(r80, 0, 4);
}
// A0h-A8h with B0h-B8h
constexpr int fnumber(std::uint8_t ra0, std::uint8_t rb0) {
  return ra0 | (bits(rb0, 0, 2) << 8);
}
// B0h with its F-number bits 9-8 replaced by those of `from`.
constexpr std::uint8_t with_fnumber_high(std::uint8_t rb0, std::uint8_t from) {
  return static_cast<std::uint8_t>((rb0 & ~0x03) | (from & 0x03));
}
constexpr bool key_on(std::uint8_t rb0) {
  return bits(rb0, 5, 1) != 0;
}
constexpr int block(std::uint8_t rb0) {
  return bits(rb0, 2, 3);
}
// BDh
constexpr bool tremolo_deep(std::uint8_t rbd) {
  return bits(rbd, 7, 1) != 0;
}
constexpr bool vibrato_deep(std::uint8_t rbd) {
  return bits(rbd, 6, 1) != 0;
}
constexpr bool rhythm_mode(std::uint8_t rbd) {
  return bits(rbd, 5, 1) != 0;
}
constexpr int rhythm_keys(std::uint8_t rbd) {
  return bits(rbd, 0, 5);
}
// C0h-C8h
constexpr int feedback(std::uint8_t rc0) {
  return bits(rc0, 1, 3);
}
constexpr bool additive(std::uint8_t rc0) {
  return bits(rc0, 0, 1) != 0;
}
// C0h-C8h, OPL3 mode: sides A-D by bits 4-7
constexpr bool side_on(std::uint8_t rc0, int side) {
  return bits(rc0, 4 + side, 1) != 0;
}
// E0h-F5h: WS, bits 1-0 (YM3812 and OPL3 compatible mode) or 2-0 (OPL3 mode)
constexpr int waveform(std::uint8_t re0) {
  return bits(re0, 0, 2);
}
constexpr int opl3_waveform(std::uint8_t re0) {
  return bits(re0, 0, 3);
}
// 105h
constexpr bool opl3_new(std::uint8_t r105) {
  return bits(r105, 0, 1) != 0;
}
// 104h: the pair whose first channel is `first` (0-2 or 9-11), -1 for none.
constexpr int pair_of_first_channel(int first) {
  if (first >= 0 && first < 3) return first;
  if (first >= 9 && first < 12) return first - 6;
  return -1;
}
constexpr int first_channel_of_pair(int pair) {
  return pair < 3 ? pair : pair + 6;
}

// Rhythm key bits of BDh.
inline constexpr int kRhythmBassDrum = 0x10;
inline constexpr int kRhythmSnare = 0x08;
inline constexpr int kRhythmTom = 0x04;
inline constexpr int kRhythmCymbal = 0x02;
inline constexpr int kRhythmHiHat = 0x01;

}  // namespace opl
