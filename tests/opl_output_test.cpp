// What a channel sounds: total level and key scale level, waveforms and
// their enable bit, feedback, the two connections, the mix, reset and the
// addresses that do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "opl/chip.h"
#include "opl/dac.h"
#include "opl/patch.h"

namespace {

using opl::Waveform;

constexpr int kChannel = 0;
const int kModulator = opl::slot_of_channel(kChannel, 0);
const int kCarrier = opl::slot_of_channel(kChannel, 1);

// F = 512, block 1, MULT 1: increment 512, one phase unit per sample. From a
// reset the sample k after the key-on sample k = 0 sounds phase k.
constexpr int kSlowF = 512;
constexpr int kSlowBlock = 1;

// Never attacked and a half-sine: outputs exactly 0.
const opl::OperatorPatch kSilent{.ar = 0, .ws = 1};

class OplOutput : public ::testing::Test {
 protected:
  void SetUp() override { chip.write(opl::kRegTest, 0x20); }

  void play(const opl::OperatorPatch& mod, const opl::OperatorPatch& car, int fb, bool additive,
            int channel = kChannel) {
    opl::write_operator(chip, opl::slot_of_channel(channel, 0), mod);
    opl::write_operator(chip, opl::slot_of_channel(channel, 1), car);
    opl::write_connection(chip, channel, fb, additive);
    opl::write_note(chip, channel, kSlowF, kSlowBlock, true);
  }

  std::vector<std::int16_t> run(std::size_t n) {
    std::vector<std::int16_t> out(n);
    chip.generate(out.data(), n);
    return out;
  }

