// The OPL3 (YMF262) in its OPL2-compatible mode, beside the YM3812: no
// waveform-select gate, no CSM, the noise register stepped 36 times a
// sample, status bits 4-0 of 00h, and the side latch timing of its left
// output. The sample values are the OPL3 notes' checkpoints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "opl/chip.h"
#include "opl/patch.h"

namespace {

using opl::ChipType;

std::vector<std::int16_t> run(opl::Chip& chip, std::size_t n) {
  std::vector<std::int16_t> out(n);
  chip.generate(out.data(), n);
  return out;
}

// One plain tone on channel c, all written before sample 0: a modulator that
// never attacks, as a half-sine (+0), and a carrier at full volume with
// waveform `ws`; F = 577, block 4, key on. From sample 1 the phase is
// (4616 n >> 9) & 1023. `audible` 0 swaps the roles in additive mode: the
// modulator sounds and the carrier is the silent half-sine.
void tone(opl::Chip& chip, int channel, std::uint8_t ws, int audible = 1) {
  const int m = opl::offset_of_slot(opl::slot_of_channel(channel, 0));
  const auto op = [&](int offset, bool sounding, std::uint8_t wave) {
    chip.write(static_cast<std::uint8_t>(0x20 + offset), 0x01);
    chip.write(static_cast<std::uint8_t>(0x40 + offset), sounding ? 0x00 : 0x3F);
    chip.write(static_cast<std::uint8_t>(0x60 + offset), sounding ? 0xF0 : 0x00);
    chip.write(static_cast<std::uint8_t>(0x80 + offset), 0x00);
    chip.write(static_cast<std::uint8_t>(0xE0 + offset), sounding ? wave : 0x01);
  };
  op(m, audible == 0, ws);
  op(m + 3, audible == 1, ws);
  chip.write(opl::channel_register(opl::kRegFeedbackConnection, channel),
             audible == 0 ? 0x31 : 0x30);
  chip.write(opl::channel_register(opl::kRegFnumLow, channel), 0x41);
  chip.write(opl::channel_register(opl::kRegKeyBlockFnumHigh, channel), 0x32);
}

const std::vector<std::int16_t> kToneAtOnce = {0, 238, 463, 686, 906, 1126};
const std::vector<std::int16_t> kToneOneLate = {0, 0, 238, 463, 686, 906};

// Side A takes its sum between slots 14 and 15: a carrier in slots 15-17
// (channels 6-8) reaches it a sample late; modulators of those channels
// (slots 12-14) in additive mode and every slot of channels 0-5 at once.
TEST(OplVariant, SideLatchTimingDelaysSlotsFifteenToSeventeen) {
  struct Case {
    const char* name;
    ChipType type;
    bool latch;
    int channel;
    int audible;
    const std::vector<std::int16_t>* expected;
  };
  const Case cases[] = {
      {"OPL3, channel 0", ChipType::kYmf262, true, 0, 1, &kToneAtOnce},
      {"OPL3, channel 5", ChipType::kYmf262, true, 5, 1, &kToneAtOnce},
      {"OPL3, channel 6", ChipType::kYmf262, true, 6, 1, &kToneOneLate},
      {"OPL3, channel 8", ChipType::kYmf262, true, 8, 1, &kToneOneLate},
      {"OPL3, channel 6's modulator", ChipType::kYmf262, true, 6, 0, &kToneAtOnce},
      {"OPL3 without the latch timing, channel 6", ChipType::kYmf262, false, 6, 1, &kToneAtOnce},
      {"YM3812, channel 6", ChipType::kYm3812, true, 6, 1, &kToneAtOnce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opl::Chip chip(c.type, {.side_latch_timing = c.latch});
    chip.write(opl::kRegTest, 0x20);  // the YM3812's half-sines need WSE
    tone(chip, c.channel, 0x00, c.audible);
    EXPECT_EQ(run(chip, c.expected->size()), *c.expected);
  }
}

// Q12 of the OPL2: the YM3812 takes E0h writes only while 01h bit 5 is set;
// the OPL3 takes every one, keeping bits 1-0 (05h is the half-sine there).
TEST(OplVariant, WaveformWritesWithoutTheEnableBit) {
  for (const ChipType type : {ChipType::kYm3812, ChipType::kYmf262}) {
    const bool opl3 = type == ChipType::kYmf262;
    SCOPED_TRACE(opl3 ? "OPL3" : "YM3812");
    opl::Chip chip(type);
    tone(chip, 0, 0x05);
    const std::vector<std::int16_t> out = run(chip, 114);
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 6), kToneAtOnce);
    // Phases 513-1023 over samples 57-113: silent as a half-sine, the
    // negative half of the sine on the YM3812.
    const auto [low, high] = std::minmax_element(out.begin() + 57, out.end());
    if (opl3) {
      EXPECT_EQ(*low, 0);
      EXPECT_EQ(*high, 0);
    } else {
      EXPECT_LT(*high, 0);
      EXPECT_EQ(*low, -4085);
    }
  }
}

