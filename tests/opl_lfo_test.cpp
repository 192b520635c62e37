// The global tremolo and the LFO timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "opl/chip.h"
#include "opl/patch.h"

namespace {

constexpr int kCycleSamples = 13440;  // 210 positions x 64 samples

class OplTremolo : public ::testing::Test {
 protected:
  void run(std::size_t n) {
    scratch.resize(n);
    chip.generate(scratch.data(), n);
  }
  opl::Chip chip;
  std::vector<std::int16_t> scratch;
};

// P advances at the end of every sample with N mod 64 = 63; the triangle
// peaks at P = 105 with 26 EU (deep) or 6 EU (shallow).
TEST_F(OplTremolo, TriangleOverOneCycle) {
  struct Case {
    const char* name;
    std::uint8_t bd;
    int peak_eu;
  };
  for (const Case c : {Case{"deep", 0x80, 26}, Case{"shallow", 0x00, 6}}) {
    SCOPED_TRACE(c.name);
    chip.reset();
    chip.write(opl::kRegRhythm, c.bd);
    std::vector<int> values;
    for (int p = 0; p < 210; ++p) {
      const opl::ClockView clock = chip.inspect_clock();
      ASSERT_EQ(clock.tremolo_position, p);
      values.push_back(clock.tremolo_eu);
      run(63);
      ASSERT_EQ(chip.inspect_clock().tremolo_position, p) << "still at N mod 64 = 63";
      run(1);
    }
    EXPECT_EQ(chip.inspect_clock().tremolo_position, 0) << "period 13,440 samples";
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), c.peak_eu);
    EXPECT_EQ(values[105], c.peak_eu);
    EXPECT_EQ(values[0], 0);
    for (int p = 1; p < 105; ++p) {
      EXPECT_EQ(values[p], values[210 - p]) << "symmetric at " << p;
      EXPECT_GE(values[p], values[p - 1]) << "rising at " << p;
    }
  }
}

// An AM operator's attenuation follows the tremolo; one without AM does not.
TEST_F(OplTremolo, AmpModulationAddsTheTremoloToTheAttenuation) {
  chip.write(opl::kRegRhythm, 0x80);
  opl::write_operator(chip, 0, {.am = true, .sustained = true});
  opl::write_operator(chip, 3, {.sustained = true});
  opl::write_connection(chip, 0, 0, true);
  opl::write_note(chip, 0, 512, 4, true);
  run(1);
  for (int k = 0; k < 2 * kCycleSamples; k += 7) {
    const int trem = chip.inspect_clock().tremolo_eu;
    const std::uint32_t phase = chip.inspect_operator(0).phase_accumulator >> 9;
    run(1);
    ASSERT_EQ(chip.inspect_operator(0).output,
              opl::operator_output(opl::Waveform::kSine, static_cast<int>(phase), trem))
        << "sample " << k;
    ASSERT_EQ(chip.inspect_operator(3).output,
              opl::operator_output(opl::Waveform::kSine, static_cast<int>(phase), 0));
    run(6);
  }
}

