// The render voice by voice: the same samples as the plain render, and
// each voice's terms adding up to the mix, sample for sample, on both
// chips, with rhythm mode, four-operator voices (joined whole and by
// half), held channels, side bits and the side latch timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "opl/board.h"
#include "opl/chip.h"

namespace {

struct Write {
  std::uint16_t reg;
  std::uint8_t value;
};

// A loud program: every operator of both banks given a random patch that
// is heard, every channel keyed at a random pitch, with `extra` after.
std::vector<Write> program(unsigned seed, bool opl3, const std::vector<Write>& extra) {
  std::mt19937 rng(seed);
  std::vector<Write> p;
  const auto w = [&p](int reg, int value) {
    p.push_back({static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value)});
  };
  if (opl3) w(0x105, 0x01);
  w(0x01, 0x20);
  const int banks = opl3 ? 2 : 1;
  for (int bank = 0; bank < banks; ++bank) {
    for (int slot = 0; slot < 18; ++slot) {
      const int o = 0x100 * bank + slot + 2 * (slot / 6);
      w(0x20 + o, static_cast<int>(rng() & 0xFF));
      w(0x40 + o, static_cast<int>(rng() & 0x0F));
      w(0x60 + o, 0xF0 | static_cast<int>(rng() & 0x0F));
      w(0x80 + o, static_cast<int>(rng() & 0xFF));
      w(0xE0 + o, static_cast<int>(rng() % (opl3 ? 8 : 4)));
    }
    for (int k = 0; k < 9; ++k) {
      const int c = 0x100 * bank + k;
      w(0xC0 + c, opl3 ? static_cast<int>(rng() & 0xFF) : static_cast<int>(rng() & 0x0F));
      // channel 5 at F-number 0: its phases stand still and it may be held
      w(0xA0 + c, k == 5 ? 0 : static_cast<int>(rng() & 0xFF));
      w(0xB0 + c, 0x20 | (k == 5 ? 0x10 : static_cast<int>(rng() & 0x1F)));
    }
  }
  p.insert(p.end(), extra.begin(), extra.end());
  return p;
}

// Renders `p` (then `later` after 300 samples) both ways; "" when the
// samples agree and the voices add up to them, else the first difference.
std::string check(opl::ChipType type, const opl::Options& options, const std::vector<Write>& p,
                  const std::vector<Write>& later = {}) {
  opl::Chip plain(type, options);
  opl::Chip voiced(type, options);
  constexpr std::size_t kHalf = 300;
  std::vector<std::int16_t> want(4 * kHalf);
  std::vector<std::int16_t> got(4 * kHalf);
  std::vector<opl::VoiceFrame> voices(2 * kHalf);
  for (int part = 0; part < 2; ++part) {
    for (const Write& w : part == 0 ? p : later) {
      plain.write(w.reg, w.value);
      voiced.write(w.reg, w.value);
    }
    const std::size_t at = part * kHalf;
    plain.generate_stereo(want.data() + 2 * at, kHalf);
    voiced.generate_voices(got.data() + 2 * at, voices.data() + at, kHalf);
  }
  for (std::size_t n = 0; n < 2 * kHalf; ++n) {
    for (int side = 0; side < 2; ++side) {
      const std::size_t k = 2 * n + static_cast<std::size_t>(side);
      if (got[k] != want[k]) return "sample " + std::to_string(n) + ": not the plain render's";
      const auto& terms = side == 0 ? voices[n].left : voices[n].right;
      int sum = 0;
      for (const int t : terms) sum += t;
      if (std::clamp(sum, -32768, 32767) != want[k]) {
        return "sample " + std::to_string(n) + ", side " + std::to_string(side) +
               ": the voices add up to " + std::to_string(sum) + ", the mix is " +
               std::to_string(want[k]);
      }
    }
  }
  return "";
}

std::vector<Write> rhythm_and_pairs(std::vector<Write> w) {
  w.push_back({0x104, 0x2D});
  return w;
}

TEST(OplVoices, TermsAddUpToTheMix) {
  const std::vector<Write> rhythm = {{0xBD, 0x3F}, {0xA6, 0x40}, {0xA7, 0x80}, {0xA8, 0x60}};
  struct Case {
    const char* name;
    opl::ChipType type;
    opl::Options options;
    std::vector<Write> extra;
    std::vector<Write> later;
  };
  const std::vector<Case> cases = {
      {"YM3812", opl::ChipType::kYm3812, {}, {}, {}},
      {"YM3812, rhythm", opl::ChipType::kYm3812, {}, rhythm, {{0xBD, 0x25}}},
      {"YM3812, delayed modulator",
       opl::ChipType::kYm3812,
       {.delayed_modulator = true},
       rhythm,
       {}},
      {"OPL3", opl::ChipType::kYmf262, {}, {}, {{0xC4, 0x21}, {0x1C2, 0x10}}},
      {"OPL3, rhythm and pairs",
       opl::ChipType::kYmf262,
       {},
       rhythm_and_pairs(rhythm),
       {{0xBD, 0x31}}},
      {"OPL3, half-joined pairs",
       opl::ChipType::kYmf262,
       {},
       {{0x104, 0x3F}, {0x105, 0x00}, {0xC3, 0x31}, {0x1C0, 0x30}, {0x105, 0x01}},
       {{0xA0, 0x80}, {0xB0, 0x2A}}},
      {"OPL3 without the side latch timing",
       opl::ChipType::kYmf262,
       {.side_latch_timing = false},
       rhythm_and_pairs(rhythm),
       {{0x104, 0x00}}},
      {"OPL3, NEW = 0", opl::ChipType::kYmf262, {}, {{0x105, 0x00}, {0xC1, 0x31}}, {}},
  };
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      EXPECT_EQ(check(c.type, c.options, program(seed, c.type == opl::ChipType::kYmf262, c.extra),
                      c.later),
                "")
          << c.name << ", seed " << seed;
    }
  }
}