  opl::Chip chip;
};

// Attenuation of the operator at sample k after a key-on from silence with
// an instant attack: the key-on sample still has level 511.
int att_at(int k, int base_eu) {
  return (k == 0 ? 511 : 0) + base_eu;
}

TEST_F(OplOutput, TotalLevelStepsAreThreeQuartersOfADecibel) {
  for (int tl = 0; tl < 64; ++tl) {
    chip.reset();
    SetUp();
    play(kSilent, {.sustained = true, .tl = tl}, 0, false);
    const std::vector<std::int16_t> out = run(1024);
    const int peak = *std::max_element(out.begin(), out.end());
    // 0.75 dB = 4 EU = 32 log units = 1/8 of a doubling.
    const double expected = 4084.0 * std::exp2(-tl / 8.0);
    EXPECT_NEAR(peak, expected, 1 + 0.003 * expected) << "TL " << tl;
    EXPECT_EQ(out[256], peak) << "TL " << tl;
  }
}

// k at block 7 from the doc's dB list, 6 dB less per block below, in EU
// (0.1875 dB); KSL fields 0..3 take 0, 1/2, 1/4 and all of it.
TEST_F(OplOutput, KeyScaleLevelAttenuationByFnumberAndBlock) {
  const double block7_db[16] = {0,  18,   24,    27.75, 30,    32.25, 33.75, 35.25,
                                36, 37.5, 38.25, 39,    39.75, 40.5,  41.25, 42};
  const double share[4] = {0, 0.5, 0.25, 1};
  for (int top = 0; top < 16; ++top) {
    for (int blk = 0; blk < 8; ++blk) {
      for (int ksl = 0; ksl < 4; ++ksl) {
        const int fnum = top << 6 | 0x2A;
        opl::write_operator(chip, kCarrier, {.ksl = ksl, .tl = 5});
        opl::write_note(chip, kChannel, fnum, blk, false);
        const double db = std::max(0.0, block7_db[top] - 6.0 * (7 - blk)) * share[ksl];
        EXPECT_EQ(chip.inspect_operator(kCarrier).base_attenuation_eu,
                  20 + std::lround(db / 0.1875))
            << "F " << fnum << " block " << blk << " KSL " << ksl;
      }
    }
  }
}

// Q11: the field values 0..3 are 0, 3, 1.5 and 6 dB per octave. At F = 512,
// block 4, k = 24 TL units: 18 dB at 6 dB/oct.
TEST_F(OplOutput, KeyScaleLevelFieldOrderIsZeroThreeOneAndAHalfSix) {
  struct Case {
    int ksl;
    double db;
  };
  const Case cases[] = {{0, 0}, {1, 9}, {2, 4.5}, {3, 18}};
  for (const Case& c : cases) {
    opl::write_operator(chip, kCarrier, {.ksl = c.ksl});
    opl::write_note(chip, kChannel, 512, 4, false);
    EXPECT_EQ(chip.inspect_operator(kCarrier).base_attenuation_eu, std::lround(c.db / 0.1875))
        << "KSL " << c.ksl;
  }
}

TEST_F(OplOutput, EachWaveformSoundsItsShape) {
  for (int ws = 0; ws < opl::kOpl2Waveforms; ++ws) {
    chip.reset();
    SetUp();
    play(kSilent, {.sustained = true, .ws = ws}, 0, false);
    const std::vector<std::int16_t> out = run(2048 + 1);
    for (int k = 1; k <= 2048; ++k) {
      ASSERT_EQ(out[k], opl::operator_output(static_cast<Waveform>(ws), k, 0))
          << "WS " << ws << " sample " << k;
    }
  }
}

// Q12: with WSE clear, waveform writes are ignored and the stored waveform
// stays; going back to sine takes WSE set, a 0 written, WSE cleared.
TEST_F(OplOutput, WaveformWritesNeedTheEnableBit) {
  const auto has_negative_half = [this] {
    const std::vector<std::int16_t> out = run(1024);
    return *std::min_element(out.begin(), out.end()) < -1000;
  };
  const std::uint8_t ws_reg = opl::operator_register(opl::kRegWaveform, kCarrier);
  chip.write(opl::kRegTest, 0x00);
  play(kSilent, {.sustained = true, .ws = 1}, 0, false);
  EXPECT_TRUE(has_negative_half()) << "ignored while WSE is clear";
  chip.write(opl::kRegTest, 0x20);
  chip.write(ws_reg, 1);
  EXPECT_FALSE(has_negative_half()) << "half-sine once enabled";
  chip.write(opl::kRegTest, 0x00);
  EXPECT_FALSE(has_negative_half()) << "stays after WSE is cleared";
  chip.write(ws_reg, 0);
  EXPECT_FALSE(has_negative_half()) << "a 0 written with WSE clear is ignored too";
  chip.write(opl::kRegTest, 0x20);
  chip.write(ws_reg, 0);
  chip.write(opl::kRegTest, 0x00);
  EXPECT_TRUE(has_negative_half()) << "back to sine";
}

// Q15: the modulator's phase input is (M(t-1) + M(t-2)) >> (9 - FB), and
// nothing at FB 0. Heard alone (additive, carrier silent).
TEST_F(OplOutput, FeedbackUsesTheTwoPreviousOutputs) {
  for (int fb = 0; fb < 8; ++fb) {
    chip.reset();
    SetUp();
    play({.sustained = true}, kSilent, fb, true);
    const std::vector<std::int16_t> out = run(3000);
    int m1 = 0;
    int m2 = 0;
    for (int k = 0; k < 3000; ++k) {
      const int input = fb == 0 ? 0 : (m1 + m2) >> (9 - fb);
      const int expected = opl::operator_output(Waveform::kSine, k + input, att_at(k, 0));
      ASSERT_EQ(out[k], expected) << "FB " << fb << " sample " << k;
      m2 = m1;
      m1 = expected;
    }
  }
}

// The history moves on at FB 0 too: feedback switched on mid-note uses the
// outputs already made.
TEST_F(OplOutput, FeedbackHistoryIsKeptWhileFeedbackIsOff) {
  play({.sustained = true}, kSilent, 0, true);
  const std::vector<std::int16_t> before = run(300);
  opl::write_connection(chip, kChannel, 7, true);
  const std::vector<std::int16_t> after = run(1);
  const int input = (before[299] + before[298]) >> 2;
  EXPECT_EQ(after[0], opl::operator_output(Waveform::kSine, 300 + input, 0));
  EXPECT_NE(input, 0);
}

// The carrier takes the modulator output of the same sample (FM) or the
// mix sums both (additive); with the delayed-modulator option, the
// modulator's output of the previous sample is used in both places.
TEST_F(OplOutput, ConnectionsWithAndWithoutTheModulatorDelay) {
  struct Case {
    const char* name;
    bool additive;
    bool delayed;
  };
  const Case cases[] = {{"FM", false, false},
                        {"additive", true, false},
                        {"FM, delayed", false, true},
                        {"additive, delayed", true, true}};
  constexpr int kModTl = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip = opl::Chip(opl::Options{.delayed_modulator = c.delayed});
    SetUp();
    play({.sustained = true, .mult = 3, .tl = kModTl}, {.sustained = true}, 0, c.additive);
    const std::vector<std::int16_t> out = run(3000);
    int previous_m = 0;
    for (int k = 0; k < 3000; ++k) {
      const int m = opl::operator_output(Waveform::kSine, 3 * k, att_at(k, 4 * kModTl));
      const int heard = c.delayed ? previous_m : m;
      const int car =
          opl::operator_output(Waveform::kSine, k + (c.additive ? 0 : heard), att_at(k, 0));
      ASSERT_EQ(out[k], car + (c.additive ? heard : 0)) << "sample " << k;
      previous_m = m;
    }
  }
}

