// Phase generator: increments, pitch, key-on phase reset, vibrato.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "opl/chip.h"
#include "opl/patch.h"
#include "opl/phase.h"

namespace {

// Programs one FM voice through register writes and checks how its carrier's phase advances, both
// through the chip's inspection calls and through rendered samples. Tests set a pitch and patch
// with play(), advance time with run(), then read the accumulator or increment, so expected values
// depend on the exact number of samples run. Chip state carries over between play() calls within a
// test, including the phase and the free-running vibrato clock.
constexpr int kChannel = 0;
const int kModulator = opl::slot_of_channel(kChannel, 0);
const int kCarrier = opl::slot_of_channel(kChannel, 1);

// Channel 0 sounding its carrier alone: the modulator is a half-sine that is
// never attacked (AR 0), so it outputs exactly 0 and modulates nothing.
class OplPhase : public ::testing::Test {
 protected:
  // On the YM3812, waveform writes take effect only while this bit is set. The modulator needs
  // waveform 1: a silent full sine still gives -1 in its negative half, while the half-sine gives
  // 0 there.
  void SetUp() override { chip.write(opl::kRegTest, 0x20); }

  // Both patches are written before the key-on, so the note starts with its final settings.
  // Nothing advances until run(), yet the increment can be inspected right away.
  void play(int fnum, int blk, opl::OperatorPatch carrier) {
    opl::write_operator(chip, kModulator, {.ar = 0, .ws = 1});
    opl::write_operator(chip, kCarrier, carrier);
    opl::write_note(chip, kChannel, fnum, blk, true);
  }

  std::vector<std::int16_t> run(std::size_t n) {
    std::vector<std::int16_t> out(n);
    chip.generate(out.data(), n);
    return out;
  }

  std::uint32_t acc() const { return chip.inspect_operator(kCarrier).phase_accumulator; }

