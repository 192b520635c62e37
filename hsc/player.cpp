#include "hsc/player.h"

#include "hsc/instrument.h"

namespace hsc {
namespace {

// Operator offset of each channel's modulator; its carrier is 3 further on.
constexpr std::array<std::uint8_t, kChannels> kModulatorOffset = {0, 1, 2, 8, 9, 10, 16, 17, 18};
constexpr std::uint8_t kCarrier = 3;

// Every valid operator offset, modulators and carriers (00h-05h, 08h-0Dh, 10h-15h).
constexpr std::array<std::uint8_t, 18> kOperatorOffsets = {0,  1,  2,  3,  4,  5,  8,  9,  10,
                                                           11, 12, 13, 16, 17, 18, 19, 20, 21};

// F-numbers of the semitones C to B at any block.
constexpr std::array<std::uint16_t, 12> kSemitoneFnumber = {363, 385, 408, 432, 458, 485,
                                                            514, 544, 577, 611, 647, 686};

// Register groups.
constexpr std::uint8_t kTestWse = 0x01;
constexpr std::uint8_t kTimer1 = 0x02;
constexpr std::uint8_t kTimer2 = 0x03;
constexpr std::uint8_t kTimerControl = 0x04;
constexpr std::uint8_t kCsmNoteSelect = 0x08;
constexpr std::uint8_t kMultiplier = 0x20;
constexpr std::uint8_t kLevel = 0x40;
constexpr std::uint8_t kAttackDecay = 0x60;
constexpr std::uint8_t kSustainRelease = 0x80;
constexpr std::uint8_t kFnumberLow = 0xA0;
constexpr std::uint8_t kKeyBlock = 0xB0;
constexpr std::uint8_t kRhythm = 0xBD;
constexpr std::uint8_t kFeedback = 0xC0;
constexpr std::uint8_t kWaveform = 0xE0;

constexpr std::uint8_t kKeyOn = 0x20;            // B0h bit 5
constexpr std::uint8_t kFnumberHighBits = 0x03;  // B0h bits 0-1
constexpr std::uint8_t kRhythmEnable = 0x20;     // BDh bit 5
constexpr std::uint8_t kRhythmKeys = 0x1F;       // BDh bits 0-4
constexpr std::uint8_t kWaveformSelect = 0x20;
constexpr std::uint8_t kFastestRelease = 0x0F;  // sustain level 0, release rate 15

constexpr std::uint8_t Reg(std::uint8_t group, std::size_t offset) {
  return static_cast<std::uint8_t>(group + offset);
}

constexpr bool IsAdditive(const std::uint8_t* instrument) {
  return (instrument[kConnection] & 1) != 0;
}

// Drum mode: the rhythm key of channels 6, 7 and 8 in BDh.
constexpr std::uint8_t DrumKey(std::size_t c) {
  switch (c) {
    case 6:
      return 0x10;  // bass drum
    case 7:
      return 0x01;  // hi-hat
    case 8:
      return 0x02;  // cymbal
    default:
      return 0;
  }
}

// Following the order list from one position visits each position at most
// once before it must either find a pattern or come round again.
constexpr std::size_t kOrderSteps = 2 * kPositions + 2;

// Effects: high nibble of the effect byte.
enum class Effect : std::uint8_t {
  kGlobal = 0x0,
  kSlideUp = 0x1,
  kSlideDown = 0x2,
  kPercussionInstrument = 0x5,
  kSetFeedback = 0x6,
  kCarrierVolume = 0xA,
  kModulatorVolume = 0xB,
  kInstrumentVolume = 0xC,
  kPositionJump = 0xD,
  kSpeed = 0xF,
};

// Global effects: low nibble when the high nibble is 0.
enum class Global : std::uint8_t {
  kPatternBreak = 0x1,
  kFadeIn = 0x3,
  kDrumModeOn = 0x5,
  kDrumModeOff = 0x6,
};

constexpr unsigned kFadeInStart = 31;
constexpr unsigned kStartSpeed = 2;
constexpr unsigned kHighestOctave = 7;

// Writes 40h + op: total level `level` under the key scale level of the
// instrument's level byte `stored`.
void WriteLevel(OplWriter& opl, std::size_t op, std::uint8_t stored, unsigned level) {
  opl.write(Reg(kLevel, op),
            static_cast<std::uint8_t>((ChipLevel(stored) & kKeyScaleLevelBits) | level));
}

}  // namespace

bool Player::Load(std::span<const std::uint8_t> data) {
  Unload();
  if (!CheckLayout(data).empty()) return false;
  data_ = data.data();
  pattern_count_ = WholePatterns(data.size());
  EnterPosition(0);
  songs_ended_ = 0;
  return true;
}

void Player::Unload() {
  *this = Player{};
}

const std::uint8_t* Player::Instrument(std::size_t number) const {
  return data_ + number * kInstrumentBytes;
}

void Player::Silence(OplWriter& opl) {
  for (const std::uint8_t op : kOperatorOffsets)
    opl.write(Reg(kSustainRelease, op), kFastestRelease);
  for (std::size_t c = 0; c < kChannels; ++c) {
    channels_[c].key_block = static_cast<std::uint8_t>(channels_[c].key_block & ~kKeyOn);
    opl.write(Reg(kKeyBlock, c), channels_[c].key_block);
  }
  rhythm_ = static_cast<std::uint8_t>(rhythm_ & ~kRhythmKeys);
  opl.write(kRhythm, rhythm_);
}

void Player::Rewind(OplWriter& opl) {
  // The chip has no reset line on its ports, so it is reset by writes: first
  // silenced (release fastest, keys off), then every other register cleared.
  // The release rates stay at 15 until the instruments are loaded: a release
  // rate of 0 would hold whatever level a voice has reached.
  Silence(opl);
  // Waveform select on first (and kept on), or the E0h clears would be ignored.
  opl.write(kTestWse, kWaveformSelect);
  for (const std::uint8_t op : kOperatorOffsets) {
    opl.write(Reg(kMultiplier, op), 0);
    opl.write(Reg(kLevel, op), 0);
    opl.write(Reg(kAttackDecay, op), 0);
    opl.write(Reg(kWaveform, op), 0);
  }
  for (std::size_t c = 0; c < kChannels; ++c) {
    opl.write(Reg(kFnumberLow, c), 0);
    opl.write(Reg(kKeyBlock, c), 0);
    opl.write(Reg(kFeedback, c), 0);
  }
  opl.write(kTimer1, 0);
  opl.write(kTimer2, 0);
  opl.write(kTimerControl, 0);
  // 80h is bit 7 of 08h, which is composite-sine mode: without timer 1
  // running it does nothing, so the note-select bit (bit 6) stays 0 and key
  // scaling follows F-number bit 9. This is the value modules were made with.
  opl.write(kCsmNoteSelect, 0x80);
  opl.write(kRhythm, 0);

  channels_ = {};
  rhythm_ = 0;
  speed_ = kStartSpeed;
  row_delay_ = 1;  // the first tick plays row 0
  fade_counter_ = 0;
  drum_mode_ = false;
  songs_ended_ = 0;
  row_ends_pattern_ = false;
  if (!loaded()) return;
  for (std::size_t c = 0; c < kChannels; ++c) LoadInstrument(opl, c, static_cast<std::uint8_t>(c));
  EnterPosition(0);
}

void Player::LoadInstrument(OplWriter& opl, std::size_t c, std::uint8_t number) {
  const std::uint8_t* ins = Instrument(number);
  const std::uint8_t op = kModulatorOffset[c];
  channels_[c].instrument = number;
  // Keys the channel off on the chip; the remembered value stays, so a later
  // key-off or slide writes the last note's block and F-number again.
  opl.write(Reg(kKeyBlock, c), 0);
  opl.write(Reg(kFeedback, c), ins[kConnection]);
  opl.write(Reg(kMultiplier, op + kCarrier), ins[kCarrierFlags]);
  opl.write(Reg(kMultiplier, op), ins[kModulatorFlags]);
  opl.write(Reg(kAttackDecay, op + kCarrier), ins[kCarrierAttackDecay]);
  opl.write(Reg(kAttackDecay, op), ins[kModulatorAttackDecay]);
  opl.write(Reg(kSustainRelease, op + kCarrier), ins[kCarrierSustainRelease]);
  opl.write(Reg(kSustainRelease, op), ins[kModulatorSustainRelease]);
  opl.write(Reg(kWaveform, op + kCarrier), ins[kCarrierWaveform]);
  opl.write(Reg(kWaveform, op), ins[kModulatorWaveform]);
  const std::uint8_t carrier = ChipLevel(ins[kCarrierLevel]);
  opl.write(Reg(kLevel, op + kCarrier), carrier);
  opl.write(Reg(kLevel, op), ChipLevel(ins[kModulatorLevel]));
}

// A channel volume (fade-in): the carrier's total level always, the
// modulator's for an additive instrument; an FM modulator gets its
// instrument's own level back, undoing a modulator volume effect.
void Player::SetChannelVolume(OplWriter& opl, std::size_t c, std::uint8_t level) {
  const std::uint8_t* ins = Instrument(channels_[c].instrument);
  const std::uint8_t op = kModulatorOffset[c];
  WriteLevel(opl, op + kCarrier, ins[kCarrierLevel], level);
  if (IsAdditive(ins)) {
    WriteLevel(opl, op, ins[kModulatorLevel], level);
  } else {
    opl.write(Reg(kLevel, op), ChipLevel(ins[kModulatorLevel]));
  }
}

// The F-number is 16 bits: its whole high byte is ORed into the remembered
// B0h value, so a slide past 1023 carries into the block bits (and below 0
// into every bit), and the carry stays there until the next note.
void Player::WriteFrequency(OplWriter& opl, std::size_t c) {
  ChannelState& ch = channels_[c];
  ch.key_block = static_cast<std::uint8_t>((ch.key_block & ~kFnumberHighBits) | (ch.fnumber >> 8));
  opl.write(Reg(kFnumberLow, c), static_cast<std::uint8_t>(ch.fnumber & 0xFF));
  opl.write(Reg(kKeyBlock, c), ch.key_block);
}

void Player::PlayNote(OplWriter& opl, std::size_t c, unsigned octave, unsigned semitone) {
  ChannelState& ch = channels_[c];
  const unsigned fine_tune = FineTune(Instrument(ch.instrument)[kFineTune]);
  ch.fnumber = static_cast<std::uint16_t>(kSemitoneFnumber[semitone] + fine_tune + ch.slide_offset);
  const std::uint8_t drum = drum_mode_ ? DrumKey(c) : 0;
  ch.key_block = static_cast<std::uint8_t>((octave << 2) | (drum != 0 ? 0 : kKeyOn));
  opl.write(Reg(kKeyBlock, c), 0);
  WriteFrequency(opl, c);
  if (drum != 0) {
    rhythm_ = static_cast<std::uint8_t>(rhythm_ & ~drum);
    opl.write(kRhythm, rhythm_);
    rhythm_ = static_cast<std::uint8_t>(rhythm_ | drum | kRhythmEnable);
    opl.write(kRhythm, rhythm_);
  }
}

void Player::PlayCell(OplWriter& opl, std::size_t c, std::uint8_t note, std::uint8_t effect) {
  ChannelState& ch = channels_[c];
  if ((note & kInstrumentChange) != 0) {
    // Instrument change, the cell's only effect (the fade-in volume is not set
    // either); numbers past the 128 records change nothing.
    if (effect < kInstrumentCount) LoadInstrument(opl, c, effect);
    return;
  }
  if (note != 0) ch.slide_offset = 0;
  const unsigned x = effect & 0x0F;
  const std::uint8_t* ins = Instrument(ch.instrument);
  const std::uint8_t op = kModulatorOffset[c];
  switch (static_cast<Effect>(effect >> 4)) {
    case Effect::kGlobal:
      switch (static_cast<Global>(x)) {
        case Global::kPatternBreak:
          row_ends_pattern_ = true;
          break;
        case Global::kFadeIn:
          fade_counter_ = kFadeInStart;
          break;
        case Global::kDrumModeOn:
          drum_mode_ = true;
          break;
        case Global::kDrumModeOff:
          drum_mode_ = false;
          break;
      }
      break;
    case Effect::kSlideUp:
    case Effect::kSlideDown: {
      const int step = (effect >> 4) == static_cast<int>(Effect::kSlideUp) ? static_cast<int>(x)
                                                                           : -static_cast<int>(x);
      ch.fnumber = static_cast<std::uint16_t>(ch.fnumber + step);
      ch.slide_offset = static_cast<std::int16_t>(ch.slide_offset + step);
      if (note == 0) WriteFrequency(opl, c);
      break;
    }
    case Effect::kPercussionInstrument:
      break;
    case Effect::kSetFeedback:
      opl.write(Reg(kFeedback, c), static_cast<std::uint8_t>((ins[kConnection] & 1) + x * 2));
      break;
    case Effect::kCarrierVolume:
      WriteLevel(opl, op + kCarrier, ins[kCarrierLevel], x * 4);
      break;
    case Effect::kModulatorVolume:
      WriteLevel(opl, op, ins[kModulatorLevel], x * 4);
      break;
    case Effect::kInstrumentVolume:
      // Unlike a channel volume, an FM modulator is not written: a level
      // set by a modulator volume effect stays.
      WriteLevel(opl, op + kCarrier, ins[kCarrierLevel], x * 4);
      if (IsAdditive(ins)) WriteLevel(opl, op, ins[kModulatorLevel], x * 4);
      break;
    case Effect::kPositionJump:
      // Goes to position x + 1: that is how modules of this format have
      // always been played, so that is how their users know them. A later
      // Dx in the row wins; a 01 anywhere in the row changes nothing.
      row_ends_pattern_ = true;
      jump_position_ = x + 1;
      break;
    case Effect::kSpeed:
      speed_ = x + 1;
      row_delay_ = speed_;
      break;
  }
  if (fade_counter_ != 0) SetChannelVolume(opl, c, static_cast<std::uint8_t>(fade_counter_ * 2));
  if (note == 0) return;
  const unsigned n = note - 1u;
  const unsigned octave = n / 12;
  if (octave > kHighestOctave) {  // includes note 7Fh (n = 126): key off
    ch.key_block = static_cast<std::uint8_t>(ch.key_block & ~kKeyOn);
    opl.write(Reg(kKeyBlock, c), ch.key_block);
    return;
  }
  PlayNote(opl, c, octave, n % 12);
}

void Player::PlayRow(OplWriter& opl) {
  if (fade_counter_ != 0) --fade_counter_;
  const std::uint8_t* cells = data_ + kPatternsOffset + pattern_ * kPatternBytes + row_ * kRowBytes;
  row_ends_pattern_ = false;
  jump_position_ = kNoJump;
  for (std::size_t c = 0; c < kChannels; ++c) {
    PlayCell(opl, c, cells[c * kCellBytes], cells[c * kCellBytes + 1]);
  }
  if (row_ends_pattern_) {
    row_ends_pattern_ = false;
    EnterPosition(jump_position_ != kNoJump ? jump_position_ : position_ + 1);
  } else if (++row_ == kRowsPerPattern) {
    EnterPosition(position_ + 1);
  }
}

// Sets play to row 0 of the first pattern the order list reaches from
// `position`, following jumps and going back to position 0 at the song's end.
void Player::EnterPosition(std::size_t position) {
  const std::uint8_t* order = data_ + kOrderOffset;
  const std::uint32_t songs_ended_before = songs_ended_;
  row_ = 0;
  for (std::size_t step = 0; step < kOrderSteps; ++step) {
    if (position >= kPositions) {  // after position 49
      position = 0;
      ++songs_ended_;
    }
    const std::uint8_t entry = order[position];
    const std::size_t number = entry & kOrderNumber;
    if (number >= pattern_count_) {
      // An end mark: FFh, B2h up, 32h-7Fh, a pattern the module does not
      // hold, or a jump 80h + p with p not below the pattern count (which
      // does not jump). Play goes back to position 0.
      position = 0;
      ++songs_ended_;
    } else if ((entry & kOrderJump) != 0) {
      position = number;
    } else {
      position_ = position;
      pattern_ = number;
      stalled_ = false;
      return;
    }
  }
  songs_ended_ = songs_ended_before;
  stalled_ = true;
  position_ = 0;
  pattern_ = 0;
}

void Player::Tick(OplWriter& opl) {
  if (!loaded() || stalled_) return;
  if (--row_delay_ != 0) return;
  PlayRow(opl);
  row_delay_ = speed_;
}

}  // namespace hsc
