// Envelope generator: attack, decay and release timing across the rate
// table, sustain, key scaling of rates, and the envelope quirks.
//
// Exact sample timing is pinned only for rates 52, 56 and 60-63, whose
// pattern does not depend on the global envelope counter; the other rates
// are checked by their average speed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "opl/chip.h"
#include "opl/patch.h"
#include "opl/phase.h"

namespace {

using opl::EnvelopeState;

constexpr int kChannel = 0;
const int kSlot = opl::slot_of_channel(kChannel, 1);

// Average speed in EU per sample of a decay at rate R (Rh 1-14):
// (4 + Rl) x 2^Rh / 2^15.
double decay_speed(int rate) {
  return (4 + (rate & 3)) * std::ldexp(1.0, rate >> 2) / 32768.0;
}

class OplEnvelope : public ::testing::Test {
 protected:
  void set(const opl::OperatorPatch& p) { opl::write_operator(chip, kSlot, p); }

  // A fresh chip whose note gives K = ks (with KSR = 1, NTS = 0): block
  // ks / 2 and F-number bit 9 = ks & 1.
  void reset_with_key_scale(int ks) {
    chip.reset();
    fnum = (ks & 1) ? 512 : 0;
    blk = ks >> 1;
  }
  void key(bool on) { opl::write_note(chip, kChannel, fnum, blk, on); }

  void run(std::size_t n) {
    scratch.resize(n);
    chip.generate(scratch.data(), n);
  }
  // Level after each of the next n samples.
  std::vector<int> levels(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      run(1);
      out.push_back(level());
    }
    return out;
  }
  int level() const { return chip.inspect_operator(kSlot).level_eu; }
  EnvelopeState state() const { return chip.inspect_operator(kSlot).state; }

  // Keys on with an instant attack, holds at level 0, and keys off: the next
  // sample is the first release step.
  void release_from_zero(opl::OperatorPatch p) {
    p.ar = 15;
    p.sl = 0;
    p.sustained = true;
    set(p);
    key(true);
    run(8);
    ASSERT_EQ(level(), 0);
    key(false);
    run(1);  // the state is still SUSTAIN (held) in this sample
    ASSERT_EQ(state(), EnvelopeState::kRelease);
  }

  opl::Chip chip;
  int fnum = 0;
  int blk = 0;
  std::vector<std::int16_t> scratch;
};

TEST_F(OplEnvelope, InstantAttackReachesZeroInTheKeyOnSample) {
  set({.ar = 15});
  fnum = 512;  // increment 4096: phase 8 per sample
  blk = 4;
  key(true);
  run(1);
  EXPECT_EQ(level(), 0);
  EXPECT_EQ(chip.inspect_operator(kSlot).output, opl::operator_output(opl::Waveform::kSine, 0, 511))
      << "the key-on sample still sounds the old level";
  run(32);  // phase 256 is sounding in the 33rd sample after the key-on sample
  EXPECT_EQ(chip.inspect_operator(kSlot).output, 4084);
}

TEST_F(OplEnvelope, AttackStepsOfRates56And52) {
  struct Case {
    const char* name;
    int ar;
    std::vector<int> expected;
  };
  // Rate 52: level - ceil((level + 1) / 8) every sample.
  std::vector<int> rate52;
  for (int l = 511; l > 0;) {
    l -= (l + 1 + 7) / 8;
    rate52.push_back(l);
  }
  const Case cases[] = {
      {"rate 56", 14, {383, 287, 215, 161, 120, 89, 66, 49, 36, 26, 19, 14, 10, 7, 5, 3, 2, 1, 0}},
      {"rate 52", 13, rate52},
  };
  ASSERT_EQ(rate52.size(), 35u);
  ASSERT_EQ(rate52[0], 447);
  ASSERT_EQ(rate52[1], 391);
  ASSERT_EQ(rate52[2], 342);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.reset();
    set({.ar = c.ar});
    key(true);
    run(1);  // the key-on sample takes no step
    EXPECT_EQ(level(), 511);
    EXPECT_EQ(levels(static_cast<int>(c.expected.size())), c.expected);
    run(1);
    EXPECT_EQ(state(), EnvelopeState::kDecay) << "level 0 ends the attack";
  }
}

