// The operator's building blocks: ROM tables, waveforms and sign, the DAC
// word, and the noise register.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "opl/dac.h"
#include "opl/noise.h"
#include "opl/rom_tables.h"
#include "opl/waveform.h"

namespace {

using opl::Waveform;

TEST(OplRomTables, EveryEntryMatchesItsFormulaInDoublePrecision) {
  for (int i = 0; i < opl::kRomSize; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    // Entry i samples the quarter sine at the middle of its step, i + 0.5, so the sine is never 0
    // and the logarithm stays finite. For i = 0, sin(0.00307) is about 8.35 halvings below 1, and
    // 8.35 * 256 rounds to 2137.
    const double ls =
        std::round(-std::log2(std::sin((i + 0.5) * std::numbers::pi / 512.0)) * 256.0);
    // Only the fraction above 1 is stored, in 1024ths: i = 128 gives (1.41421 - 1) * 1024 =
    // 424.15, so 424.
    const double ex = std::round((std::pow(2.0, i / 256.0) - 1.0) * 1024.0);
    EXPECT_EQ(opl::kLogSine[i], static_cast<int>(ls));
    EXPECT_EQ(opl::kExp[i], static_cast<int>(ex));
  }
}

// The sums cover the entries not listed one by one: a single wrong value anywhere in a table
// changes its sum.
TEST(OplRomTables, CheckpointsAndSumsMatchTheDie) {
  struct Case {
    const char* name;
    int value;
    int expected;
  };
  const Case cases[] = {
      {"LS[0]", opl::kLogSine[0], 2137},
      {"LS[1]", opl::kLogSine[1], 1731},
      {"LS[64]", opl::kLogSine[64], 352},
      {"LS[128]", opl::kLogSine[128], 127},
      {"LS[192]", opl::kLogSine[192], 29},
      {"LS[255]", opl::kLogSine[255], 0},
      {"EX[0]", opl::kExp[0], 0},
      {"EX[1]", opl::kExp[1], 3},
      {"EX[64]", opl::kExp[64], 194},
      {"EX[128]", opl::kExp[128], 424},
      {"EX[192]", opl::kExp[192], 698},
      {"EX[255]", opl::kExp[255], 1018},
      {"sum LS", opl::rom_sum(opl::kLogSine), 65406},
      {"sum EX", opl::rom_sum(opl::kExp), 115543},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST(OplOperatorOutput, CheckpointValues) {
  struct Case {
    const char* name;
    Waveform ws;
    int phase;
    int att_eu;
    int expected;
  };
  // 256 log units make one halving and an envelope unit is 8 of them. So 16 EU is half a halving,
  // 4084 / 1.414 = 2888, and 252 EU is 7.875 halvings, 4084 / 234.8 = 17. Negative results are
  // complements, hence -13 opposite 12.
  const Case cases[] = {
      {"sine peak", Waveform::kSine, 256, 0, 4084},
      {"sine trough", Waveform::kSine, 768, 0, -4085},
      {"sine start", Waveform::kSine, 0, 0, 12},
      {"sine eighth", Waveform::kSine, 128, 0, 2896},
      {"sine half", Waveform::kSine, 512, 0, -13},
      {"3 dB", Waveform::kSine, 256, 16, 2888},
      {"6 dB", Waveform::kSine, 256, 32, 2042},
      {"TL 63 alone", Waveform::kSine, 256, 252, 17},
      {"negative zero", Waveform::kSine, 768, 1013, -1},
      {"half-sine second half", Waveform::kHalfSine, 768, 0, 0},
      {"quarter-sine second quarter", Waveform::kQuarterSine, 300, 0, 0},
      {"abs-sine second half", Waveform::kAbsSine, 768, 0, 4084},
  };
  for (const Case& c : cases)
    EXPECT_EQ(opl::operator_output(c.ws, c.phase, c.att_eu), c.expected) << c.name;
}

// Each waveform's shape, stated through the sine: WS 1 is its first half and
// silence, WS 2 its first half twice, WS 3 its rising first quarter twice
// with silence between (not mirrored). Only the sine goes negative.
TEST(OplOperatorOutput, WaveformShapesFollowTheSine) {
  const auto sine = [](int p) { return opl::operator_output(Waveform::kSine, p, 0); };
  for (int p = 0; p < opl::kPhases; ++p) {
    SCOPED_TRACE("phase " + std::to_string(p));
    const bool first_half = p < 512;
    // Bit 8 of the phase is clear in 0-255 and 512-767, the first and third quarters, where the
    // sine's magnitude rises.
    const bool rising_quarter = (p & 256) == 0;
    EXPECT_EQ(opl::operator_output(Waveform::kHalfSine, p, 0), first_half ? sine(p) : 0);
    // Dropping bit 9 folds the second half onto the first: phase 768 reads the sine at 256.
    EXPECT_EQ(opl::operator_output(Waveform::kAbsSine, p, 0), sine(p & 511));
    EXPECT_EQ(opl::operator_output(Waveform::kQuarterSine, p, 0),
              rising_quarter ? sine(p & 255) : 0);
    // Strictly below 0 holds even where the magnitude is tiny, since the complement of 0 is
    // already -1.
    if (!first_half) {
      EXPECT_LT(sine(p), 0);
    }
    for (const Waveform ws : {Waveform::kHalfSine, Waveform::kAbsSine, Waveform::kQuarterSine}) {
      EXPECT_GE(opl::operator_output(ws, p, 0), 0);
    }
  }
}

// The negative half is the one's complement of the positive one: ~MAG.
TEST(OplOperatorOutput, NegativeSineHalfIsOnesComplement) {
  for (int p = 0; p < 512; ++p) {
    for (const int att : {0, 100, 500, 1013}) {
      SCOPED_TRACE("phase " + std::to_string(p) + " att " + std::to_string(att));
      EXPECT_EQ(opl::operator_output(Waveform::kSine, p + 512, att),
                -opl::operator_output(Waveform::kSine, p, att) - 1);
    }
  }
}

// 1013 EU is 8104 log units, more than 31 halvings, so even the peak of 4084 shifts down to 0. The
// sign is applied after that, which leaves -1 in the sine's second half.
TEST(OplOperatorOutput, FullyAttenuatedSineGivesNegativeZeroInItsNegativeHalf) {
  for (int p = 0; p < opl::kPhases; ++p) {
    SCOPED_TRACE("phase " + std::to_string(p));
    EXPECT_EQ(opl::operator_output(Waveform::kSine, p, 1013), p < 512 ? 0 : -1);
    EXPECT_EQ(opl::operator_output(Waveform::kAbsSine, p, 1013), 0);
  }
}

// Every 256 log units (32 EU, 6 dB) halve the amplitude.
TEST(OplOperatorOutput, ThirtyTwoEnvelopeUnitsHalveTheAmplitude) {
  // The bound keeps att + 32 within 1013, the largest attenuation an operator can have. Integer
  // division matches because the hardware shift also drops the fraction.
  for (int att = 0; att + 32 <= 1013; ++att) {
    const int a = opl::operator_output(Waveform::kSine, 256, att);
    const int b = opl::operator_output(Waveform::kSine, 256, att + 32);
    EXPECT_EQ(b, a / 2) << "att " << att;
  }
}

// The one-lookup magnitude the chip uses equals the two ROM stages for every
// wave entry and every attenuation an operator can have (0-1013 EU).
TEST(OplOperatorOutput, OneLookupEqualsTheExponentialStage) {
  for (const opl::WaveTable& table : opl::kWaveTables) {
    for (const opl::WaveEntry entry : table) {
      for (int att = 0; att <= 1013; ++att) {
        // The one-lookup form takes attenuation in log units, hence 8 * att.
        ASSERT_EQ(opl::wave_output_log(entry, static_cast<std::uint32_t>(8 * att)),
                  opl::wave_output(entry, att))
            << "entry " << entry << " att " << att;
      }
    }
  }
}

TEST(OplDac, SaturatesTheSumTo16Bits) {
  struct Case {
    int sum;
    int expected;
  };
  // The large sums are 18 operators at their extremes: 18 * 4084 = 73512 and 18 * -4085 = -73530.
  const Case cases[] = {{0, 0},           {32767, 32767},   {32768, 32767},   {73512, 32767},
                        {-32768, -32768}, {-32769, -32768}, {-73530, -32768}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(opl::saturate16(c.sum), c.expected) << c.sum;
}

TEST(OplDac, GrainKeepsTheFloatingPointWordsBits) {
  struct Case {
    int value;
    int expected;
  };
  // Values from -512 to 511 pass unchanged. Beyond that the step doubles with each doubling of the
  // magnitude: 2 from 512, 8 from 2048, 64 from 16384. Dropped bits round toward minus infinity,
  // so 4084 gives 4080 but -4085 gives -4088.
  const Case cases[] = {{4084, 4080},   {511, 511},     {1000, 1000},    {1023, 1022},
                        {-4085, -4088}, {-512, -512},   {-513, -514},    {0, 0},
                        {-1, -1},       {32767, 32704}, {-32768, -32768}};
  for (const Case& c : cases) {
    EXPECT_EQ(opl::dac_grain(static_cast<std::int16_t>(c.value)), c.expected) << c.value;
  }
}

// One step of the register as described: new bit = bit 0 XOR bit 14, shift
// right, new bit in at bit 22.
std::uint32_t one_noise_step(std::uint32_t nz) {
  const std::uint32_t fresh = (nz ^ (nz >> 14)) & 1u;
  return (nz >> 1) | (fresh << 22);
}

TEST(OplNoise, FirstFortyBitsFromReset) {
  std::string bits;
  std::uint32_t nz = opl::kNoiseReset;
  for (int i = 0; i < 40; ++i) {
    // The bit is read before the step, so the string starts with bit 0 of the reset state itself.
    bits += static_cast<char>('0' + opl::noise_bit(nz));
    nz = opl::noise_steps(nz, 1);
  }
  // The lone 1 feeds back into bit 22 on the first step and comes out at index 23. On its way down
  // it passes bit 14 and feeds in another 1, which comes out 9 bits later, at index 32.
  EXPECT_EQ(bits,
            "1" + std::string(22, '0') + "1" + std::string(8, '0') + "1" + std::string(7, '0'));
}

TEST(OplNoise, MultiStepEqualsSingleSteps) {
  std::uint32_t nz = opl::kNoiseReset;
  for (int round = 0; round < 2000; ++round) {
    // Up to 9 steps need only bits already in the register, as bit 14 + 8 is the top one. From the
    // tenth step on, the feedback uses bits made within the same jump, so the longer counts test
    // that case.
    for (int k = 1; k <= 18; ++k) {
      std::uint32_t expected = nz;
      for (int i = 0; i < k; ++i) expected = one_noise_step(expected);
      ASSERT_EQ(opl::noise_steps(nz, k), expected) << "state " << nz << " steps " << k;
    }
    nz = opl::noise_steps(nz, 7);
  }
}

// The bit a voice reads k steps on, read from the register as it stands.
TEST(OplNoise, BitAfterStepsIsTheBitThoseStepsBringDown) {
  std::uint32_t nz = opl::kNoiseReset;
  for (int round = 0; round < 2000; ++round) {
    std::uint32_t stepped = nz;
    // A new bit enters at bit 22, so for small k the answer is already in the register, at bit k.
    // The comparison comes before the step so that k = 0 is covered too.
    for (int k = 0; k < opl::kNoiseBits; ++k) {
      ASSERT_EQ(opl::noise_bit_after(nz, k), opl::noise_bit(stepped))
          << "state " << nz << " steps " << k;
      stepped = one_noise_step(stepped);
    }
    nz = opl::noise_steps(nz, 11);
  }
}

TEST(OplNoise, PeriodIsTwoToThe23MinusOne) {
  std::uint32_t nz = opl::kNoiseReset;
  std::uint32_t steps = 0;
  // The state starts at the reset value, so the test for a return must follow the first step. The
  // step limit ends the loop if the sequence never comes back, and the count then differs from the
  // expected 8388607, the number of nonzero 23-bit states.
  do {
    nz = opl::noise_steps(nz, 1);
    ++steps;
  } while (nz != opl::kNoiseReset && steps < (1u << 23));
  EXPECT_EQ(steps, (1u << 23) - 1);
}

}  // namespace