// With the delay, the modulator output a carrier takes is its slot's output
// of the previous sample, also when that slot was the hi-hat or the tom-tom
// of a rhythm sample: the first sample after rhythm mode goes off hears it.
TEST_F(OplOutput, DelayedModulatorAfterRhythmModeIsTheRhythmVoicesOutput) {
  struct Case {
    const char* name;
    int channel;
    bool additive;
    bool delayed;
  };
  const Case cases[] = {
      {"hi-hat, FM, delayed", 7, false, true},  {"hi-hat, additive, delayed", 7, true, true},
      {"tom-tom, FM, delayed", 8, false, true}, {"tom-tom, additive, delayed", 8, true, true},
      {"hi-hat, FM", 7, false, false},          {"tom-tom, additive", 8, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip = opl::Chip(opl::Options{.delayed_modulator = c.delayed});
    SetUp();
    // The other rhythm channels' operators give +0, even in rhythm mode.
    for (int other = 6; other < 9; ++other) {
      opl::write_operator(chip, opl::slot_of_channel(other, 0), kSilent);
      opl::write_operator(chip, opl::slot_of_channel(other, 1), kSilent);
    }
    chip.write(opl::kRegRhythm, 0x20);
    play({.sustained = true, .mult = 3}, {.sustained = true}, 0, c.additive, c.channel);
    run(300);
    const int mod = opl::slot_of_channel(c.channel, 0);
    const int car = opl::slot_of_channel(c.channel, 1);
    const int previous_m = chip.inspect_operator(mod).output;
    const auto phase = static_cast<int>(chip.inspect_operator(car).phase_accumulator >> 9);
    chip.write(opl::kRegRhythm, 0x00);
    const std::int16_t out = run(1)[0];
    const int m = chip.inspect_operator(mod).output;
    ASSERT_NE(previous_m, m);
    const int heard = c.delayed ? previous_m : m;
    const int carrier = opl::operator_output(Waveform::kSine, phase + (c.additive ? 0 : heard), 0);
    EXPECT_EQ(out, carrier + (c.additive ? heard : 0));
  }
}

TEST_F(OplOutput, OneFullCarrierPeaksAtPlusAndMinusFullScale) {
  play(kSilent, {.sustained = true}, 0, false);
  const std::vector<std::int16_t> out = run(2048);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 4084);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -4085);
}

// Q24: eighteen full operators in phase sum to 73,512: saturated.
TEST_F(OplOutput, NineAdditiveChannelsSaturate) {
  for (int ch = 0; ch < opl::kChannels; ++ch)
    play({.sustained = true}, {.sustained = true}, 0, true, ch);
  const std::vector<std::int16_t> out = run(1024);
  EXPECT_EQ(out[256], 32767);
  EXPECT_EQ(out[768], -32768);
  EXPECT_EQ(out[8], opl::saturate16(18 * opl::operator_output(Waveform::kSine, 8, 0)));
}

TEST_F(OplOutput, DacGrainOptionTruncatesEachSample) {
  play({.sustained = true, .mult = 2, .tl = 8}, {.sustained = true}, 3, false);
  opl::Chip grained(opl::Options{.dac_grain = true});
  grained.write(opl::kRegTest, 0x20);
  opl::write_operator(grained, kModulator, {.sustained = true, .mult = 2, .tl = 8});
  opl::write_operator(grained, kCarrier, {.sustained = true});
  opl::write_connection(grained, kChannel, 3, false);
  opl::write_note(grained, kChannel, kSlowF, kSlowBlock, true);
  const std::vector<std::int16_t> plain = run(2000);
  std::vector<std::int16_t> coarse(2000);
  grained.generate(coarse.data(), coarse.size());
  int differing = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    ASSERT_EQ(coarse[i], opl::dac_grain(plain[i])) << "sample " << i;
    differing += coarse[i] != plain[i];
  }
  EXPECT_GT(differing, 0);
}

TEST_F(OplOutput, KeyOffAndFastReleaseFallSilent) {
  for (int ch = 0; ch < opl::kChannels; ++ch) {
    play({.sustained = true, .tl = 20, .rr = 15}, {.sustained = true, .rr = 15}, 5, ch & 1, ch);
  }
  run(500);
  for (int ch = 0; ch < opl::kChannels; ++ch) opl::write_note(chip, ch, kSlowF, kSlowBlock, false);
  run(130);
  for (int s = 0; s < opl::kSlots; ++s)
    EXPECT_EQ(chip.inspect_operator(s).level_eu, 511) << "slot " << s;
  // Only negative zeros remain: at most -1 per operator heard.
  for (const std::int16_t v : run(5000)) {
    ASSERT_LE(v, 0);
    ASSERT_GE(v, -18);
  }
}

