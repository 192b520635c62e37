// The player's register writes for each rule of the module format.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hsc/player.h"
#include "tests/support/hsc_module.h"

namespace {

using hsc_test::Carrier;
using hsc_test::Modulator;
using hsc_test::ModuleBuilder;
using hsc_test::Note;
using hsc_test::RecordingOpl;
using hsc_test::Reg;
using hsc_test::Write;

// A module loaded and rewound, with the rewind's writes cleared from the log.
class Session {
 public:
  // The image is kept in a member so that it stays in place for the ticks that follow. A
  // constructor cannot use ASSERT_TRUE, which returns from the function, so a failed load is only
  // recorded here and the test goes on.
  explicit Session(const ModuleBuilder& module) : bytes_(module.bytes()) {
    EXPECT_TRUE(player.Load(bytes_));
    player.Rewind(opl);
    opl.ClearLog();
  }
  // A count of zero or less does nothing, which PlayToRow relies on for row 0, where Rows(0) asks
  // for -1 ticks.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) player.Tick(opl);
  }
  // At speed 2 a row is played on every second tick, the first one at once.
  void Rows(int n) { Ticks(2 * n - 1); }
  // Plays rows 0 to `row` at speed 2 with only the last row's writes logged.
  void PlayToRow(std::size_t row) {
    // For row 3, Rows(3) makes 5 ticks, which play rows 0 to 2 on ticks 1, 3 and 5. The log is
    // cleared, then two more ticks pass: an idle one and the one that plays row 3. This holds only
    // while the speed stays 2.
    Rows(static_cast<int>(row));
    opl.ClearLog();
    Ticks(row == 0 ? 1 : 2);
  }

  hsc::Player player;
  RecordingOpl opl;

 private:
  std::vector<std::uint8_t> bytes_;
};

// One cell of a channel's column.
struct Cell {
  std::size_t row;
  std::uint8_t note;
  std::uint8_t effect;
};

// A one-pattern module with `cells` in channel `c`.
ModuleBuilder Column(std::size_t c, const std::vector<Cell>& cells) {
  // Returns the builder rather than the bytes, so that a test can still add an instrument to it.
  ModuleBuilder module;
  for (const Cell& cell : cells) module.Cell(0, cell.row, c, cell.note, cell.effect);
  return module;
}

// The three writes of a melodic note: key-off, the low eight bits of the F-number, then key-on
// with block and top bits. For F-number 363 (16Bh) at block 4 that is B0h = 0, A0h = 6Bh and B0h =
// 20h + 10h + 1 = 31h. The key must go off first, or a note after a note would not start a new
// attack.
std::vector<Write> ChannelNoteWrites(std::size_t c, std::uint16_t fnumber, unsigned block) {
  const auto a0 = static_cast<std::uint8_t>(0xA0 + c);
  const auto b0 = static_cast<std::uint8_t>(0xB0 + c);
  return {{b0, 0},
          {a0, static_cast<std::uint8_t>(fnumber & 0xFF)},
          {b0, static_cast<std::uint8_t>(0x20 | (block << 2) | (fnumber >> 8))}};
}

// Flips bit 7 when bit 6 is set and leaves the six level bits alone: 53h becomes D3h, C5h becomes
// 45h, and 94h stays.
std::uint8_t FixedKsl(std::uint8_t v) {
  return static_cast<std::uint8_t>(v ^ ((v & 0x40) << 1));
}

// ---------------------------------------------------------------------------
// Rewind and instruments

TEST(HscRewind, SilencesFirstThenEnablesWaveformsBeforeClearingThem) {
  // The session has already rewound once and cleared its log, so the rewind below is seen as a
  // restart of a player in use.
  Session s(ModuleBuilder{});
  s.player.Rewind(s.opl);
  const std::vector<Write>& w = s.opl.writes;
  ASSERT_GE(w.size(), 28u);
  std::vector<std::uint8_t> release_regs;
  // Release rate 15 with sustain level 0 must reach the operators before the keys go off, or notes
  // still sounding would fade at their own slow release.
  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_EQ(w[i].value, 0x0F) << "write " << i;
    release_regs.push_back(w[i].reg);
  }
  // The order among the 18 operators is left open; after sorting, a missing or repeated one still
  // shows.
  std::sort(release_regs.begin(), release_regs.end());
  const std::vector<std::uint8_t> all_operators = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85,
                                                   0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D,
                                                   0x90, 0x91, 0x92, 0x93, 0x94, 0x95};
  EXPECT_EQ(release_regs, all_operators);
  for (std::size_t c = 0; c < 9; ++c) {
    EXPECT_EQ(w[18 + c].reg, 0xB0 + c);
    EXPECT_EQ(w[18 + c].value & 0x20, 0) << "channel " << c << " still keyed on";
  }
  EXPECT_EQ(w[27], (Write{0xBD, 0}));
  // On an OPL2, waveform writes take effect only while bit 5 of register 01h is set. Clearing E0h
  // and up before this write could leave old waveforms in the chip.
  const auto wse = std::find(w.begin(), w.end(), Write{0x01, 0x20});
  const auto first_waveform =
      std::find_if(w.begin(), w.end(), [](const Write& x) { return x.reg >= 0xE0; });
  ASSERT_NE(wse, w.end());
  EXPECT_LT(wse - w.begin(), first_waveform - w.begin());
}

