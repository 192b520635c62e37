// The boards a capture plays on: where each write goes, what each side
// carries, and the chip's one-line description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "opl/board.h"
#include "opl/chip.h"

namespace {

using opl::BoardType;

// A plain tone on channel k of the bank at `base` (000h or 100h): a
// modulator that never attacks, a carrier at full level, F-number `fnumber`
// at block 4, key on.
std::vector<std::pair<std::uint16_t, std::uint8_t>> Tone(std::uint16_t base, int k, int fnumber) {
  static constexpr int kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
  const int m = kModulator[k];
  const auto r = [&](int offset) { return static_cast<std::uint16_t>(base + offset); };
  return {{r(0x20 + m), 0x01},
          {r(0x40 + m), 0x3F},
          {r(0x23 + m), 0x01},
          {r(0x43 + m), 0x00},
          {r(0x63 + m), 0xF0},
          {r(0xC0 + k), 0x31},
          {r(0xA0 + k), static_cast<std::uint8_t>(fnumber & 0xFF)},
          {r(0xB0 + k), static_cast<std::uint8_t>(0x30 | fnumber >> 8)}};
}

std::vector<std::int16_t> Frames(opl::Board& board, std::size_t frames) {
  std::vector<std::int16_t> out(frames * static_cast<std::size_t>(board.channels()));
  board.generate(out.data(), frames);
  return out;
}

std::vector<std::int16_t> Mono(opl::Chip& chip, std::size_t n) {
  std::vector<std::int16_t> out(n);
  chip.generate(out.data(), n);
  return out;
}

TEST(OplBoard, ChannelsAndTheChipEachWriteReaches) {
  struct Case {
    BoardType type;
    bool stereo;
    int channels;
    int first_bank, second_bank, mode, pairs;  // chip_of 0B0h, 1B0h, 105h, 104h
  };
  const Case cases[] = {
      {BoardType::kOpl2, false, 1, 0, -1, -1, -1},
      {BoardType::kOpl2, true, 2, 0, -1, -1, -1},
      {BoardType::kDualOpl2, false, 2, 0, 1, -1, -1},
      {BoardType::kOpl3, false, 2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const opl::Board board(c.type, c.stereo);
    SCOPED_TRACE(board.description() + (c.stereo ? " stereo" : ""));
    EXPECT_EQ(board.channels(), c.channels);
    EXPECT_EQ(board.chip_of(0x0B0), c.first_bank);
    EXPECT_EQ(board.chip_of(0x1B0), c.second_bank);
    EXPECT_EQ(board.chip_of(0x105), c.mode);
    EXPECT_EQ(board.chip_of(0x104), c.pairs);
  }
}

// Left is the first chip's own mono sound, right the second's, each chip
// a whole YM3812 (waveform gate, rhythm, timers) at 00h-FFh.
TEST(OplBoard, TheDualOpl2IsTwoYm3812sSideBySide) {
  opl::Board board(BoardType::kDualOpl2);
  opl::Chip left(opl::ChipType::kYm3812);
  opl::Chip right(opl::ChipType::kYm3812);
  for (const auto& [reg, value] : Tone(0x000, 0, 577)) {
    board.write(reg, value);
    left.write(reg, value);
  }
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> second = {
      {0x101, 0x20}, {0x1E3, 0x02}, {0x1BD, 0x30}};
  for (const auto& part : {Tone(0x100, 7, 300), second}) {
    for (const auto& [reg, value] : part) {
      board.write(reg, value);
      right.write(static_cast<std::uint16_t>(reg & 0xFF), value);
    }
  }
  // Neither chip takes 105h or 104h: the latter would start the second
  // chip's timer 1 (04h bit 0), preset to overflow in 4 samples.
  board.write(0x102, 0xFF);
  right.write(std::uint16_t{0x02}, 0xFF);
  board.write(0x105, 0x01);
  board.write(0x104, 0x01);
  const std::vector<std::int16_t> frames = Frames(board, 3000);
  const std::vector<std::int16_t> l = Mono(left, 3000);
  const std::vector<std::int16_t> r = Mono(right, 3000);
  std::vector<std::int16_t> side_by_side;
  for (std::size_t i = 0; i < l.size(); ++i) side_by_side.insert(side_by_side.end(), {l[i], r[i]});
  EXPECT_EQ(frames, side_by_side);
  EXPECT_NE(l, r);
  EXPECT_EQ(board.chip(1).read_status() & opl::kStatusTimer1, 0) << "104h reached the chip";
  // The same chip type takes a 04h write of its own: the test above can fail.
  right.write(std::uint16_t{0x04}, 0x01);
  Mono(right, 8);
  EXPECT_NE(right.read_status() & opl::kStatusTimer1, 0);

  // Chip by chip, as the renderer advances them apart.
  opl::Board apart(BoardType::kDualOpl2);
  opl::Board together(BoardType::kDualOpl2);
  for (opl::Board* b : {&apart, &together}) {
    for (const auto& [reg, value] : Tone(0x100, 2, 444)) b->write(reg, value);
  }
  std::vector<std::int16_t> chip0(500), chip1(500);
  apart.generate_chip(1, chip1.data(), 500);
  apart.generate_chip(0, chip0.data(), 500);
  const std::vector<std::int16_t> both = Frames(together, 500);
  for (std::size_t i = 0; i < 500; ++i) {
    ASSERT_EQ(both[2 * i], chip0[i]) << i;
    ASSERT_EQ(both[2 * i + 1], chip1[i]) << i;
  }
}

// The OPL2 board is the YM3812 alone: the second bank never reaches it, and
// in stereo both sides carry its mono sample.
TEST(OplBoard, TheOpl2InMonoOrOnBothSides) {
  opl::Board mono(BoardType::kOpl2);
  opl::Board stereo(BoardType::kOpl2, true);
  opl::Chip chip(opl::ChipType::kYm3812);
  for (const auto& [reg, value] : Tone(0x000, 3, 600)) {
    for (opl::Board* b : {&mono, &stereo}) b->write(reg, value);
    chip.write(reg, value);
  }
  for (const auto& [reg, value] : Tone(0x100, 4, 300)) {
    for (opl::Board* b : {&mono, &stereo}) b->write(reg, value);
  }
  const std::vector<std::int16_t> alone = Mono(chip, 2000);
  EXPECT_EQ(Frames(mono, 2000), alone);
  const std::vector<std::int16_t> frames = Frames(stereo, 2000);
  for (std::size_t i = 0; i < alone.size(); ++i) {
    ASSERT_EQ(frames[2 * i], alone[i]) << i;
    ASSERT_EQ(frames[2 * i + 1], alone[i]) << i;
  }
}

TEST(OplBoard, DescriptionNamesTheChipAndTheFourOperatorPairsJoinedNow) {
  EXPECT_EQ(opl::Board(BoardType::kOpl2).description(), "OPL2");
  EXPECT_EQ(opl::Board(BoardType::kOpl2, true).description(), "OPL2");
  EXPECT_EQ(opl::Board(BoardType::kDualOpl2).description(), "dual OPL2");
  struct Case {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    const char* text;
  };
  const Case cases[] = {
      {{}, "OPL3"},
      {{{0x105, 0x01}}, "OPL3"},
      {{{0x105, 0x01}, {0x104, 0x01}}, "OPL3, 4-op pair 0 on"},
      {{{0x105, 0x01}, {0x104, 0x20}}, "OPL3, 4-op pair 5 on"},
      {{{0x105, 0x01}, {0x104, 0x09}}, "OPL3, 4-op pairs 0 and 3 on"},
      {{{0x105, 0x01}, {0x104, 0x0B}}, "OPL3, 4-op pairs 0, 1 and 3 on"},
      {{{0x105, 0x01}, {0x104, 0xFF}}, "OPL3, 4-op pairs 0, 1, 2, 3, 4 and 5 on"},
      {{{0x105, 0x01}, {0x104, 0x09}, {0x104, 0x08}}, "OPL3, 4-op pair 3 on"},
      // Pairs play only in the OPL3 mode, and are joined at a 104h (or C0h)
      // write made in it: 104h written before the mode bit joins none.
      {{{0x104, 0x09}}, "OPL3"},
      {{{0x104, 0x09}, {0x105, 0x01}}, "OPL3"},
      {{{0x104, 0x09}, {0x105, 0x01}, {0x104, 0x09}}, "OPL3, 4-op pairs 0 and 3 on"},
  };
  for (const Case& c : cases) {
    opl::Board board(BoardType::kOpl3);
    for (const auto& [reg, value] : c.writes) board.write(reg, value);
    EXPECT_EQ(board.description(), c.text);
  }
}

}  // namespace

namespace {

// Random OPL3 programs over both banks: notes keyed on and off, pairs
// joined and split, the rhythm section, sides, connections, feedback and
// waveforms, NEW now and then, written at random frames of a run.
std::vector<opl::TimedWrite> RandomProgram(std::mt19937& random, std::size_t frames) {
  static constexpr int kOffsets[18] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                                       0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  std::vector<opl::TimedWrite> writes = {{0, 0x105, 0x01}};
  // Every operator audible: attack, decay, sustain, release.
  for (int bank = 0; bank < 2; ++bank) {
    for (const int m : kOffsets) {
      const auto r = [&](int group) {
        return static_cast<std::uint16_t>(0x100 * bank + group + m);
      };
      writes.push_back({0, r(0x20), static_cast<std::uint8_t>(0x20 | (1 + pick(4)))});
      writes.push_back({0, r(0x40), static_cast<std::uint8_t>(pick(16))});
      writes.push_back({0, r(0x60), static_cast<std::uint8_t>(0xA0 + pick(0x60))});
      writes.push_back({0, r(0x80), static_cast<std::uint8_t>(0x20 + pick(0x10))});
      writes.push_back({0, r(0xE0), static_cast<std::uint8_t>(pick(8))});
    }
  }
  const std::size_t count = 200 + static_cast<std::size_t>(pick(300));
  std::vector<std::size_t> at(count);
  for (std::size_t& f : at) f = static_cast<std::size_t>(pick(static_cast<int>(frames)));
  std::sort(at.begin(), at.end());
  for (const std::size_t frame : at) {
    const std::uint16_t bank = pick(2) == 0 ? 0 : 0x100;
    const int k = pick(9);
    const auto w = [&](int reg, int value) {
      writes.push_back({frame, static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value)});
    };
    switch (pick(9)) {
      case 0:
        w(bank + 0xA0 + k, pick(256));
        w(bank + 0xB0 + k, pick(64));
        break;
      case 1:
        // A note at F-number 0: its phase stands still, a level it holds
        // gives the same output every sample.
        w(bank + 0xA0 + k, 0);
        w(bank + 0xB0 + k, 0x20 | (pick(8) << 2));
        break;
      case 2:
        w(bank + 0xC0 + k, pick(256));
        break;
      case 3:
        w(0x104, pick(64));
        break;
      case 4:
        w(0xBD, pick(256));
        break;
      case 5:
        w(bank + 0xE0 + kOffsets[pick(18)], pick(8));
        break;
      case 6:
        w(bank + 0x40 + kOffsets[pick(18)], pick(64));
        break;
      case 7:
        w(0x105, pick(4) == 0 ? 0 : 1);
        break;
      default:
        w(bank + 0x80 + kOffsets[pick(18)], pick(256));
        break;
    }
  }
  return writes;
}

}  // namespace