// Over `n` samples of `p`: whether each voice was ever heard (beyond the
// negative zero of a silent operator).
std::vector<bool> heard(opl::ChipType type, const std::vector<Write>& p, std::size_t n) {
  opl::Chip chip(type);
  for (const Write& w : p) chip.write(w.reg, w.value);
  std::vector<std::int16_t> out(2 * n);
  std::vector<opl::VoiceFrame> voices(n);
  chip.generate_voices(out.data(), voices.data(), n);
  std::vector<bool> loud(opl::kVoices);
  for (const opl::VoiceFrame& v : voices) {
    for (std::size_t k = 0; k < loud.size(); ++k) {
      if (std::abs(v.left[k]) > 2 || std::abs(v.right[k]) > 2) loud[k] = true;
    }
  }
  return loud;
}

TEST(OplVoices, EachRhythmVoiceAndEachFourOperatorVoiceApart) {
  // The snare alone (channel 7's carrier slot), in rhythm mode.
  const std::vector<Write> snare = {
      {0x34, 0x01}, {0x54, 0x00}, {0x74, 0xF0}, {0x94, 0x00}, {0xBD, 0x28}};
  for (const auto type : {opl::ChipType::kYm3812, opl::ChipType::kYmf262}) {
    const std::vector<bool> loud = heard(type, snare, 200);
    for (int k = 0; k < opl::kVoices; ++k) EXPECT_EQ(loud[k], k == opl::kVoiceSnare) << k;
  }
  // The four-operator voice 0 + 3 (every operator a full sine), counted on
  // channel 3; split by a C3h write at NEW = 0, both channels are heard.
  std::vector<Write> pair = {{0x105, 0x01}, {0x104, 0x01}};
  for (const int o : {0x00, 0x03, 0x08, 0x0B}) {
    for (const auto& [reg, value] :
         {std::pair{0x20, 0x01}, {0x40, 0x00}, {0x60, 0xF0}, {0x80, 0x00}})
      pair.push_back({static_cast<std::uint16_t>(reg + o), static_cast<std::uint8_t>(value)});
  }
  for (const Write w : {Write{0xC0, 0x30}, {0xC3, 0x30}, {0xA0, 0x41}, {0xB0, 0x32}})
    pair.push_back(w);
  std::vector<bool> loud = heard(opl::ChipType::kYmf262, pair, 100);
  for (int k = 0; k < opl::kVoices; ++k) EXPECT_EQ(loud[k], k == 3) << k;
  pair.push_back({0x105, 0x00});
  pair.push_back({0xC0, 0x30});
  loud = heard(opl::ChipType::kYmf262, pair, 100);
  for (int k = 0; k < opl::kVoices; ++k) EXPECT_EQ(loud[k], k == 0 || k == 3) << k;
}

// What a screen shows of a channel.
TEST(OplVoices, ChannelViews) {
  opl::Chip chip(opl::ChipType::kYmf262);
  for (const Write w : {Write{0x105, 0x01},
                        {0x104, 0x08},
                        {0x1A0, 0x41},
                        {0x1B0, 0x32},
                        {0x1C3, 0x50},
                        {0xBD, 0x20}}) {
    chip.write(w.reg, w.value);
  }
  const opl::ChannelView first = chip.inspect_channel(9);
  EXPECT_TRUE(first.key);
  EXPECT_EQ(first.fnumber, 577);
  EXPECT_EQ(first.block, 4);
  EXPECT_TRUE(first.in_voice);
  const opl::ChannelView second = chip.inspect_channel(12);
  EXPECT_TRUE(second.key);        // keyed with the first channel
  EXPECT_EQ(second.sides, 0x05);  // A and C
  EXPECT_TRUE(second.in_voice);
  EXPECT_EQ(chip.inspect_channel(0).sides, 0x03);  // A and B from the reset
  EXPECT_FALSE(chip.inspect_channel(0).in_voice);
  EXPECT_TRUE(chip.rhythm_mode_on());
  EXPECT_EQ(chip.four_op_pairs(), 0x08);
}

// A board's voices: each chip of the dual OPL2 on its own side; a split
// board gives none.
TEST(OplVoices, Boards) {
  for (const auto type :
       {opl::BoardType::kOpl2, opl::BoardType::kDualOpl2, opl::BoardType::kOpl3}) {
    for (const bool stereo : {false, true}) {
      opl::Board board(type, stereo);
      for (const Write& w : program(7, true, {})) board.write(w.reg, w.value);
      constexpr std::size_t kFrames = 700;
      const auto channels = static_cast<std::size_t>(board.channels());
      std::vector<std::int16_t> out(channels * kFrames);
      std::vector<opl::VoiceFrame> voices(kFrames);
      ASSERT_EQ(board.generate_voices(out.data(), voices.data(), kFrames), "");
      for (std::size_t n = 0; n < kFrames; ++n) {
        for (std::size_t side = 0; side < channels; ++side) {
          const auto& terms = side == 0 ? voices[n].left : voices[n].right;
          int sum = 0;
          for (const int t : terms) sum += t;
          ASSERT_EQ(std::clamp(sum, -32768, 32767), out[channels * n + side]) << n;
        }
      }
    }
  }
  opl::Board split(opl::BoardType::kOpl3, true, {}, true);
  std::vector<std::int16_t> out(2);
  std::vector<opl::VoiceFrame> voices(1);
  EXPECT_NE(split.generate_voices(out.data(), voices.data(), 1), "");
}

}  // namespace
