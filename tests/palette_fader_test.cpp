// The palette fader: its 40-bit arithmetic and the DAC writes of a fade.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "palette/fader.h"
#include "palette/real40.h"
#include "tests/support/recorder.h"

namespace {

// The ten results in which the 40-bit evaluation lands just below an exact
// half, so the value written is one less than v*k/24 rounded half up.
struct Exception {
  // Direction matters as much as the scale: a fade-out works from 1 - step/24, so the same k can
  // round differently than in a fade-in.
  bool fade_out;
  int step;
  int value;
  int written;
};
// In each entry value*k is an odd multiple of 12, so the quotient ends in exactly one half. For
// {false, 14, 54, 31}, 54*14/24 = 31.5, which rounds half up to 32, but 31 is written.
constexpr Exception kExceptions[] = {
    {false, 14, 54, 31}, {true, 13, 60, 27}, {true, 19, 12, 2}, {true, 19, 36, 7},
    {true, 19, 60, 12},  {true, 22, 6, 0},   {true, 22, 18, 1}, {true, 22, 30, 2},
    {true, 22, 42, 3},   {true, 22, 54, 4},
};

// Adding 12, half the divisor, before the integer division rounds half up: 60 at fade-out step 13
// has k = 11, and (660 + 12) / 24 = 28.
int IntegerFormula(int value, int step, bool fade_out) {
  const int k = fade_out ? 24 - step : step;
  return (value * k + 12) / 24;
}

// Both directions, 25 steps and 64 levels make the 3200 results. Comparing whole sets fails on an
// extra difference as well as on a missing one.
TEST(FadeValue, MatchesTheIntegerFormulaExceptForExactlyTheTenCasesOverAll3200Results) {
  std::set<std::tuple<bool, int, int>> differences;
  for (const bool fade_out : {false, true}) {
    for (int step = 0; step < kFadeSteps; ++step) {
      for (int value = 0; value < 64; ++value) {
        const int written = FadeValue(static_cast<std::uint8_t>(value), step, fade_out);
        const int formula = IntegerFormula(value, step, fade_out);
        if (written != formula) {
          // A difference may only be one too low; any other deviation fails here even for a listed
          // case.
          EXPECT_EQ(written, formula - 1)
              << "fade_out=" << fade_out << " step=" << step << " v=" << value;
          differences.insert({fade_out, step, value});
        }
      }
    }
  }
  std::set<std::tuple<bool, int, int>> expected;
  for (const Exception& e : kExceptions) {
    expected.insert({e.fade_out, e.step, e.value});
    // The set holds only which cases differ, so the written value is pinned separately.
    EXPECT_EQ(FadeValue(static_cast<std::uint8_t>(e.value), e.step, e.fade_out), e.written)
        << "fade_out=" << e.fade_out << " step=" << e.step << " v=" << e.value;
  }
  EXPECT_EQ(differences, expected);
}

// Why the arithmetic is modelled at all: plain doubles give other values.
TEST(FadeValue, DoublePrecisionWouldDisagreeIn37Places) {
  int disagreements = 0;
  for (const bool fade_out : {false, true}) {
    for (int step = 0; step < kFadeSteps; ++step) {
      double f = step / 24.0;
      if (fade_out) f = 1.0 - f;
      for (int value = 0; value < 64; ++value) {
        // The operands are never negative, so the cast truncates downwards and this is round half
        // up in doubles.
        const int by_double = static_cast<int>(value * f + 0.5);
        if (by_double != FadeValue(static_cast<std::uint8_t>(value), step, fade_out))
          ++disagreements;
      }
    }
  }
  EXPECT_EQ(disagreements, 37);
  // Two exact halves that part ways: 3*4/24 is rounded up to 1, while 6*2/24 falls to 0.
  EXPECT_EQ(FadeValue(3, 20, true), 1);
  EXPECT_EQ(FadeValue(6, 22, true), 0);
}

TEST(FadeValue, KnownSequencesAndMonotonicity) {
  // Indexed by step. Step 4 is a half, 63*4/24 = 10.5, and goes up to 11.
  const int kSixtyThree[] = {0,  3,  5,  8,  11, 13, 16, 18, 21, 24, 26, 29, 32,
                             34, 37, 39, 42, 45, 47, 50, 53, 55, 58, 60, 63};
  const int kFortyTwo[] = {0,  2,  4,  5,  7,  9,  11, 12, 14, 16, 18, 19, 21,
                           23, 25, 26, 28, 30, 32, 33, 35, 37, 39, 40, 42};
  for (int step = 0; step < kFadeSteps; ++step) {
    EXPECT_EQ(FadeValue(63, step, false), kSixtyThree[step]) << "step " << step;
    // Reading the table backwards works because 63 is in none of the exceptions. The table for 42
    // is checked for the fade-in only: fading out at step 22 gives 3, not the 4 of kFortyTwo[2].
    EXPECT_EQ(FadeValue(63, step, true), kSixtyThree[24 - step]) << "step " << step;
    EXPECT_EQ(FadeValue(42, step, false), kFortyTwo[step]) << "step " << step;
  }
  // Not a mirror: k = 14 both times, two different results.
  EXPECT_EQ(FadeValue(54, 14, false), 31);
  EXPECT_EQ(FadeValue(54, 10, true), 32);
  EXPECT_EQ(FadeValue(6, 2, false), 1);
  EXPECT_EQ(FadeValue(4, 3, false), 1);
  for (int value = 0; value < 64; ++value) {
    // Starts at 1 because each step is compared with the one before it; equal neighbours are
    // allowed, as dark levels repeat.
    for (int step = 1; step < kFadeSteps; ++step) {
      const auto v = static_cast<std::uint8_t>(value);
      EXPECT_GE(FadeValue(v, step, false), FadeValue(v, step - 1, false));
      EXPECT_LE(FadeValue(v, step, true), FadeValue(v, step - 1, true));
    }
  }
}

TEST(Real40, RoundsTiesAwayFromZero) {
  using namespace real40;
  // 2^40 + 1 needs 41 bits: the dropped bit is an exact half, rounded up.
  const Real tie = Round((static_cast<Wide>(1) << 40) + 1, 0);
  // Halving 2^40 + 1 gives 2^39 + 1/2, so the significand rounds to 2^39 + 1 and the exponent of 1
  // makes up for the shift.
  EXPECT_EQ(tie.significand, (std::uint64_t{1} << 39) + 1);
  EXPECT_EQ(tie.exponent, 1);
  // 1/3 * 3 comes back as exactly 1.
  const Real third = Divide(FromInt(1), FromInt(3));
  EXPECT_EQ(Multiply(third, FromInt(3)), FromInt(1));
  EXPECT_EQ(RoundHalfUp(Divide(FromInt(5), FromInt(2))), 3u);
  // Zero has no leading one bit to normalise, so a difference that cancels out is a case of its
  // own.
  EXPECT_EQ(RoundHalfUp(Subtract(FromInt(1), FromInt(1))), 0u);
}

void FadeProgram() {
  // The program is passed as a plain function and takes no arguments, so it builds its palette
  // itself. The modulus keeps each component within the DAC's 0-63.
  static const Palette saved = [] {
    Palette p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i % 64);
    return p;
  }();
  FadePalette(saved, false);
  FadePalette(saved, false);
  FadePalette(saved, true);
}

