// The HSC-Tracker instrument record: 12 bytes, each the value of one chip
// register of the channel it is loaded into (op: the channel's modulator
// operator offset, op + 3 its carrier's; c: the channel).
//
//   byte  register        bits
//   0     20h + op + 3    x-------  carrier: tremolo
//                         -x------  vibrato
//                         --x-----  sustain (hold at the sustain level while keyed)
//                         ---x----  key scaling rate
//                         ----xxxx  frequency multiplier
//   1     20h + op        the same for the modulator
//   2     40h + op + 3    xx------  carrier: key scale level, in the tracker's bit order
//                                   (see ChipLevel)
//                         --xxxxxx  total level
//   3     40h + op        the same for the modulator
//   4     60h + op + 3    xxxx----  carrier: attack rate
//                         ----xxxx  decay rate
//   5     60h + op        the same for the modulator
//   6     80h + op + 3    xxxx----  carrier: sustain level
//                         ----xxxx  release rate
//   7     80h + op        the same for the modulator
//   8     C0h + c         xxxx----  unused by the chip: 0 in every record a tracker saves
//                         ----xxx-  feedback
//                         -------x  connection: 1 = additive, 0 = FM
//   9     E0h + op + 3    ------xx  carrier: waveform (the chip's other bits unused: 0)
//   10    E0h + op        the same for the modulator
//   11    (none)          xxxx----  fine tune, added to the F-number of every note
//                         ----xxxx  unused
#pragma once

#include <cstddef>
#include <cstdint>

namespace hsc {

inline constexpr std::size_t kInstrumentBytes = 12;

// Byte offsets in a record. A carrier's byte is followed by its modulator's,
// so kCarrierX + 1 is the modulator's byte of the same register.
enum InstrumentByte : std::size_t {
  kCarrierFlags = 0,  // 20h
  kModulatorFlags = 1,
  kCarrierLevel = 2,  // 40h
  kModulatorLevel = 3,
  kCarrierAttackDecay = 4,  // 60h
  kModulatorAttackDecay = 5,
  kCarrierSustainRelease = 6,  // 80h
  kModulatorSustainRelease = 7,
  kConnection = 8,       // C0h
  kCarrierWaveform = 9,  // E0h
  kModulatorWaveform = 10,
  kFineTune = 11,
};

// The highest values a record a tracker could save holds in its C0h and E0h
// bytes: the bits the chip has for those registers.
inline constexpr std::uint8_t kMaxConnectionByte = 0x0F;
inline constexpr std::uint8_t kMaxWaveformByte = 0x03;

inline constexpr std::uint8_t kKeyScaleLevelBits = 0xC0;
inline constexpr std::uint8_t kTotalLevelBits = 0x3F;

// The tracker stores the key-scale-level bits of bytes 2 and 3 in its own
// order: when bit 6 is set, bit 7 is the inverse of the chip's. ChipLevel
// turns a stored byte into the 40h value for the chip; the same exchange
// undone, StoredLevel turns a 40h value into the byte to store.
constexpr std::uint8_t ChipLevel(std::uint8_t stored) {
  return static_cast<std::uint8_t>(stored ^ ((stored & 0x40) << 1));
}
constexpr std::uint8_t StoredLevel(std::uint8_t chip) {
  return ChipLevel(chip);  // the exchange is its own inverse: bit 6 is not moved
}

// The fine tune of a record's byte 11, 0-15; and the byte that stores one.
constexpr unsigned FineTune(std::uint8_t byte) {
  return byte >> 4;
}
constexpr std::uint8_t FineTuneByte(unsigned fine_tune) {
  return static_cast<std::uint8_t>(fine_tune << 4);
}

}  // namespace hsc