TEST(HscRewind, LeavesChipInitialisedWithInstruments0To8InChannels0To8) {
  ModuleBuilder module;
  // Nearly each byte differs from its neighbours and from instrument to instrument, so a swapped
  // operator or a wrong record shows. The tenth instrument has no channel and must not be loaded.
  for (std::uint8_t i = 0; i < 10; ++i) {
    module.Instrument(i, {static_cast<std::uint8_t>(0x21 + i), static_cast<std::uint8_t>(0x31 + i),
                          static_cast<std::uint8_t>(0x40 + i), static_cast<std::uint8_t>(0x80 + i),
                          static_cast<std::uint8_t>(0xF0 + i), static_cast<std::uint8_t>(0xE0 + i),
                          static_cast<std::uint8_t>(0x10 + i), static_cast<std::uint8_t>(0x20 + i),
                          static_cast<std::uint8_t>(i & 0x0F), static_cast<std::uint8_t>(i & 3),
                          static_cast<std::uint8_t>((i + 1) & 3), 0});
  }
  std::vector<std::uint8_t> bytes = module.bytes();
  hsc::Player player;
  ASSERT_TRUE(player.Load(bytes));
  RecordingOpl opl;
  // A value that Rewind would not leave behind in the registers checked below, so one it forgets
  // to write is noticed.
  opl.registers.fill(0x55);
  player.Rewind(opl);
  const auto& r = opl.registers;
  EXPECT_EQ(r[0x01], 0x20);
  EXPECT_EQ(r[0x08], 0x80);
  EXPECT_EQ(r[0xBD], 0x00);
  for (int reg : {0x02, 0x03, 0x04}) EXPECT_EQ(r[reg], 0) << "register " << int(reg);
  for (std::size_t c = 0; c < 9; ++c) {
    // In each pair of a record the carrier's byte comes first and the modulator's second, the
    // other way round from the register offsets.
    const std::uint8_t* ins = bytes.data() + c * 12;
    const std::uint8_t m = Modulator(c);
    const std::uint8_t k = Carrier(c);
    SCOPED_TRACE("channel " + std::to_string(c));
    EXPECT_EQ(r[0xA0 + c], 0);
    EXPECT_EQ(r[0xB0 + c], 0);
    EXPECT_EQ(r[0xC0 + c], ins[8]);
    EXPECT_EQ(r[0x20 + k], ins[0]);
    EXPECT_EQ(r[0x20 + m], ins[1]);
    EXPECT_EQ(r[0x40 + k], FixedKsl(ins[2]));
    EXPECT_EQ(r[0x40 + m], FixedKsl(ins[3]));
    EXPECT_EQ(r[0x60 + k], ins[4]);
    EXPECT_EQ(r[0x60 + m], ins[5]);
    // The silencing at the start of Rewind put 0Fh here, so the instruments must be loaded after
    // it or each channel would keep the fast release.
    EXPECT_EQ(r[0x80 + k], ins[6]);
    EXPECT_EQ(r[0x80 + m], ins[7]);
    EXPECT_EQ(r[0xE0 + k], ins[9]);
    EXPECT_EQ(r[0xE0 + m], ins[10]);
    EXPECT_EQ(player.channel(c).instrument, c);
  }
  EXPECT_EQ(player.position(), 0u);
  EXPECT_EQ(player.row(), 0u);
  EXPECT_EQ(player.speed(), 2u);
  // A delay of 1 makes the very first tick play row 0; starting from the speed, 2, would delay the
  // song by a tick.
  EXPECT_EQ(player.row_delay(), 1u);
}

TEST(HscInstrument, ChangeCellLoadsInOrderKeyOffFeedbackOperatorsThenVolumes) {
  const std::array<std::uint8_t, 12> record = {0x11, 0x12, 0x53, 0x94, 0x15, 0x16,
                                               0x17, 0x18, 0x0B, 0x02, 0x01, 0x70};
  // A note byte of 80h turns the cell into an instrument change, and its effect byte is then the
  // instrument number, here 42.
  Session s(ModuleBuilder{}.Instrument(42, record).Cell(0, 0, 4, 0x80, 42));
  s.Rows(1);
  const std::uint8_t m = Modulator(4);
  const std::uint8_t k = Carrier(4);
  // The key goes off first so that a sounding note is not heard changing its timbre. The levels
  // come last with their KSL bits converted, 53h to D3h, while byte 11 of the record, the fine
  // tune, causes no write of its own.
  const std::vector<Write> expected = {
      {0xB4, 0},
      {0xC4, 0x0B},
      {Reg(0x20, k), 0x11},
      {Reg(0x20, m), 0x12},
      {Reg(0x60, k), 0x15},
      {Reg(0x60, m), 0x16},
      {Reg(0x80, k), 0x17},
      {Reg(0x80, m), 0x18},
      {Reg(0xE0, k), 0x02},
      {Reg(0xE0, m), 0x01},
      {Reg(0x40, k), 0xD3},
      {Reg(0x40, m), 0x94},
  };
  EXPECT_EQ(s.opl.writes, expected);
  EXPECT_EQ(s.player.channel(4).instrument, 42);
}

// The table has 128 records, so a number from 80h up would read beyond it. The cell is dropped
// whole, without even the key-off, and the channel keeps the instrument that the rewind gave it.
TEST(HscInstrument, NumberPast127ChangesNothing) {
  Session s(ModuleBuilder{}.Cell(0, 0, 4, 0x80, 0x80).Cell(0, 0, 5, 0xFF, 0xFF));
  s.Rows(1);
  EXPECT_TRUE(s.opl.writes.empty());
  EXPECT_EQ(s.player.channel(4).instrument, 4);
}

TEST(HscInstrument, ChangeCellHasNoOtherEffectNotEvenTheFadeInVolume) {
  // Channel 0 starts a fade-in; channel 3's instrument cell then gets no volume.
  Session s(ModuleBuilder{}.Cell(0, 0, 0, 0, 0x03).Cell(0, 0, 3, 0x80, 0x0F));
  s.Rows(1);
  // The single 0 is the level from the instrument load. Had the fade-in been applied to this cell
  // too, a second value, 62, would follow it.
  EXPECT_EQ(s.opl.ValuesOf(Reg(0x40, Carrier(3))), std::vector<std::uint8_t>{0});
  EXPECT_EQ(s.player.fade_counter(), 31u);
}

// Both bytes hold the KSL bits on top of a six-bit level; only the top two bits may differ between
// them.
struct KslCase {
  const char* name;
  std::uint8_t stored;
  std::uint8_t to_chip;
};