// 35 steps of s = 1 from 511 to 0, one per 2^15 / ((4 + Rl) 2^Rh) samples
// on average. Rate 4 takes about 35 x 4096 = 143,360 samples (2.88 s).
TEST_F(OplEnvelope, AttackTimesAcrossTheSlowRates) {
  for (int rate = 4; rate < 52; ++rate) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    reset_with_key_scale(rate & 3);
    set({.ksr = true, .ar = rate >> 2});
    key(true);
    const double interval = 1.0 / decay_speed(rate);
    long samples = 0;
    while (level() > 0 && samples < 400000) {
      run(64);
      samples += 64;
    }
    EXPECT_NEAR(static_cast<double>(samples), 35 * interval, 2 * interval + 64);
  }
}

// Rate 4 (AR 1, ks 0): 35 steps, one per 4096 samples on average: about
// 141,300 samples from key-on to level 0 (the manual's 2826.24 ms at 3.6 MHz).
TEST_F(OplEnvelope, SlowestAttackTakesThirtyFiveStepsOf4096Samples) {
  set({.ar = 1});
  key(true);
  run(1);
  int steps = 0;
  int samples = 0;
  for (int previous = level(); level() > 0 && samples < 200000;) {
    run(1);
    ++samples;
    if (level() != previous) {
      ++steps;
      previous = level();
    }
  }
  EXPECT_EQ(steps, 35);
  EXPECT_NEAR(samples, 141300, 4096);
}

TEST_F(OplEnvelope, ReleaseStepsOfTheFastRates) {
  struct Case {
    int rr;
    int ks;
    int step;  // EU per sample
    int samples_to_504;
  };
  const Case cases[] = {{15, 0, 4, 126}, {15, 1, 4, 126}, {15, 2, 4, 126},
                        {15, 3, 4, 126}, {14, 0, 2, 252}, {13, 0, 1, 504}};
  for (const Case& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(4 * c.rr + c.ks));
    reset_with_key_scale(c.ks);
    release_from_zero({.ksr = true, .rr = c.rr});
    const std::vector<int> got = levels(c.samples_to_504 + 3);
    for (int i = 0; i < c.samples_to_504; ++i)
      ASSERT_EQ(got[i], (i + 1) * c.step) << "sample " << i;
    EXPECT_EQ(got[c.samples_to_504], 511) << "504 jumps to 511";
    EXPECT_EQ(got[c.samples_to_504 + 2], 511);
  }
}

// Average decay speed (4 + Rl) x 2^Rh / 2^15 EU per sample, checked over a
// rise of 64 EU from level 0.
TEST_F(OplEnvelope, ReleaseSpeedAcrossTheRateTable) {
  for (int rate = 4; rate < 60; ++rate) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    reset_with_key_scale(rate & 3);
    release_from_zero({.ksr = true, .rr = rate >> 2});
    const auto samples = static_cast<std::size_t>(std::lround(64.0 / decay_speed(rate)));
    run(samples);
    EXPECT_NEAR(level(), 64, 4);
  }
}

// Rate 4: one step per 4096 samples, 0 to 511 in about 41.5 s.
TEST_F(OplEnvelope, SlowestReleaseTakesAbout41Seconds) {
  release_from_zero({.rr = 1});
  int samples = 0;
  while (level() < 511) {
    run(4096);
    samples += 4096;
  }
  EXPECT_NEAR(samples / static_cast<double>(opl::kSampleRateHz), 41.5, 0.2);
}

