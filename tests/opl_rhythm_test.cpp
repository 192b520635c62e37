// The rhythm section: five percussion voices on channels 6-8, their
// replacement phases, the noise read per slot, keys and the doubled mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "opl/chip.h"
#include "opl/patch.h"

namespace {

using opl::Waveform;

constexpr int kBassMod = 12;
constexpr int kBassCar = 15;
constexpr int kHiHat = 13;
constexpr int kTom = 14;
constexpr int kSnare = 16;
constexpr int kCymbal = 17;

std::uint32_t bit(std::uint32_t v, int n) {
  return (v >> n) & 1u;
}

// The noise register after `steps` single steps.
std::uint32_t noise_after(std::uint32_t nz, int steps) {
  for (int i = 0; i < steps; ++i) nz = (nz >> 1) | (((nz ^ (nz >> 14)) & 1u) << 22);
  return nz;
}

std::uint32_t mix_bits(std::uint32_t h, std::uint32_t c) {
  return (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(c, 5)) | (bit(c, 3) ^ bit(c, 5));
}

// What the replaced voices see in one sample.
struct SampleInputs {
  std::uint32_t h = 0;       // HH's phase this sample
  std::uint32_t c_prev = 0;  // TC's phase latched in the last rhythm sample
  std::uint32_t c = 0;       // TC's phase this sample
  std::uint32_t n_hh = 0;    // noise bit at slot 13
  std::uint32_t n_sd = 0;    // noise bit at slot 16
};

class OplRhythm : public ::testing::Test {
 protected:
  // All six rhythm operators silent (never attacked half-sines); channels 7
  // and 8 with CON 1 and FB 7, which rhythm mode ignores.
  void SetUp() override {
    chip.write(opl::kRegTest, 0x20);
    for (int s = 12; s < 18; ++s) opl::write_operator(chip, s, {.ar = 0, .ws = 1});
    opl::write_note(chip, 6, 0x1C4, 3, false);
    opl::write_note(chip, 7, 0x2F1, 5, false);
    opl::write_note(chip, 8, 0x1A3, 6, false);
    opl::write_connection(chip, 7, 7, true);
    opl::write_connection(chip, 8, 7, true);
  }

  std::vector<std::int16_t> run(std::size_t n) {
    std::vector<std::int16_t> out(n);
    chip.generate(out.data(), n);
    return out;
  }

  std::uint32_t phase_of(int slot) const {
    return chip.inspect_operator(slot).phase_accumulator >> 9;
  }