  opl::Chip chip;
  const opl::OperatorPatch sustained_{.sustained = true};
};

TEST_F(OplPhase, IncrementFromFnumberBlockAndMultiplier) {
  struct Case {
    int fnum;
    int blk;
    int mult;
    std::uint32_t expected;
  };
  // The increment is F shifted left by the block, halved, then multiplied: 577 * 16 / 2 = 4616,
  // and MULT 0 halves that to 2308. Halving comes first, so F = 1 in block 0 stays 0 even at MULT
  // 15. The 982080 case is wider than the 19-bit accumulator, so the increment must be reported
  // unwrapped.
  const Case cases[] = {
      {577, 4, 1, 4616}, {577, 4, 0, 2308}, {577, 4, 11, 46160}, {577, 4, 15, 69240},
      {580, 4, 1, 4640}, {1, 0, 1, 0},      {1, 0, 15, 0},       {1023, 7, 15, 982080},
      {3, 0, 1, 1},      {512, 1, 1, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("F " + std::to_string(c.fnum) + " block " + std::to_string(c.blk) + " MULT " +
                 std::to_string(c.mult));
    play(c.fnum, c.blk, {.mult = c.mult});
    EXPECT_EQ(chip.inspect_operator(kCarrier).increment, c.expected);
  }
}

// MULT 10/11, 12/13 and 14/15 are the same multiplier; MULT 0 is one half.
TEST_F(OplPhase, MultiplierHasNoElevenThirteenOrFourteen) {
  // F = 512 in block 5 gives 512 * 32 / 2 = 8192, which is even, so the one-half multiplier is
  // exact at 4096.
  const double expected[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
  for (int mult = 0; mult < 16; ++mult) {
    play(512, 5, {.mult = mult});
    EXPECT_EQ(chip.inspect_operator(kCarrier).increment,
              static_cast<std::uint32_t>(8192 * expected[mult]))
        << "MULT " << mult;
  }
}

// Pitch measured from the output's rising zero crossings over two seconds.
TEST_F(OplPhase, HeldToneHasTheFrequencyOfItsIncrement) {
  struct Case {
    int fnum;
    int blk;
    int mult;
    double hz;
  };
  const Case cases[] = {{577, 4, 1, 437.72},
                        {580, 4, 1, 440.0},
                        {577, 4, 0, 218.86},
                        {289, 3, 2, 219.24},
                        {400, 2, 10, 758.60}};
  for (const Case& c : cases) {
    SCOPED_TRACE("F " + std::to_string(c.fnum) + " block " + std::to_string(c.blk));
    opl::Chip fresh;
    // A new chip drops the previous case's phase and envelope, and also the waveform enable bit,
    // so SetUp() has to run again before play().
    chip = fresh;
    SetUp();
    play(c.fnum, c.blk, {.sustained = true, .mult = c.mult});
    const std::vector<std::int16_t> out = run(2 * opl::kSampleRateHz);
    int first = -1;
    int last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
      // A sample in the negative half is at most -1 even when its magnitude is 0, so the sign
      // alone marks the half-wave boundary.
      if (out[i - 1] < 0 && out[i] >= 0) {
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
        ++crossings;
      }
    }
    ASSERT_GT(crossings, 2);
    // N crossings enclose N - 1 periods. Averaging over the whole span leaves an error of about
    // one sample in two seconds, under 0.01 Hz for these pitches and well inside the 0.05
    // tolerance.
    const double period_samples = static_cast<double>(last - first) / (crossings - 1);
    EXPECT_NEAR(opl::kSampleRateHz / period_samples, c.hz, 0.05);
  }
}

TEST_F(OplPhase, BlockZeroDropsTheLowestFnumberBit) {
  play(1, 0, {.mult = 15});
  run(10000);
  EXPECT_EQ(acc(), 0u);
  play(2, 0, {.mult = 1});
  EXPECT_EQ(chip.inspect_operator(kCarrier).increment, 1u);
}

// The key-on sample still uses the old phase; then the accumulator is
// cleared and that sample's increment added at once. Key-off leaves it.
TEST_F(OplPhase, KeyOnClearsTheAccumulatorAfterTheKeyOnSample) {
  play(577, 4, sustained_);
  run(1000);
  opl::write_note(chip, kChannel, 577, 4, false);
  const std::uint32_t before_off = acc();
  run(1);
  EXPECT_EQ(acc(), (before_off + 4616) & opl::kPhaseAccumulatorMask) << "key-off keeps the phase";
  run(500);
  const std::uint32_t before_on = acc();
  // From a phase of 0, the checks below would pass even without a reset.
  ASSERT_NE(before_on, 0u);
  opl::write_note(chip, kChannel, 577, 4, true);
  run(1);
  // 4616 rather than 0, because the clear and the increment happen in the same sample.
  EXPECT_EQ(acc(), 4616u);
  run(1);
  EXPECT_EQ(acc(), 2u * 4616u);
}

TEST_F(OplPhase, PhaseRunsWhileTheOperatorIsSilent) {
  play(577, 4, {.ar = 0});  // never attacks: silent
  run(100);
  EXPECT_EQ(chip.inspect_operator(kCarrier).level_eu, opl::kLevelSilent);
  EXPECT_EQ(acc(), (100u * 4616u) & opl::kPhaseAccumulatorMask);
}

// Changing F-number, block or MULT mid-note keeps the phase continuous.
TEST_F(OplPhase, PitchChangesKeepThePhase) {
  play(577, 4, sustained_);
  run(333);
  struct Step {
    const char* name;
    int fnum;
    int blk;
    int mult;
  };
  const Step steps[] = {{"F-number", 700, 4, 1}, {"block", 700, 6, 1}, {"MULT", 700, 6, 7}};
  for (const Step& s : steps) {
    const std::uint32_t before = acc();
    // The whole patch is rewritten, so sustained must be repeated. The note write below keeps the
    // key bit set, which makes no new key-on and so no phase reset.
    opl::write_operator(chip, kCarrier, {.sustained = true, .mult = s.mult});
    opl::write_note(chip, kChannel, s.fnum, s.blk, true);
    run(1);
    EXPECT_EQ(acc(),
              (before + opl::phase_increment(s.fnum, s.blk, s.mult)) & opl::kPhaseAccumulatorMask)
        << s.name;
    // Moves the phase on before the next change, which builds on this one: each step alters a
    // single value.
    run(77);
  }
}

// F = 577 has r = 4; each 1024-sample step of V applies the next offset.
TEST_F(OplPhase, VibratoOffsetsFollowTheEightPositions) {
  struct Case {
    const char* name;
    bool deep;
    int offsets[8];
  };
  const Case cases[] = {{"deep", true, {0, 2, 4, 2, 0, -2, -4, -2}},
                        {"shallow", false, {0, 1, 2, 1, 0, -1, -2, -1}}};
  for (const Case& c : cases) {
    opl::Chip fresh;
    chip = fresh;
    SetUp();
    chip.write(opl::kRegRhythm, c.deep ? 0x40 : 0x00);
    play(577, 4, {.vib = true, .sustained = true});
    for (int cycle = 0; cycle < 2; ++cycle) {
      for (int v = 0; v < 8; ++v) {
        SCOPED_TRACE(std::string(c.name) + " V " + std::to_string(v));
        EXPECT_EQ(chip.inspect_clock().vibrato_position, v);
        EXPECT_EQ(chip.inspect_operator(kCarrier).increment,
                  opl::phase_increment(577 + c.offsets[v], 4, 1));
        // Splitting the step into 1023 + 1 samples pins the change to the exact sample: a clock
        // running one sample early or late fails one of the two position checks.
        run(1023);
        EXPECT_EQ(chip.inspect_clock().vibrato_position, v) << "still at sample 1023 of the step";
        run(1);
      }
    }
  }
}

// r = F-number bits 9-7, so F < 128 has no vibrato.
TEST_F(OplPhase, VibratoScalesWithTheTopFnumberBits) {
  chip.write(opl::kRegRhythm, 0x40);
  struct Case {
    int fnum;
    int peak_offset;  // at V = 2, deep
  };
  const Case cases[] = {{127, 0}, {128, 1}, {255, 1}, {256, 2}, {640, 5}, {1023, 7}};
  for (const Case& c : cases) {
    play(c.fnum, 3, {.vib = true, .sustained = true});
    SCOPED_TRACE("F " + std::to_string(c.fnum));
    // V = 2 and V = 6 are the extremes, where deep vibrato applies the full r: F = 640 has r = 640
    // >> 7 = 5, giving +5 and -5.
    EXPECT_EQ(opl::vibrato_offset(2, c.fnum, true), c.peak_offset);
    EXPECT_EQ(opl::vibrato_offset(6, c.fnum, true), -c.peak_offset);
  }
  play(127, 3, {.vib = true, .sustained = true});
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(chip.inspect_operator(kCarrier).increment, opl::phase_increment(127, 3, 1))
        << "V " << v;
    run(1024);
  }
}

// Key scaling reads the register F-number even while vibrato moves it across
// a key-scale boundary (F = 511 + 3 = 514 sets bit 9 and F >> 6 = 8).
TEST_F(OplPhase, KeyScalingIgnoresVibrato) {
  chip.write(opl::kRegRhythm, 0x40);
  // These settings expose a leak of the vibrato F-number. With KSR on, the key scale would go from
  // 14 to 15; with it off, both would shift down to 3 and hide the change. KSL 3 likewise weights
  // the step from F >> 6 = 7 to 8 most heavily.
  play(511, 7, {.vib = true, .sustained = true, .ksr = true, .ksl = 3, .ar = 10});
  const opl::OperatorView at_rest = chip.inspect_operator(kCarrier);
  run(2 * 1024);  // V = 2: +r = +3
  const opl::OperatorView at_peak = chip.inspect_operator(kCarrier);
  EXPECT_EQ(at_peak.increment, opl::phase_increment(514, 7, 1));
  EXPECT_EQ(at_peak.base_attenuation_eu, at_rest.base_attenuation_eu);
  EXPECT_EQ(at_peak.rate, at_rest.rate);
}

// Vibrato is global and free running: a key-on does not restart it.
TEST_F(OplPhase, KeyOnDoesNotRestartVibrato) {
  chip.write(opl::kRegRhythm, 0x40);
  // Ends ten samples into V = 3, where deep vibrato adds r >> 1 = 2 to F = 577, hence 579 below. A
  // restart at key-on would show V = 0 and an unshifted 577.
  run(3 * 1024 + 10);
  play(577, 4, {.vib = true, .sustained = true});
  run(1);
  EXPECT_EQ(chip.inspect_clock().vibrato_position, 3);
  EXPECT_EQ(chip.inspect_operator(kCarrier).increment, opl::phase_increment(579, 4, 1));
}

}  // namespace