TEST_F(OplEnvelope, DecayStopsAtTheSustainLevel) {
  for (int sl = 0; sl < 16; ++sl) {
    for (const int dr : {13, 14, 9}) {
      SCOPED_TRACE("SL " + std::to_string(sl) + " DR " + std::to_string(dr));
      chip.reset();
      set({.sustained = true, .ar = 15, .dr = dr, .sl = sl});
      key(true);
      run(static_cast<std::size_t>(600 * (dr == 9 ? 40 : 1)));
      EXPECT_EQ(state(), EnvelopeState::kSustain);
      const int point = sl == 15 ? 496 : 16 * sl;  // SL 15 is 93 dB
      EXPECT_GE(level(), point);
      EXPECT_LT(level(), point + (dr == 14 ? 2 : 1));
      run(5000);
      EXPECT_LT(level(), point + 2) << "held while the key is on";
    }
  }
}

TEST_F(OplEnvelope, KeyScaleRateFromBlockAndFnumber) {
  struct Case {
    const char* name;
    int fnum;
    int blk;
    bool nts;
    bool ksr;
    int ar;
    int expected_rate;
  };
  const Case cases[] = {
      {"KSR 1, NTS 0, bit 9", 512, 4, false, true, 10, 49},
      {"KSR 0, NTS 0, bit 9", 512, 4, false, false, 10, 42},
      {"KSR 1, NTS 1, bit 9 only", 512, 4, true, true, 10, 48},
      {"KSR 1, NTS 1, bit 8", 256, 4, true, true, 10, 49},
      {"KSR 1, NTS 0, bit 8 only", 256, 4, false, true, 10, 48},
      {"KSR 1 at the top", 1023, 7, false, true, 15, 63},
      {"KSR 0 at the top", 1023, 7, false, false, 15, 63},
      {"KSR 0, block 7", 0, 7, false, false, 1, 7},
      {"rate register 0", 1023, 7, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    chip.write(opl::kRegCsmNoteSelect, c.nts ? 0x40 : 0x00);
    fnum = c.fnum;
    blk = c.blk;
    set({.ksr = c.ksr, .ar = c.ar});
    key(false);
    EXPECT_EQ(chip.inspect_operator(kSlot).rate[static_cast<int>(EnvelopeState::kAttack)],
              c.expected_rate)
        << c.name;
  }
}

// K is formed when A0h or B0h is written, with NTS as it stands then: a
// NOTE-SEL write alone changes no channel's rates, a rhythm voice keyed
// through BDh included. F = 100h, block 0, KSR 1, DR 13: K = 0 (NTS 0, bit 9)
// gives decay rate 52, one step of 1 each sample; K = 1 (NTS 1, bit 8) gives
// 53, steps 1, 1, 2, 2, 1, 1, 1, 1: 10 EU in any 8 samples.
TEST_F(OplEnvelope, NoteSelectActsAtTheNextFnumberWrite) {
  enum class Step { kNts0, kNts1, kNote, kFnumLow, kKeyBlock, kRhythmKey };
  struct Case {
    const char* name;
    std::vector<Step> program;
    int slot;
    int rate;
    int rise_in_8;
  };
  const Case cases[] = {
      {"NTS 0 before the note", {Step::kNts0, Step::kNote}, kSlot, 52, 8},
      {"NTS 1 before the note", {Step::kNts1, Step::kNote}, kSlot, 53, 10},
      {"NTS 1 after the note", {Step::kNote, Step::kNts1}, kSlot, 52, 8},
      {"NTS 0 after the note", {Step::kNts1, Step::kNote, Step::kNts0}, kSlot, 53, 10},
      {"NTS 1, then A0h", {Step::kNote, Step::kNts1, Step::kFnumLow}, kSlot, 53, 10},
      {"NTS 1, then B0h", {Step::kNote, Step::kNts1, Step::kKeyBlock}, kSlot, 53, 10},
      {"BD keyed by BDh after NTS 1", {Step::kNote, Step::kNts1, Step::kRhythmKey}, 15, 52, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.reset();
    const int channel = opl::channel_of_slot(c.slot);
    const bool rhythm = c.slot == 15;
    opl::write_operator(chip, c.slot, {.ksr = true, .ar = 15, .dr = 13, .sl = 15});
    const auto note = [&] { opl::write_note(chip, channel, 0x100, 0, !rhythm); };
    for (const Step step : c.program) {
      switch (step) {
        case Step::kNts0:
          chip.write(opl::kRegCsmNoteSelect, 0x00);
          break;
        case Step::kNts1:
          chip.write(opl::kRegCsmNoteSelect, 0x40);
          break;
        case Step::kNote:
          note();
          break;
        case Step::kFnumLow:
          chip.write(opl::channel_register(opl::kRegFnumLow, channel), 0x00);
          break;
        case Step::kKeyBlock:
          chip.write(opl::channel_register(opl::kRegKeyBlockFnumHigh, channel), 0x21);
          break;
        case Step::kRhythmKey:
          chip.write(opl::kRegRhythm, 0x30);
          break;
      }
    }
    EXPECT_EQ(chip.inspect_operator(c.slot).rate[static_cast<int>(EnvelopeState::kDecay)], c.rate);
    // The key-on sample, the one at level 0 that turns to DECAY, then 8
    // decay steps.
    run(2);
    ASSERT_EQ(chip.inspect_operator(c.slot).level_eu, 0);
    run(8);
    EXPECT_EQ(chip.inspect_operator(c.slot).level_eu, c.rise_in_8);
  }
}

// Q1: the slot samples the key once per sample; an off-on pair in between is
// never seen.
TEST_F(OplEnvelope, KeyOffAndOnBetweenTwoSamplesDoesNotRestart) {
  fnum = 577;
  blk = 4;
  set({.sustained = true, .ar = 15, .dr = 13, .sl = 1});
  key(true);
  run(100);
  ASSERT_EQ(state(), EnvelopeState::kSustain);
  const std::uint32_t acc = chip.inspect_operator(kSlot).phase_accumulator;
  key(false);
  key(true);
  run(1);
  EXPECT_EQ(state(), EnvelopeState::kSustain);
  EXPECT_EQ(level(), 16);
  EXPECT_EQ(chip.inspect_operator(kSlot).phase_accumulator,
            (acc + opl::phase_increment(577, 4, 1)) & opl::kPhaseAccumulatorMask);
}

// Q2: a key-on during the release attacks from the level reached, and
// clears the phase.
TEST_F(OplEnvelope, KeyOnDuringReleaseAttacksFromTheCurrentLevel) {
  fnum = 577;
  blk = 1;  // ks 0: rates 52
  release_from_zero({.rr = 13});
  run(100);
  ASSERT_EQ(level(), 100);
  set({.sustained = true, .ar = 13, .rr = 13});
  key(true);
  run(1);
  EXPECT_EQ(level(), 100) << "no step on the key-on sample";
  EXPECT_EQ(state(), EnvelopeState::kAttack);
  EXPECT_EQ(chip.inspect_operator(kSlot).phase_accumulator, opl::phase_increment(577, 1, 1));
  run(1);
  EXPECT_EQ(level(), 100 - (101 + 7) / 8);
}

// Q3: rates 60-63 attack only at key-on. Raised during an attack, they stop it.
TEST_F(OplEnvelope, RaisingTheAttackRateToFifteenFreezesTheAttack) {
  set({.ar = 4});
  key(true);
  run(600);
  const int frozen = level();
  ASSERT_LT(frozen, 511);
  ASSERT_GT(frozen, 0);
  set({.ar = 15});
  run(20000);
  EXPECT_EQ(level(), frozen);
  EXPECT_EQ(state(), EnvelopeState::kAttack);
  key(false);
  run(1);
  EXPECT_EQ(state(), EnvelopeState::kRelease);
}

// Q4: a rate register of 0 never moves the level, whatever KSR adds.
TEST_F(OplEnvelope, RateRegisterZeroHoldsTheLevelWhateverKeyScaling) {
  fnum = 1023;  // ks = 15 with KSR
  blk = 7;
  struct Case {
    const char* name;
    opl::OperatorPatch patch;
    bool release;
    int expected;
  };
  const Case cases[] = {
      {"AR 0", {.ksr = true, .ar = 0, .dr = 15, .rr = 15}, false, 511},
      {"DR 0", {.ksr = true, .ar = 15, .dr = 0, .sl = 15, .rr = 15}, false, 0},
      {"RR 0 after key-off",
       {.sustained = true, .ksr = true, .ar = 15, .dr = 12, .sl = 3},
       true,
       48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.reset();
    set(c.patch);
    key(true);
    run(2000);
    if (c.release) key(false);
    run(100000);
    EXPECT_EQ(level(), c.expected);
  }
}

// Q5: AR 14 with strong key scaling at block 2 or above is rate 60: instant.
TEST_F(OplEnvelope, AttackRateFourteenWithKeyScalingIsInstant) {
  struct Case {
    bool ksr;
    int blk;
    int level_after_key_on;
  };
  const Case cases[] = {{true, 2, 0}, {true, 7, 0}, {true, 1, 511}, {false, 7, 511}};
  for (const Case& c : cases) {
    chip.reset();
    blk = c.blk;
    set({.ksr = c.ksr, .ar = 14});
    key(true);
    run(1);
    EXPECT_EQ(level(), c.level_after_key_on) << "KSR " << c.ksr << " block " << c.blk;
  }
}

// Q6: outside the attack, 504 and above jumps to 511; the attack is exempt.
TEST_F(OplEnvelope, LevelsFrom504JumpToSilenceOutsideTheAttack) {
  release_from_zero({.rr = 13});
  const std::vector<int> got = levels(510);
  for (int i = 0; i < 510; ++i) {
    ASSERT_FALSE(got[i] > 504 && got[i] < 511) << "level " << got[i] << " at sample " << i;
  }
  EXPECT_EQ(got[503], 504);
  EXPECT_EQ(got[504], 511);

  chip.reset();
  release_from_zero({.rr = 13});
  run(504);
  ASSERT_EQ(level(), 504);
  set({.ar = 1, .rr = 13});
  key(true);
  const std::vector<int> attack = levels(50);
  EXPECT_EQ(attack.front(), 504) << "an attack at 504 is not floored";
  EXPECT_EQ(attack.back(), 504);
}

// Q7: the decay-to-sustain test is an equality; a sustain point moved below
// the level the decay has passed lets it run to silence.
TEST_F(OplEnvelope, SustainPointBehindTheLevelLetsTheDecayRunOut) {
  set({.sustained = true, .ar = 15, .dr = 13, .sl = 10});
  key(true);
  run(101);
  ASSERT_EQ(state(), EnvelopeState::kDecay);
  ASSERT_GT(level(), 5 * 16 + 15);
  set({.sustained = true, .ar = 15, .dr = 13, .sl = 5});
  run(1000);
  EXPECT_EQ(level(), 511);
  EXPECT_EQ(state(), EnvelopeState::kDecay);
}

// Q8: a percussive sound (EG-TYP 0) keeps falling at RR in its sustain while
// the key is held; a sustained one holds.
TEST_F(OplEnvelope, PercussiveSustainFallsAtTheReleaseRate) {
  struct Case {
    bool sustained;
    int expected;
  };
  for (const Case c : {Case{false, 511}, Case{true, 16}}) {
    chip.reset();
    set({.sustained = c.sustained, .ar = 15, .dr = 13, .sl = 1, .rr = 13});
    key(true);
    run(2000);
    EXPECT_EQ(level(), c.expected) << "EG-TYP " << c.sustained;
    EXPECT_EQ(state(), EnvelopeState::kSustain);
  }
}

TEST_F(OplEnvelope, KeyOffInTheAttackReleasesFromTheCurrentLevel) {
  set({.ar = 4, .rr = 13});
  key(true);
  run(3000);
  const int reached = level();
  ASSERT_LT(reached, 511);
  key(false);
  run(1);
  EXPECT_EQ(state(), EnvelopeState::kRelease);
  EXPECT_EQ(level(), reached) << "no attack step with the key off";
  run(1);
  EXPECT_EQ(level(), reached + 1);
}

}  // namespace