  opl::Chip chip;
};

// Each replaced voice alone at full volume: the mix is twice its waveform at
// the documented phase, sample by sample.
TEST_F(OplRhythm, ReplacedPhasesOfHiHatSnareAndCymbal) {
  struct Case {
    const char* name;
    int slot;
    int key_bit;
    std::function<std::uint32_t(const SampleInputs&)> phase;
  };
  const Case cases[] = {
      {"hi-hat", kHiHat, opl::kRhythmHiHat,
       [](const SampleInputs& in) {
         const std::uint32_t x = mix_bits(in.h, in.c_prev);
         return 512 * x + ((x ^ in.n_hh) ? 0xD0u : 0x34u);
       }},
      {"snare", kSnare, opl::kRhythmSnare,
       [](const SampleInputs& in) { return 512 * bit(in.h, 8) + 256 * (bit(in.h, 8) ^ in.n_sd); }},
      {"cymbal", kCymbal, opl::kRhythmCymbal,
       [](const SampleInputs& in) { return 512 * mix_bits(in.h, in.c) + 0x80u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.reset();
    SetUp();
    opl::write_operator(chip, c.slot, {.sustained = true});
    chip.write(opl::kRegRhythm, static_cast<std::uint8_t>(0x20 | c.key_bit));
    SampleInputs in;
    for (int k = 0; k < 4000; ++k) {
      const std::uint32_t nz = chip.inspect_clock().noise;
      in.h = phase_of(kHiHat);
      in.c = phase_of(kCymbal);
      in.n_hh = noise_after(nz, 13) & 1u;
      in.n_sd = noise_after(nz, 16) & 1u;
      const int att = k == 0 ? 511 : 0;
      const int expected =
          2 * opl::operator_output(Waveform::kSine, static_cast<int>(c.phase(in)), att);
      ASSERT_EQ(run(1)[0], expected) << "sample " << k;
      in.c_prev = in.c;
    }
  }
}

// The tom-tom is a plain operator of its own phase: no modulation and no
// feedback, though channel 8 has FB 7.
TEST_F(OplRhythm, TomTomIsItsOwnPhaseDoubled) {
  opl::write_operator(chip, kTom, {.sustained = true});
  chip.write(opl::kRegRhythm, 0x20 | opl::kRhythmTom);
  for (int k = 0; k < 3000; ++k) {
    const int phase = static_cast<int>(phase_of(kTom));
    ASSERT_EQ(run(1)[0], 2 * opl::operator_output(Waveform::kSine, phase, k == 0 ? 511 : 0)) << k;
  }
}

// Q16: the bass drum is mixed at double amplitude and, in additive mode,
// drops its modulator.
TEST_F(OplRhythm, BassDrumIsDoubledAndDropsItsModulatorWhenAdditive) {
  opl::write_operator(chip, kBassCar, {.sustained = true});
  opl::write_note(chip, 6, 512, 1, false);  // one phase unit per sample
  chip.write(opl::kRegRhythm, 0x20 | opl::kRhythmBassDrum);
  const std::vector<std::int16_t> alone = run(2048);
  EXPECT_EQ(*std::max_element(alone.begin(), alone.end()), 8168);
  EXPECT_EQ(*std::min_element(alone.begin(), alone.end()), -8170);

  struct Case {
    const char* name;
    bool additive;
  };
  for (const Case c : {Case{"FM", false}, Case{"additive", true}}) {
    SCOPED_TRACE(c.name);
    chip.reset();
    SetUp();
    opl::write_operator(chip, kBassMod, {.sustained = true, .mult = 2, .tl = 4});
    opl::write_operator(chip, kBassCar, {.sustained = true});
    opl::write_connection(chip, 6, 0, c.additive);
    opl::write_note(chip, 6, 512, 1, false);
    chip.write(opl::kRegRhythm, 0x20 | opl::kRhythmBassDrum);
    const std::vector<std::int16_t> out = run(2000);
    for (int k = 1; k < 2000; ++k) {
      const int m = opl::operator_output(Waveform::kSine, 2 * k, 16);
      const int car = opl::operator_output(Waveform::kSine, k + (c.additive ? 0 : m), 0);
      ASSERT_EQ(out[k], 2 * car) << "sample " << k;
    }
  }
}

TEST_F(OplRhythm, VoicesAddUpDoubled) {
  for (const int s : {kBassCar, kHiHat, kTom, kSnare, kCymbal}) {
    opl::write_operator(chip, s, {.sustained = true, .tl = 6});
  }
  chip.write(opl::kRegRhythm, 0x3F);
  run(5);
  for (int k = 0; k < 500; ++k) {
    int sum = 0;
    const std::vector<std::int16_t> out = run(1);
    for (const int s : {kBassCar, kHiHat, kTom, kSnare, kCymbal})
      sum += chip.inspect_operator(s).output;
    ASSERT_EQ(out[0], 2 * sum) << "sample " << k;
  }
}

// Each operator's key is its channel's KEY-ON or its rhythm bit; rhythm mode
// off drops the rhythm bits.
TEST_F(OplRhythm, KeysAreChannelKeyOrRhythmBit) {
  struct Case {
    const char* name;
    std::uint8_t bd;
    int keyed_channel;  // -1: none
    std::vector<int> keyed_slots;
  };
  const Case cases[] = {
      {"all rhythm keys", 0x3F, -1, {12, 13, 14, 15, 16, 17}},
      {"bass drum keys both operators", 0x30, -1, {12, 15}},
      {"hi-hat", 0x21, -1, {13}},
      {"snare", 0x28, -1, {16}},
      {"tom-tom", 0x24, -1, {14}},
      {"cymbal", 0x22, -1, {17}},
      {"rhythm off ignores the bits", 0x1F, -1, {}},
      {"channel 7 key with rhythm", 0x22, 7, {13, 16, 17}},
      {"channel 7 key without rhythm", 0x00, 7, {13, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int ch = 6; ch < 9; ++ch) opl::write_note(chip, ch, 0x100, 4, ch == c.keyed_channel);
    chip.write(opl::kRegRhythm, c.bd);
    for (int s = 12; s < 18; ++s) {
      const bool expected =
          std::find(c.keyed_slots.begin(), c.keyed_slots.end(), s) != c.keyed_slots.end();
      EXPECT_EQ(chip.inspect_operator(s).key, expected) << "slot " << s;
    }
  }
}

// The cymbal's phase bits reach the hi-hat only through the latch, which
// rhythm mode alone updates.
TEST_F(OplRhythm, HiHatSeesTheCymbalPhaseOfTheLastRhythmSample) {
  opl::write_operator(chip, kHiHat, {.sustained = true});
  opl::write_note(chip, 7, 0x2F1, 5, true);  // HH sounds as channel 7's modulator
  run(777);                                  // rhythm off: the latch keeps its reset value 0
  ASSERT_EQ(chip.inspect_operator(kHiHat).level_eu, 0);
  ASSERT_NE(phase_of(kCymbal), 0u);
  chip.write(opl::kRegRhythm, 0x20);
  const std::uint32_t nz = chip.inspect_clock().noise;
  const std::uint32_t x = mix_bits(phase_of(kHiHat), 0);
  ASSERT_NE(x, mix_bits(phase_of(kHiHat), phase_of(kCymbal)))
      << "the latch makes a difference here";
  const std::uint32_t n = noise_after(nz, 13) & 1u;
  const int phase = static_cast<int>(512 * x + ((x ^ n) ? 0xD0 : 0x34));
  EXPECT_EQ(run(1)[0], 2 * opl::operator_output(Waveform::kSine, phase, 0));
}

}  // namespace