TEST(FadePalette, WritesAll64RegistersIn25StepsEachFollowedBy15Ms) {
  test::MachineRun run({});
  run.Start(&FadeProgram);
  const auto dac = run.recorder.Of(test::Event::Kind::kDac);
  const auto waits = run.recorder.Of(test::Event::Kind::kWait);
  // Three fades of 25 steps, each step a single block write.
  ASSERT_EQ(dac.size(), 75u);
  ASSERT_EQ(waits.size(), 75u);
  for (std::size_t i = 0; i < dac.size(); ++i) {
    EXPECT_EQ(dac[i].a, 0);
    EXPECT_EQ(dac[i].b, 64);
    EXPECT_EQ(waits[i].a, 15);
    EXPECT_EQ(waits[i].t, dac[i].t) << "each write is followed by its wait";
  }
  // The first fade-in starts from black and ends on the saved palette; the
  // second makes the same 25 writes again; the fade-out ends in black.
  EXPECT_EQ(dac[0].text, std::string(192, '\0'));
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(dac[static_cast<std::size_t>(i)].text, dac[static_cast<std::size_t>(i) + 25].text);
  // Write 50 is step 0 of the fade-out, at full brightness, so it repeats the last write of a
  // fade-in.
  EXPECT_EQ(dac[50].text, dac[24].text);
  EXPECT_EQ(dac[74].text, std::string(192, '\0'));
  EXPECT_EQ(static_cast<std::uint8_t>(dac[24].text[63]), 63);
  // 74 waits come before the last write, putting it at 1110 ms; the writes themselves take no
  // modelled time.
  EXPECT_EQ(dac[74].t, 74 * 15 * pc::kNanosPerMs);
}

}  // namespace