TEST(HscInstrument, KeyScaleLevelBitsAreReorderedForTheChip) {
  const KslCase cases[] = {
      {"no KSL", 0x00, 0x00},       {"level only", 0x3F, 0x3F}, {"bit 6", 0x40, 0xC0},
      {"bit 6, level", 0x7F, 0xFF}, {"bit 7", 0x80, 0x80},      {"both bits", 0xC0, 0x40},
      {"both, level", 0xC5, 0x45},
  };
  for (const KslCase& c : cases) {
    // The instrument is number 1 because channel 0 holds number 0 after the rewind; the levels
    // seen must therefore come from the change cell.
    Session s(ModuleBuilder{}
                  .Instrument(1, {0, 0, c.stored, c.stored, 0, 0, 0, 0, 0, 0, 0, 0})
                  .Cell(0, 0, 0, 0x80, 1));
    s.Rows(1);
    EXPECT_EQ(s.opl.registers[Reg(0x40, Carrier(0))], c.to_chip) << c.name << " (carrier)";
    EXPECT_EQ(s.opl.registers[Reg(0x40, Modulator(0))], c.to_chip) << c.name << " (modulator)";
  }
}

// ---------------------------------------------------------------------------
// Timing

TEST(HscTiming, FirstTickPlaysRow0ThenARowEverySecondTick) {
  ModuleBuilder module;
  for (unsigned row = 0; row < 4; ++row) module.Cell(0, row, 0, Note(4, row), 0);
  Session s(module);
  // The player has already moved on when a tick returns, so after the tick that plays row 0 it
  // reports row 1. The idle second tick leaves the row as it is and writes nothing.
  const std::size_t rows_after_tick[] = {1, 1, 2, 2, 3, 3, 4};
  for (std::size_t t = 0; t < std::size(rows_after_tick); ++t) {
    s.opl.ClearLog();
    s.Ticks(1);
    EXPECT_EQ(s.player.row(), rows_after_tick[t]) << "after tick " << t + 1;
    EXPECT_EQ(s.opl.writes.empty(), t % 2 == 1) << "tick " << t + 1;
  }
}

// The low digit plus one is the number of ticks for each row, which makes a speed of zero
// impossible.
struct SpeedCase {
  const char* name;
  std::uint8_t effect;
  int ticks_per_row;
};

TEST(HscTiming, SpeedEffectSetsTicksPerRowAndRestartsTheDelay) {
  const SpeedCase cases[] = {
      {"F0: every tick", 0xF0, 1},
      {"F1: the start speed", 0xF1, 2},
      {"F5", 0xF5, 6},
      {"FF", 0xFF, 16},
  };
  for (const SpeedCase& c : cases) {
    Session s(ModuleBuilder{}.Cell(0, 0, 8, 0, c.effect));
    s.Ticks(1);  // row 0
    EXPECT_EQ(s.player.speed(), static_cast<unsigned>(c.ticks_per_row)) << c.name;
    // The new speed counts from the row that sets it, not from the next one. With F5h the delay is
    // 6 at once: five idle ticks, then row 1 on the sixth.
    EXPECT_EQ(s.player.row_delay(), static_cast<unsigned>(c.ticks_per_row)) << c.name;
    s.Ticks(c.ticks_per_row - 1);
    EXPECT_EQ(s.player.row(), 1u) << c.name << ": row 1 came early";
    s.Ticks(1);
    EXPECT_EQ(s.player.row(), 2u) << c.name << ": row 1 did not come";
  }
}

// With F0h in row 0 each tick plays one row. Tick 64 plays row 63 and moves to the next position
// at once, so the position never reads as row 64.
TEST(HscTiming, PositionAdvancesAfterRow63) {
  Session s(ModuleBuilder{2}.Order({0, 1}).Cell(0, 0, 0, 0, 0xF0));
  s.Ticks(63);
  EXPECT_EQ(s.player.position(), 0u);
  EXPECT_EQ(s.player.row(), 63u);
  s.Ticks(1);
  EXPECT_EQ(s.player.position(), 1u);
  EXPECT_EQ(s.player.pattern(), 1u);
  EXPECT_EQ(s.player.row(), 0u);
}

// ---------------------------------------------------------------------------
// Notes

struct NoteCase {
  // Only the high digit of the fine tune byte counts: 3Fh adds 3, which takes E from 458 to 461,
  // and F0h adds 15.
  const char* name;
  std::uint8_t note;
  std::uint8_t fine_tune_byte;
  std::uint16_t fnumber;
  unsigned block;
};

TEST(HscNote, KeysOffThenWritesFnumberAndKeyOnWithBlock) {
  const NoteCase cases[] = {
      {"C-0", Note(0, 0), 0x00, 363, 0},        {"C-4", Note(4, 0), 0x00, 363, 4},
      {"B-7", Note(7, 11), 0x00, 686, 7},       {"A-4 fine 15", Note(4, 9), 0xF0, 626, 4},
      {"E-2 fine 3", Note(2, 4), 0x3F, 461, 2}, {"F#5", Note(5, 6), 0x00, 514, 5},
  };
  for (const NoteCase& c : cases) {
    // Instrument 2 is already in channel 2 after the rewind, so the fine tune applies without a
    // change cell and the log holds the note alone.
    Session s(ModuleBuilder{}
                  .Instrument(2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.fine_tune_byte})
                  .Cell(0, 0, 2, c.note, 0));
    s.Rows(1);
    EXPECT_EQ(s.opl.writes, ChannelNoteWrites(2, c.fnumber, c.block)) << c.name;
    EXPECT_EQ(s.player.channel(2).fnumber, c.fnumber) << c.name;
  }
}

struct KeyOffCase {
  const char* name;
  std::uint8_t note;
};