// An OPL3 split over two threads, a bank each, sounds as the one chip does,
// sample for sample, in runs of every length.
TEST(OplBoard, ASplitOpl3SoundsAsTheWholeChip) {
  for (const bool latch : {true, false}) {
    for (int seed = 0; seed < 6; ++seed) {
      std::mt19937 random(static_cast<unsigned>(seed));
      constexpr std::size_t kFrames = 6000;
      const std::vector<opl::TimedWrite> program = RandomProgram(random, kFrames);
      opl::Board whole(BoardType::kOpl3, true, {.side_latch_timing = latch});
      opl::Board split(BoardType::kOpl3, true, {.side_latch_timing = latch}, true);
      ASSERT_TRUE(split.split());
      std::vector<std::int16_t> a(2 * kFrames);
      std::vector<std::int16_t> b(2 * kFrames);
      whole.render(program, a.data(), kFrames);
      // The split board in pieces of several lengths, the writes shifted to each.
      std::size_t done = 0;
      std::size_t next = 0;
      while (done < kFrames) {
        const std::size_t frames = std::min(kFrames - done, 1 + random() % 1500);
        std::vector<opl::TimedWrite> piece;
        while (next < program.size() && program[next].frame < done + frames) {
          opl::TimedWrite w = program[next++];
          w.frame -= done;
          piece.push_back(w);
        }
        split.render(piece, b.data() + 2 * done, frames);
        done += frames;
      }
      ASSERT_EQ(a, b) << "seed " << seed << (latch ? "" : ", no latch timing");
      EXPECT_EQ(split.description(), whole.description());
    }
  }
}