// The SD reads the noise bit at slot 16. With 18 steps a sample it reads
// 000000110011 in samples 0-11; with 36 steps 000101010001, and in samples
// 1-15 001010100010001. Program: SD (offset 14h) at full volume, channel 7 at
// F-number 0 (HH's bit 8 is 0), rhythm on with the SD keyed: the snare
// sounds phase 0 (+12) for a 0 and phase 256 (+4084) for a 1, doubled. On
// the OPL3 the snare's slot is 16, so side A has it a sample late.
TEST(OplVariant, NoiseStepsAndTheSnaresSlot) {
  struct Case {
    const char* name;
    ChipType type;
    bool latch;
    std::string bits;  // of samples 0-15
    int late;          // samples the output is behind the snare
  };
  const Case cases[] = {
      {"YM3812, 18 steps", ChipType::kYm3812, true, "0000001100110000", 0},
      {"OPL3, 36 steps", ChipType::kYmf262, true, "0001010100010001", 1},
      {"OPL3 without the latch timing", ChipType::kYmf262, false, "0001010100010001", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opl::Chip chip(c.type, {.side_latch_timing = c.latch});
    chip.write(0x34, 0x01);
    chip.write(0x54, 0x00);
    chip.write(0x74, 0xF0);
    chip.write(0x94, 0x00);
    chip.write(0xF4, 0x00);
    chip.write(opl::kRegRhythm, 0x28);
    const std::vector<std::int16_t> out = run(chip, 16);
    // Sample 0 is the key-on sample, silent; the YM3812 checkpoint gives
    // samples 0-11 only.
    const int checked = c.type == ChipType::kYm3812 ? 12 : 16;
    for (int n = 1; n < checked; ++n) {
      const int sd = c.bits[static_cast<std::size_t>(n)] == '1' ? 4084 : 12;
      if (n + c.late < 16) {
        EXPECT_EQ(out[static_cast<std::size_t>(n + c.late)], 2 * sd) << "snare sample " << n;
      }
    }
    EXPECT_EQ(out[static_cast<std::size_t>(c.late)], 0) << "the key-on sample";
  }
}

// The OPL3 has no CSM: a timer 1 overflow with 08h bit 7 set keys nothing.
// NTS, the other bit of 08h, still acts.
TEST(OplVariant, NoCompositeSineModeOnTheOpl3) {
  for (const ChipType type : {ChipType::kYm3812, ChipType::kYmf262}) {
    const bool opl3 = type == ChipType::kYmf262;
    SCOPED_TRACE(opl3 ? "OPL3" : "YM3812");
    opl::Chip chip(type);
    for (int s = 0; s < opl::kSlots; ++s) {
      opl::write_operator(chip, s, {.sustained = true, .ksr = true, .ar = 15, .dr = 4});
    }
    chip.write(opl::kRegCsmNoteSelect, 0xC0);
    opl::write_note(chip, 0, 0x100, 0, false);  // K = 1 with NTS 1
    chip.write(opl::kRegTimer1, 0xC0);
    chip.write(opl::kRegTimerControl, 0x01);
    run(chip, 64 * 4 + 8);
    EXPECT_EQ(chip.inspect_operator(0).level_eu, opl3 ? 511 : 0);
    EXPECT_EQ(chip.inspect_operator(0).rate[static_cast<int>(opl::EnvelopeState::kDecay)], 17);
  }
}

// Status bits 4-0 read 06h on the YM3812 and 00h on the OPL3, which is how
// programs tell them apart; the timer flags are the same on both.
TEST(OplVariant, StatusLowBitsTellTheChipsApart) {
  struct Case {
    ChipType type;
    std::uint8_t s1;
    std::uint8_t s2;
  };
  for (const Case c : {Case{ChipType::kYm3812, 0x06, 0xC6}, Case{ChipType::kYmf262, 0x00, 0xC0}}) {
    opl::Chip chip(c.type);
    chip.write(opl::kRegTimerControl, 0x60);
    chip.write(opl::kRegTimerControl, 0x80);
    EXPECT_EQ(chip.read_status(), c.s1);
    chip.write(opl::kRegTimer1, 0xFF);
    chip.write(opl::kRegTimerControl, 0x21);
    run(chip, 5);
    EXPECT_EQ(chip.read_status(), c.s2);
  }
}

// A reset keeps the chip's type and options.
TEST(OplVariant, ResetKeepsTheType) {
  opl::Chip chip(ChipType::kYmf262, {.side_latch_timing = false});
  tone(chip, 6, 0x00);
  run(chip, 100);
  chip.reset();
  EXPECT_EQ(chip.type(), ChipType::kYmf262);
  EXPECT_FALSE(chip.options().side_latch_timing);
  EXPECT_EQ(chip.read_status(), 0x00);
}

}  // namespace