// Note numbers start at 1 for C-0, so octave 8 begins at 8 x 12 + 1 = 97. The block has three bits
// and cannot hold octave 8; such notes become key-offs, which write B0h alone and leave A0h
// untouched.
TEST(HscNote, NotesPastOctave7AndNote7FhKeyOffKeepingBlockAndFnumber) {
  const KeyOffCase cases[] = {
      {"octave 8, C", 97},
      {"octave 8, B", 108},
      {"octave 10", 121},
      {"note 7Fh", 0x7F},
  };
  for (const KeyOffCase& c : cases) {
    Session s(ModuleBuilder{}.Cell(0, 0, 1, Note(4, 0), 0).Cell(0, 1, 1, c.note, 0));
    s.Ticks(1);
    s.opl.ClearLog();
    s.Ticks(2);
    const std::vector<Write> expected = {{0xB1, 0x11}};  // block 4, F-number 363's top bits 01
    EXPECT_EQ(s.opl.writes, expected) << c.name;
  }
}

struct RememberedCase {
  const char* name;
  std::vector<Cell> cells;  // channel 1
  std::vector<Write> last_row_writes;
};

// The chip's B0h + c is keyed off by an instrument load, but the channel's
// remembered B0h value is not: what follows writes the last note's bits.
TEST(HscNote, InstrumentChangeKeysTheChipOffButTheChannelKeepsItsLastNote) {
  // In the second case the slide takes 363 to 366, 16Eh: A1h gets 6Eh and B1h gets 31h, with the
  // key bit from the remembered value. In the third the key-off had already cleared that bit in
  // the remembered value, so the slide writes 11h.
  const RememberedCase cases[] = {
      {"key-off after a change: block 4, F-number 363's top bits",
       {{0, Note(4, 0), 0}, {1, 0x80, 9}, {2, 0x7F, 0}},
       {{0xB1, 0x11}}},
      {"slide after a change keys the last note on again",
       {{0, Note(4, 0), 0}, {1, 0x80, 9}, {2, 0, 0x13}},
       {{0xA1, 0x6E}, {0xB1, 0x31}}},
      {"slide after a key-off and a change stays off",
       {{0, Note(4, 0), 0}, {1, 0x7F, 0}, {2, 0x80, 9}, {3, 0, 0x21}},
       {{0xA1, 0x6A}, {0xB1, 0x11}}},
      {"key-off with no note yet writes 0", {{0, 0x80, 9}, {1, 0x7F, 0}}, {{0xB1, 0x00}}},
  };
  for (const RememberedCase& c : cases) {
    Session s(Column(1, c.cells));
    s.PlayToRow(c.cells.back().row);
    EXPECT_EQ(s.opl.writes, c.last_row_writes) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Slides

struct SlideCase {
  // The F-number and the offset are checked as well as the writes, because a slide in a cell with
  // a note byte of its own changes them without a write.
  const char* name;
  std::vector<Cell> cells;  // channel 0
  std::uint16_t fnumber;
  std::int16_t slide_offset;
  std::vector<Write> last_row_writes;
};

TEST(HscSlide, MovesFnumberAndOffsetAndWritesAtOnceOnlyWithoutANote) {
  // B-4 (686) slid up by 15 on 23 rows.
  std::vector<Cell> past_1023 = {{0, Note(4, 11), 0x1F}};
  // Row 0 and these 22 rows make 23 slides of 15: 686 + 345 = 1031.
  for (std::size_t row = 1; row <= 22; ++row) past_1023.push_back({row, 0, 0x1F});
  // Each list is a copy of the one before it with one more row, so the three cases that use them
  // follow one channel through the carry, the way back and the next note.
  std::vector<Cell> back_below_1024 = past_1023;
  back_below_1024.push_back({23, 0, 0x2F});
  std::vector<Cell> next_note = back_below_1024;
  next_note.push_back({24, Note(4, 0), 0});
  // A slide replaces the two low bits of the remembered B0h value with the F-number shifted right
  // by eight. At 1031 that is 30h with 4, so 34h; the carry has become part of the block, and back
  // at 1016 the result is 34h with 3, so 37h. Only a new note builds the value from its own
  // octave.
  const SlideCase cases[] = {
      {"up with a note: the note plays slid",
       {{0, Note(4, 0), 0x13}},
       366,
       3,
       ChannelNoteWrites(0, 366, 4)},
      {"up without a note",
       {{0, Note(4, 0), 0}, {1, 0, 0x15}},
       368,
       5,
       {{0xA0, 0x70}, {0xB0, 0x31}}},
      {"down without a note",
       {{0, Note(4, 0), 0}, {1, 0, 0x22}},
       361,
       -2,
       {{0xA0, 0x69}, {0xB0, 0x31}}},
      {"offsets add up",
       {{0, Note(4, 0), 0}, {1, 0, 0x1F}, {2, 0, 0x1F}},
       393,
       30,
       {{0xA0, 0x89}, {0xB0, 0x31}}},
      {"a new note resets the offset",
       {{0, Note(4, 0), 0x15}, {1, Note(4, 2), 0}},
       408,
       0,
       ChannelNoteWrites(0, 408, 4)},
      {"a new note resets before its own slide",
       {{0, Note(4, 0), 0x1F}, {1, Note(4, 2), 0x21}},
       407,
       -1,
       ChannelNoteWrites(0, 407, 4)},
      {"no note yet: down from 0 carries into every bit",
       {{0, 0, 0x21}},
       0xFFFF,
       -1,
       {{0xA0, 0xFF}, {0xB0, 0xFF}}},
      {"up past 1023 carries into the block: 1,031 at block 4 is 7 at block 5",
       past_1023,
       1031,
       345,
       {{0xA0, 0x07}, {0xB0, 0x34}}},
      {"down again, the carry stays", back_below_1024, 1016, 330, {{0xA0, 0xF8}, {0xB0, 0x37}}},
      {"the next note sets the block afresh", next_note, 363, 0, ChannelNoteWrites(0, 363, 4)},
      {"a key-off is a note byte: the slide in its cell is not written",
       {{0, Note(4, 0), 0}, {1, 0x7F, 0x1F}},
       378,
       15,
       {{0xB0, 0x11}}},
      {"a keyed-off channel stays off",
       {{0, Note(4, 0), 0}, {1, 0x7F, 0}, {2, 0, 0x11}},
       364,
       1,
       {{0xA0, 0x6C}, {0xB0, 0x11}}},
  };
  for (const SlideCase& c : cases) {
    Session s(Column(0, c.cells));
    s.PlayToRow(c.cells.back().row);
    EXPECT_EQ(s.player.channel(0).fnumber, c.fnumber) << c.name;
    EXPECT_EQ(s.player.channel(0).slide_offset, c.slide_offset) << c.name;
    EXPECT_EQ(s.opl.writes, c.last_row_writes) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Channel effects

struct EffectCase {
  // The effects stand in a cell without a note, so the expected writes are those of the effect
  // alone.
  const char* name;
  std::array<std::uint8_t, 12> instrument;
  std::uint8_t effect;
  std::vector<Write> writes;  // channel 3 (modulator 08h, carrier 0Bh)
};

TEST(HscEffect, ChannelEffectsWriteTheirRegisters) {
  // Bit 0 of byte 8 separates FM (0Ah) from additive (0Bh). The level 55h reaches the chip with
  // KSL bits C0h, and 80h stays as it is.
  constexpr std::array<std::uint8_t, 12> kFm = {0, 0, 0x55, 0x80, 0, 0, 0, 0, 0x0A, 0, 0, 0};
  constexpr std::array<std::uint8_t, 12> kAdditive = {0, 0, 0x55, 0x80, 0, 0, 0, 0, 0x0B, 0, 0, 0};
  // A volume digit is multiplied by 4 and joined to the KSL bits: A7h gives C0h + 28 = DCh. A
  // feedback digit is shifted left once and keeps the connection bit, so 67h on the additive
  // instrument gives 0Eh + 1 = 0Fh; the digit is not masked, so 6Fh gives 1Eh.
  const EffectCase cases[] = {
      {"6x feedback, FM", kFm, 0x63, {{0xC3, 0x06}}},
      {"6x feedback, additive", kAdditive, 0x67, {{0xC3, 0x0F}}},
      {"6x past the 3 feedback bits", kFm, 0x6F, {{0xC3, 0x1E}}},
      {"Ax carrier volume keeps KSL", kFm, 0xA7, {{0x4B, 0xDC}}},
      {"Bx modulator volume keeps KSL", kFm, 0xB2, {{0x48, 0x88}}},
      {"Cx FM: the carrier only", kFm, 0xC5, {{0x4B, 0xD4}}},
      {"Cx additive: both", kAdditive, 0xC5, {{0x4B, 0xD4}, {0x48, 0x94}}},
      {"5x percussion instrument: ignored", kFm, 0x5F, {}},
      {"00 nothing", kFm, 0x00, {}},
      {"02 nothing", kFm, 0x02, {}},
      {"04 nothing", kFm, 0x04, {}},
      {"0F nothing", kFm, 0x0F, {}},
      {"3x unused", kFm, 0x3F, {}},
      {"4x unused", kFm, 0x4F, {}},
      {"7x unused", kFm, 0x7F, {}},
      {"8x unused", kFm, 0x8F, {}},
      {"9x unused", kFm, 0x9F, {}},
      {"Ex unused", kFm, 0xEF, {}},
  };
  for (const EffectCase& c : cases) {
    Session s(ModuleBuilder{}.Instrument(3, c.instrument).Cell(0, 0, 3, 0, c.effect));
    s.Rows(1);
    EXPECT_EQ(s.opl.writes, c.writes) << c.name;
  }
}

// Cx leaves an FM modulator alone, so a level set by Bx stays; a channel
// volume (here the fade-in) gives it the instrument's own level back.
TEST(HscEffect, InstrumentVolumeKeepsAnFmModulatorLevelThatAChannelVolumeUndoes) {
  constexpr std::array<std::uint8_t, 12> kFm = {0, 0, 0x55, 0x80, 0, 0, 0, 0, 0x0A, 0, 0, 0};
  // Three rows in channel 3: B2h sets the modulator to 88h, C5h must not touch it, and 03h starts
  // the fade-in, whose first volume is 62.
  Session s(Column(3, {{0, 0, 0xB2}, {1, 0, 0xC5}, {2, 0, 0x03}}).Instrument(3, kFm));
  s.PlayToRow(1);
  EXPECT_EQ(s.opl.writes, (std::vector<Write>{{0x4B, 0xD4}}));
  EXPECT_EQ(s.opl.registers[0x48], 0x88) << "the B2 level";
  s.opl.ClearLog();
  s.Ticks(2);
  EXPECT_EQ(s.opl.ValuesOf(0x4B), std::vector<std::uint8_t>{0xC0 | 62});
  EXPECT_EQ(s.opl.ValuesOf(0x48), std::vector<std::uint8_t>{0x80});
}

// The mode is a flag in the player. The rhythm register is written by the drum notes themselves,
// so switching the mode must leave the log empty both times.
TEST(HscEffect, DrumModeOnAndOffOnlyChangeTheMode) {
  Session s(ModuleBuilder{}.Cell(0, 0, 0, 0, 0x05).Cell(0, 1, 0, 0, 0x06));
  s.Rows(1);
  EXPECT_TRUE(s.player.drum_mode());
  EXPECT_TRUE(s.opl.writes.empty());
  s.Ticks(2);
  EXPECT_FALSE(s.player.drum_mode());
  EXPECT_TRUE(s.opl.writes.empty());
}

// ---------------------------------------------------------------------------
// A row: channel by channel, each cell's effect, then the fade-in volume, then
// its note

// One cell of row 0.
struct RowCell {
  // Unlike Cell, this names the channel and leaves the row out, since the cases test the order of
  // writes within row 0.
  std::size_t channel;
  std::uint8_t note;
  std::uint8_t effect;
};

struct RowCase {
  const char* name;
  std::vector<RowCell> cells;
  std::vector<Write> writes;
};

TEST(HscRow, WritesChannelByChannelEffectThenFadeVolumeThenNote) {
  // Every instrument is all zeros: FM, total level 0, no fine tune.
  const std::vector<Write> c3 = ChannelNoteWrites(3, 363, 4);
  const std::vector<Write> c6 = ChannelNoteWrites(6, 363, 4);
  // In the 03 case channel 1 comes before the fade-in and keeps its own volume, 7 x 4 = 1Ch, while
  // channel 2 gets 62 before its note and channels 3 to 8 follow without notes. In the 05 case
  // channel 6 is still a melodic voice because its cell comes before the switch.
  const RowCase cases[] = {
      {"a volume effect, then the note",
       {{3, Note(4, 0), 0xA7}},
       {{0x4B, 0x1C}, c3[0], c3[1], c3[2]}},
      {"feedback, then the note", {{3, Note(4, 0), 0x65}}, {{0xC3, 0x0A}, c3[0], c3[1], c3[2]}},
      {"a 03 sets the volume from its own cell on, before that cell's note",
       {{1, Note(4, 0), 0xA7}, {2, Note(4, 0), 0x03}},
       {{0x44, 0x1C}, {0xB1, 0},    {0xA1, 0x6B}, {0xB1, 0x31}, {0x45, 62}, {0x42, 0},  {0xB2, 0},
        {0xA2, 0x6B}, {0xB2, 0x31}, {0x4B, 62},   {0x48, 0},    {0x4C, 62}, {0x49, 0},  {0x4D, 62},
        {0x4A, 0},    {0x53, 62},   {0x50, 0},    {0x54, 62},   {0x51, 0},  {0x55, 62}, {0x52, 0}}},
      {"a 05 makes drums of the channels from its own cell on",
       {{6, Note(4, 0), 0}, {7, Note(4, 0), 0x05}, {8, Note(4, 0), 0}},
       {c6[0],
        c6[1],
        c6[2],
        {0xB7, 0},
        {0xA7, 0x6B},
        {0xB7, 0x11},
        {0xBD, 0x00},
        {0xBD, 0x21},
        {0xB8, 0},
        {0xA8, 0x6B},
        {0xB8, 0x11},
        {0xBD, 0x21},
        {0xBD, 0x23}}},
  };
  for (const RowCase& c : cases) {
    ModuleBuilder module;
    for (const RowCell& cell : c.cells) module.Cell(0, 0, cell.channel, cell.note, cell.effect);
    Session s(module);
    s.Rows(1);
    EXPECT_EQ(s.opl.writes, c.writes) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Fade-in

TEST(HscFadeIn, SetsChannelVolumeFromTheCellOnwardThenEveryRowUntilTheCounterRunsOut) {
  ModuleBuilder module;
  module.Instrument(6, {0, 0, 0x80, 0x41, 0, 0, 0, 0, 0x01, 0, 0, 0});  // additive, KSL on both
  module.Cell(0, 0, 4, 0, 0x03);
  Session s(module);
  // Returns the values written to the two level registers since the log was last cleared, carrier
  // first. An empty list means that no level was written, which register contents alone could not
  // show.
  auto channel_levels = [&](std::size_t c) {
    return std::make_pair(s.opl.ValuesOf(Reg(0x40, Carrier(c))),
                          s.opl.ValuesOf(Reg(0x40, Modulator(c))));
  };
  s.Rows(1);
  EXPECT_EQ(s.player.fade_counter(), 31u);
  EXPECT_TRUE(channel_levels(3).first.empty()) << "channel before the 03 cell was set";
  EXPECT_EQ(channel_levels(4).first, std::vector<std::uint8_t>{62});
  EXPECT_EQ(channel_levels(4).second, std::vector<std::uint8_t>{0}) << "FM modulator: own level";
  EXPECT_EQ(channel_levels(6).first, std::vector<std::uint8_t>{0x80 | 62});
  // An additive modulator is heard directly, so it must fade as well: its own level of 1 gives way
  // to 62 and only its KSL bits stay, 41h becoming C0h with 62.
  EXPECT_EQ(channel_levels(6).second, std::vector<std::uint8_t>{0xC0 | 62}) << "additive";
  // The level is twice the counter and works as attenuation, so it falls from 62 to silence
  // lifted: row 1 writes 60 and row 30 writes 2. On row 31 the counter reaches 0 and no level is
  // written.
  for (unsigned row = 1; row <= 31; ++row) {
    s.opl.ClearLog();
    s.Ticks(2);
    const unsigned counter = 31 - row;
    EXPECT_EQ(s.player.fade_counter(), counter) << "row " << row;
    for (std::size_t c = 0; c < 9; ++c) {
      const std::vector<std::uint8_t> carrier = channel_levels(c).first;
      if (counter == 0) {
        EXPECT_TRUE(carrier.empty()) << "row " << row << " channel " << c;
      } else {
        EXPECT_EQ(carrier, std::vector<std::uint8_t>{static_cast<std::uint8_t>((c == 6 ? 0x80 : 0) |
                                                                               counter * 2)})
            << "row " << row << " channel " << c;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Order list

struct PatternCell {
  // Applied after the break and speed cells, in channels 5 and 7, so these effects are read later
  // in the same row than the 01 in channel 0.
  std::size_t pattern;
  std::size_t row;
  std::size_t channel;
  std::uint8_t effect;
};

// One entry is listed for each tick. The count of ended songs is taken after the last tick, so it
// includes an end reached on leaving the last position listed.
struct OrderCase {
  const char* name;
  std::size_t patterns;
  std::vector<std::uint8_t> order;
  std::vector<PatternCell> extra_cells;  // row 0 of every pattern already breaks at once
  std::vector<std::pair<std::size_t, std::size_t>> positions_and_patterns;
  std::uint32_t songs_ended;
};

TEST(HscOrder, FollowsTheOrderListJumpsEndsAndBreaks) {
  // A jump to position 49 needs 50 patterns: its target is compared with the
  // pattern count like a pattern number.
  std::vector<std::uint8_t> to_49(50, 0xFF);
  // B1h is 80h plus 49. After pattern 7 at position 49 the list is over, so the player returns to
  // position 0 and counts one ended song.
  to_49[0] = 0;
  to_49[1] = 0xB1;
  to_49[49] = 7;
  // A jump is followed before anything is played and does not count as an end. In {0, 0x83, 1,
  // 0x82} position 1 leads to 3 and on to 2, where pattern 1 plays. With only three patterns 0x83
  // is an end mark instead, because its target 3 is not below the pattern count.
  const OrderCase cases[] = {
      {"in order, then loops", 3, {0, 1, 2}, {}, {{0, 0}, {1, 1}, {2, 2}, {0, 0}, {1, 1}}, 1},
      {"jump 80h loops without an end", 2, {1, 0, 0x80}, {}, {{0, 1}, {1, 0}, {0, 1}, {1, 0}}, 0},
      {"jump to a jump", 4, {0, 0x83, 1, 0x82}, {}, {{0, 0}, {2, 1}, {2, 1}}, 0},
      {"jump B1h to position 49", 50, to_49, {}, {{0, 0}, {49, 7}, {0, 0}}, 1},
      {"jump past the pattern count ends the song",
       3,
       {0, 0x83, 1, 2},
       {},
       {{0, 0}, {0, 0}, {0, 0}},
       3},
      {"the same jump with a fourth pattern", 4, {0, 0x83, 1, 2}, {}, {{0, 0}, {3, 2}, {0, 0}}, 1},
      {"B2h ends the song", 3, {0, 1, 0xB2, 2}, {}, {{0, 0}, {1, 1}, {0, 0}, {1, 1}}, 2},
      {"FEh ends the song", 2, {1, 0xFE, 0}, {}, {{0, 1}, {0, 1}}, 2},
      {"missing pattern ends the song", 2, {0, 1, 5, 0}, {}, {{0, 0}, {1, 1}, {0, 0}}, 1},
      {"entry 32h-7Fh ends the song", 2, {1, 0x40, 0}, {}, {{0, 1}, {0, 1}}, 2},
      {"Dx plays position x + 1, the 01 before it changes nothing",
       4,
       {0, 1, 2, 3},
       {{0, 0, 5, 0xD1}},
       {{0, 0}, {2, 2}, {3, 3}, {0, 0}},
       1},
      {"a 01 after a Dx changes nothing",
       4,
       {0, 1, 2, 3},
       {{0, 0, 5, 0xD1}, {0, 0, 7, 0x01}},
       {{0, 0}, {2, 2}, {3, 3}},
       1},
      {"a later Dx wins", 4, {0, 1, 2, 3}, {{0, 0, 5, 0xD2}, {0, 0, 7, 0xD0}}, {{0, 0}, {1, 1}}, 0},
      {"Dx onto an end mark ends the song", 3, {0, 1, 2}, {{0, 0, 5, 0xD2}}, {{0, 0}, {0, 0}}, 2},
  };
  for (const OrderCase& c : cases) {
    ModuleBuilder module(c.patterns);
    // The cases need the entries after their own to be end marks; the one with D2h jumps to
    // position 3, just past a list of three.
    module.Order({});
    for (std::size_t i = 0; i < c.order.size(); ++i) module.OrderAt(i, c.order[i]);
    for (std::size_t p = 0; p < c.patterns; ++p) {
      module.Cell(p, 0, 0, 0, 0x01);  // pattern break
      module.Cell(p, 0, 1, 0, 0xF0);  // one tick per row
    }
    for (const PatternCell& e : c.extra_cells)
      module.Cell(e.pattern, e.row, e.channel, 0, e.effect);
    Session s(module);
    for (std::size_t i = 0; i < c.positions_and_patterns.size(); ++i) {
      // The position is read before the tick, which plays row 0 with its break and moves straight
      // on to the next position.
      EXPECT_EQ(s.player.position(), c.positions_and_patterns[i].first) << c.name << " step " << i;
      EXPECT_EQ(s.player.pattern(), c.positions_and_patterns[i].second) << c.name << " step " << i;
      EXPECT_EQ(s.player.row(), 0u) << c.name << " step " << i;
      s.Ticks(1);
    }
    EXPECT_EQ(s.player.songs_ended(), c.songs_ended) << c.name;
  }
}

TEST(HscOrder, WrapsAfterPosition49WithoutPlayingThe51stEntry) {
  ModuleBuilder module(2);
  for (std::size_t pos = 0; pos < 50; ++pos) module.OrderAt(pos, 0);
  // The order list has 51 bytes but only 50 positions. This last entry names the other pattern, so
  // playing it by mistake would show as pattern 1.
  module.OrderAt(50, 1);
  module.Cell(0, 0, 0, 0, 0x01).Cell(0, 0, 1, 0, 0xF0);
  Session s(module);
  for (std::size_t pos = 0; pos < 50; ++pos) {
    EXPECT_EQ(s.player.position(), pos);
    s.Ticks(1);
  }
  EXPECT_EQ(s.player.position(), 0u);
  EXPECT_EQ(s.player.pattern(), 0u);
  EXPECT_EQ(s.player.songs_ended(), 1u);
}

struct StallCase {
  const char* name;
  std::vector<std::uint8_t> order;
};

TEST(HscOrder, OrderListThatReachesNoPatternPlaysNothing) {
  const StallCase cases[] = {
      {"end at once", {0xFF}},
      {"only missing patterns", {3, 4, 0xFF}},
      {"jump to itself", {0x80}},
      {"jumps in a circle", {0x81, 0x82, 0x80}},
      {"a jump past the pattern count is an end mark", {0x85, 0}},
  };
  for (const StallCase& c : cases) {
    ModuleBuilder module(2);
    module.Order({});
    for (std::size_t i = 0; i < c.order.size(); ++i) module.OrderAt(i, c.order[i]);
    // Pattern 0 holds a note, so playing it in spite of the order list would leave writes in the
    // log.
    module.Cell(0, 0, 0, Note(4, 0), 0);
    Session s(module);
    EXPECT_TRUE(s.player.stalled()) << c.name;
    s.Ticks(10);
    EXPECT_TRUE(s.opl.writes.empty()) << c.name;
    // End marks are met during the search, but no song was played, so none is counted as ended.
    EXPECT_EQ(s.player.songs_ended(), 0u) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Drum mode

TEST(HscDrums, NotesOnChannels6To8SetFrequencyAndStrikeTheirRhythmKey) {
  ModuleBuilder module;
  // Channel 0 is handled first, so drum mode is already on when channels 6 to 8 are reached in the
  // same row.
  module.Cell(0, 0, 0, 0, 0x05);
  module.Cell(0, 0, 5, Note(3, 0), 0);
  module.Cell(0, 0, 6, Note(2, 0), 0);
  module.Cell(0, 0, 7, Note(3, 2), 0);
  module.Cell(0, 0, 8, Note(4, 4), 0);
  module.Cell(0, 1, 6, Note(2, 0), 0);
  module.Cell(0, 2, 0, 0, 0x06);
  module.Cell(0, 2, 6, Note(2, 0), 0);
  Session s(module);
  s.Rows(1);
  // A drum sets its pitch without the key bit, so channel 6 at block 2 gets 09h, not 29h. Its
  // sound is started in BDh instead: the drum's own bit is cleared, then set together with the
  // rhythm bit 20h. The bits of the drums struck before stay set, which is why the values grow
  // from 30h to 31h and 33h.
  std::vector<Write> expected = ChannelNoteWrites(5, 363, 3);  // channel 5 is a melodic voice
  expected.push_back({0xB6, 0});
  expected.push_back({0xA6, 0x6B});
  expected.push_back({0xB6, 0x09});  // block 2, no key-on
  expected.push_back({0xBD, 0x00});
  expected.push_back({0xBD, 0x30});  // bass drum + rhythm
  expected.push_back({0xB7, 0});
  expected.push_back({0xA7, 0x98});
  expected.push_back({0xB7, 0x0D});
  expected.push_back({0xBD, 0x30});
  expected.push_back({0xBD, 0x31});  // hi-hat
  expected.push_back({0xB8, 0});
  expected.push_back({0xA8, 0xCA});
  expected.push_back({0xB8, 0x11});
  expected.push_back({0xBD, 0x31});
  expected.push_back({0xBD, 0x33});  // cymbal
  EXPECT_EQ(s.opl.writes, expected);

  s.opl.ClearLog();
  s.Ticks(2);  // the bass drum again: released, then struck
  // Bass drum is bit 10h: 33h without it is 23h. A drum starts only when its bit rises, so writing
  // 33h again without the release would be silent.
  EXPECT_EQ(s.opl.ValuesOf(0xBD), (std::vector<std::uint8_t>{0x23, 0x33}));
  EXPECT_EQ(s.player.rhythm_register(), 0x33);

  s.opl.ClearLog();
  s.Ticks(2);  // drum mode off: channel 6 is a melodic voice again, BDh untouched
  EXPECT_EQ(s.opl.writes, ChannelNoteWrites(6, 363, 2));
}

// ---------------------------------------------------------------------------
// Silence and the empty player

TEST(HscSilence, ReleasesFastestThenKeysOffVoicesAndRhythmKeepingPitch) {
  // Row 0 leaves three things to silence: a melodic voice on channel 2, a drum on channel 6 and
  // the rhythm register at 30h.
  ModuleBuilder module;
  module.Cell(0, 0, 0, 0, 0x05).Cell(0, 0, 2, Note(4, 0), 0).Cell(0, 0, 6, Note(2, 0), 0);
  Session s(module);
  s.Rows(1);
  s.opl.ClearLog();
  s.player.Silence(s.opl);
  ASSERT_EQ(s.opl.writes.size(), 18u + 9u + 1u);
  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_EQ(s.opl.writes[i].reg & 0xE0, 0x80) << "write " << i;
    EXPECT_EQ(s.opl.writes[i].value, 0x0F) << "write " << i;
  }
  // Only the key bit is cleared, 31h to 11h. Writing 0 would also drop block and F-number and make
  // the release jump in pitch.
  EXPECT_EQ(s.opl.registers[0xB2], 0x11);
  EXPECT_EQ(s.opl.registers[0xB6], 0x09);
  for (std::size_t c = 0; c < 9; ++c) EXPECT_TRUE(s.opl.ever_written[0xB0 + c]) << c;
  // The rhythm bit 20h stays while the bass drum's bit 10h goes, so the drum is released without
  // switching the chip's mode.
  EXPECT_EQ(s.opl.writes.back(), (Write{0xBD, 0x20}));
}

// Tick must do nothing without a module, both before and after a rewind. Rewind still puts the
// chip into a known state.
TEST(HscPlayer, EmptyPlayerTicksNothingAndRewindOnlyResetsTheChip) {
  hsc::Player player;
  RecordingOpl opl;
  player.Tick(opl);
  EXPECT_TRUE(opl.writes.empty());
  player.Rewind(opl);
  EXPECT_FALSE(opl.writes.empty());
  // There are nine channels, so A8h is the last of their low F-number registers; a loop running
  // one too far would write A9h.
  EXPECT_FALSE(opl.ever_written[0xA0 + 9]);
  opl.ClearLog();
  for (int i = 0; i < 5; ++i) player.Tick(opl);
  EXPECT_TRUE(opl.writes.empty());
}

// A refused image must not leave the earlier module playing. The log is cleared after the rewind
// because resetting the chip writes registers even when the player is empty.
TEST(HscPlayer, FailedLoadLeavesThePlayerEmpty) {
  std::vector<std::uint8_t> good = ModuleBuilder{}.bytes();
  const std::vector<std::uint8_t> bad(100, 0);
  hsc::Player player;
  ASSERT_TRUE(player.Load(good));
  EXPECT_FALSE(player.Load(bad));
  EXPECT_FALSE(player.loaded());
  RecordingOpl opl;
  player.Rewind(opl);
  opl.ClearLog();
  player.Tick(opl);
  EXPECT_TRUE(opl.writes.empty());
}

}  // namespace