TEST_F(OplOutput, ResetReturnsToTheSilentInitialState) {
  for (int ch = 0; ch < opl::kChannels; ++ch)
    play({.sustained = true}, {.sustained = true}, 4, false, ch);
  chip.write(opl::kRegRhythm, 0xFF);
  chip.write(opl::kRegTimer1, 0xF0);
  chip.write(opl::kRegTimerControl, 0x03);
  run(20000);
  chip.reset();
  EXPECT_EQ(chip.read_status(), 0x06);
  const opl::ClockView clock = chip.inspect_clock();
  EXPECT_EQ(clock.sample, 0u);
  EXPECT_EQ(clock.envelope_counter, 0u);
  EXPECT_EQ(clock.noise, 1u);
  for (int s = 0; s < opl::kSlots; ++s) {
    const opl::OperatorView op = chip.inspect_operator(s);
    EXPECT_EQ(op.level_eu, 511);
    EXPECT_EQ(op.state, opl::EnvelopeState::kRelease);
    EXPECT_EQ(op.phase_accumulator, 0u);
    EXPECT_EQ(op.increment, 0u);
  }
  for (const std::int16_t v : run(20000)) ASSERT_EQ(v, 0);
  // WSE is clear again: waveform writes are ignored.
  play(kSilent, {.sustained = true, .ws = 1}, 0, false);
  chip.write(opl::kRegTest, 0x00);
  const std::vector<std::int16_t> out = run(1024);
  EXPECT_EQ(out[768], -4085);
}

// Zeros written to every register are not a reset: levels and phases carry on.
TEST_F(OplOutput, WritingZerosIsNotAReset) {
  play(kSilent, {.sustained = true, .dr = 13, .sl = 2}, 0, false);
  run(1000);
  opl::write_note(chip, kChannel, kSlowF, kSlowBlock, false);
  for (int reg = 0; reg < 256; ++reg) chip.write(static_cast<std::uint8_t>(reg), 0);
  run(1000);
  const opl::OperatorView op = chip.inspect_operator(kCarrier);
  EXPECT_EQ(op.state, opl::EnvelopeState::kRelease);
  EXPECT_EQ(op.level_eu, 32) << "the sustain level, kept (RR 0)";
  EXPECT_NE(op.phase_accumulator, 0u);
}

// Q23: operator offsets 06h, 07h, 0Eh, 0Fh, 16h-1Fh, channel numbers 9-15 and
// the other unlisted addresses do nothing.
TEST_F(OplOutput, WritesToUnusedAddressesAreIgnored) {
  std::vector<std::uint8_t> unused;
  for (const int group : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
    for (const int offset : {0x06, 0x07, 0x0E, 0x0F})
      unused.push_back(static_cast<std::uint8_t>(group + offset));
    for (int offset = 0x16; offset < 0x20; ++offset)
      unused.push_back(static_cast<std::uint8_t>(group + offset));
  }
  for (const int group : {0xA0, 0xB0, 0xC0}) {
    for (int ch = 9; ch < 16; ++ch) {
      if (group + ch != 0xBD) unused.push_back(static_cast<std::uint8_t>(group + ch));
    }
  }
  for (int reg = 0xD0; reg < 0xE0; ++reg) unused.push_back(static_cast<std::uint8_t>(reg));
  for (const int reg : {0x00, 0x05, 0x06, 0x07, 0x09, 0x0F, 0x10, 0x1F})
    unused.push_back(static_cast<std::uint8_t>(reg));

  for (int ch = 0; ch < opl::kChannels; ++ch)
    play({.sustained = true, .tl = 12}, {.sustained = true}, 2, false, ch);
  opl::Chip reference = chip;
  for (const std::uint8_t reg : unused) chip.write(reg, 0xFF);
  std::vector<std::int16_t> expected(4000);
  reference.generate(expected.data(), expected.size());
  EXPECT_EQ(run(4000), expected);
  for (int s = 0; s < opl::kSlots; ++s) {
    EXPECT_EQ(chip.inspect_operator(s).base_attenuation_eu,
              reference.inspect_operator(s).base_attenuation_eu);
    EXPECT_EQ(chip.inspect_operator(s).rate, reference.inspect_operator(s).rate);
  }
  EXPECT_EQ(chip.read_status(), reference.read_status());
}

}  // namespace