// The tremolo value is formed at the end of a sample from P and the depth
// bit as they stand then, and used in the next: a BDh write made before
// sample t that changes the depth is first heard at t + 1. The AM bit of an
// operator, and the vibrato depth bit, act from sample t.
TEST_F(OplTremolo, NewDepthBitIsHeardOneSampleLater) {
  struct Case {
    const char* name;
    std::uint8_t bd;  // from reset
    std::uint8_t reg;
    std::uint8_t value;  // written before sample t
    int t;
    int trem_t;   // EU the AM operator gets in sample t
    int trem_t1;  // and in t + 1
  };
  // P = 105 over samples 6720-6783 (U = 105: deep 26, shallow 6); P = 7
  // over 448-511 (deep 1, shallow 0) and P = 8 from 512 (deep 2).
  const std::uint8_t am = 0x80 | 0x20 | 0x01;  // AM, sustained, MULT 1
  const Case cases[] = {
      {"deep on", 0x00, opl::kRegRhythm, 0x80, 6730, 6, 26},
      {"deep off", 0x80, opl::kRegRhythm, 0x00, 6730, 26, 6},
      {"deep on in the last sample of a step", 0x00, opl::kRegRhythm, 0x80, 511, 0, 2},
      {"deep on in the first sample of a step", 0x00, opl::kRegRhythm, 0x80, 512, 0, 2},
      {"vibrato depth only", 0x00, opl::kRegRhythm, 0x40, 6730, 6, 6},
      {"AM bit off", 0x80, opl::operator_register(opl::kRegAmVibEgKsrMult, 0), 0x21, 6730, 0, 0},
      {"AM bit on", 0x80, opl::operator_register(opl::kRegAmVibEgKsrMult, 3), am, 6730, 26, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.reset();
    chip.write(opl::kRegRhythm, c.bd);
    // Both operators heard alone through their output view: the modulator
    // with AM, the carrier without (the "AM bit on" case gives it AM).
    opl::write_operator(chip, 0, {.am = true, .sustained = true});
    opl::write_operator(chip, 3, {.sustained = true});
    opl::write_connection(chip, 0, 0, true);
    opl::write_note(chip, 0, 512, 4, true);
    run(static_cast<std::size_t>(c.t));
    chip.write(c.reg, c.value);
    const int slot = c.reg == opl::operator_register(opl::kRegAmVibEgKsrMult, 3) ? 3 : 0;
    for (const int trem : {c.trem_t, c.trem_t1}) {
      const std::uint32_t phase = chip.inspect_operator(slot).phase_accumulator >> 9;
      run(1);
      EXPECT_EQ(chip.inspect_operator(slot).output,
                opl::operator_output(opl::Waveform::kSine, static_cast<int>(phase), trem))
          << (trem == c.trem_t ? "sample t" : "sample t + 1");
    }
  }
}

// Q19: the LFOs are global and free running; key-ons do not restart them.
TEST_F(OplTremolo, KeyOnsDoNotRestartTheLfos) {
  opl::Chip untouched;
  run(5000);
  std::vector<std::int16_t> out(5000);
  untouched.generate(out.data(), out.size());
  for (int ch = 0; ch < opl::kChannels; ++ch) opl::write_note(chip, ch, 300, 4, true);
  chip.write(opl::kRegRhythm, 0x3F);
  run(3000);
  untouched.generate(out.data(), 3000);
  const opl::ClockView a = chip.inspect_clock();
  const opl::ClockView b = untouched.inspect_clock();
  EXPECT_EQ(a.tremolo_position, b.tremolo_position);
  EXPECT_EQ(a.vibrato_position, b.vibrato_position);
  EXPECT_EQ(a.envelope_counter, b.envelope_counter);
}

// The envelope clock: E alternates from 0; C counts the E = 1 samples; Z and
// L are latched from C before it goes up.
TEST_F(OplTremolo, EnvelopeClockLatchesZAndL) {
  for (int i = 0; i < 40000; ++i) {
    const opl::ClockView before = chip.inspect_clock();
    ASSERT_EQ(before.envelope_parity, i & 1);
    ASSERT_EQ(before.envelope_counter, static_cast<std::uint32_t>(i / 2));
    run(1);
    const opl::ClockView after = chip.inspect_clock();
    if (before.envelope_parity == 1) {
      const std::uint32_t c = before.envelope_counter & 0x1FFF;
      int z = 0;
      if (c != 0) {
        z = 1;
        for (std::uint32_t v = c; (v & 1) == 0; v >>= 1) ++z;
      }
      ASSERT_EQ(after.latched_z, z) << "C " << before.envelope_counter;
      ASSERT_EQ(after.latched_l, static_cast<int>(before.envelope_counter & 3));
    } else {
      ASSERT_EQ(after.latched_z, before.latched_z);
      ASSERT_EQ(after.latched_l, before.latched_l);
    }
  }
}

// The rates that step somewhere in a run, a latch at a time, are those the
// samples of the run step one by one: from either parity, over runs of
// every length a chunk can have, across the counter's 13-bit wrap.
TEST(OplEnvelopeClock, RatesSteppingOverARunAreThoseOfItsSamples) {
  opl::EnvelopeClock clock;
  for (int sample = 0; sample < 3 * 8192 * 2 + 300; ++sample) {
    for (const std::size_t count : {0, 1, 2, 3, 17, 63, 64}) {
      std::uint64_t expected = 0;
      opl::EnvelopeClock ahead = clock;
      for (std::size_t n = 0; n < count; ++n) {
        expected |= ahead.stepping_rates();
        ahead.advance();
      }
      ASSERT_EQ(clock.stepping_rates_over(count), expected)
          << "sample " << sample << ", " << count << " samples";
    }
    clock.advance();
  }
}

}  // namespace
