// songc's score reader and module writer: what a score compiles to, and the
// faults it refuses with the line they are on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hsc/instrument.h"
#include "hsc/module.h"
#include "tools/songc/module.h"
#include "tools/songc/score.h"

namespace {

// Line numbers in the fault cases rest on this block being four lines long: ScoreWithCell puts its
// pattern line at 5, its row at 6 and its order at 7. A line added here shifts them all.
constexpr const char* kInstrument =
    "instrument 00 test\n"                                                        // 1
    "  carrier   mult=1 atten=0 attack=15 decay=2 sustain=2 release=6 wave=0\n"   // 2
    "  modulator mult=1 atten=22 attack=15 decay=4 sustain=4 release=6 wave=0\n"  // 3
    "  voice     feedback=5 connection=fm\n";                                     // 4
// Eight empty cells, the closing bar and the newline. After a row's first cell they make up nine
// channels, so a case that wants another count writes its row out in full.
constexpr const char* kEmptyCells =
    " | ... .. | ... .. | ... .. | ... .. | ... .. | ... .. "
    "| ... .. | ... .. |\n";

// A score of one instrument and one pattern whose row (line 6) has `cell` in
// channel 0, played once.
std::string ScoreWithCell(const std::string& cell, const std::string& row = "00") {
  return std::string(kInstrument) + "pattern 0\n" + row + " | " + cell + kEmptyCells + "order 0\n";
}

// A ScoreError is not caught here, so a score that fails to parse fails the calling test.
std::vector<std::uint8_t> Compile(const std::string& text) {
  return songc::WriteModule(songc::ParseScore(text));
}

// Patterns lie one after another, each stored row by row and each row channel by channel. The
// result is the offset of the cell's note byte; its effect byte comes next.
std::size_t CellAt(std::size_t pattern, std::size_t row, std::size_t channel) {
  return hsc::kPatternsOffset + pattern * hsc::kPatternBytes + row * hsc::kRowBytes +
         channel * hsc::kCellBytes;
}

TEST(SongScore, NotesBecomeTheTrackersNoteBytes) {
  struct Case {
    const char* cell;
    std::uint8_t note;
    std::uint8_t effect;
  };
  // A note's byte is 12 times the octave plus the semitones above C plus 1, which leaves 0 for no
  // note: A-1 is 12 + 9 + 1 = 22, or 0x16, and B-7 is 84 + 11 + 1 = 96, or 0x60.
  const Case cases[] = {
      {"C-0 ..", 0x01, 0x00}, {"B-7 ..", 0x60, 0x00}, {"C#4 ..", 0x32, 0x00},
      {"A-1 1F", 0x16, 0x1F}, {"OFF ..", 0x7F, 0x00}, {"... F1", 0x00, 0xF1},
      {"I00 ..", 0x80, 0x00}, {"... 05", 0x00, 0x05}, {"E-5 C9", 0x41, 0xC9},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> module = Compile(ScoreWithCell(c.cell));
    EXPECT_EQ(module[CellAt(0, 0, 0)], c.note) << c.cell;
    EXPECT_EQ(module[CellAt(0, 0, 0) + 1], c.effect) << c.cell;
  }
}

TEST(SongScore, ModuleHoldsEveryPatternAndClosesTheOrderListWithEndMarks) {
  const std::vector<std::uint8_t> module = Compile(
      std::string(kInstrument) +
      "pattern 0\n"
      "pattern 1\n"
      "05 | ... .. | ... .. | D-3 A4 | ... .. | ... .. | ... .. | ... .. | ... .. | ... .. |\n"
      "order 1 0\n"
      "order 1\n");
  // Pattern 0 has no rows written but still takes its full size, so pattern 1 starts one whole
  // pattern further on.
  ASSERT_EQ(module.size(), hsc::kPatternsOffset + 2 * hsc::kPatternBytes);
  EXPECT_EQ(module[CellAt(1, 5, 2)], 0x27);
  EXPECT_EQ(module[CellAt(1, 5, 2) + 1], 0xA4);
  const std::vector<std::uint8_t> order(module.begin() + hsc::kOrderOffset,
                                        module.begin() + hsc::kPatternsOffset);
  // The two order lines run on into one list, 1 0 1, and the entries after it stay 0xFF. The slice
  // compared ends where the patterns start, so its length is checked too.
  std::vector<std::uint8_t> expected(hsc::kOrderBytes, 0xFF);
  expected[0] = 1;
  expected[1] = 0;
  expected[2] = 1;
  EXPECT_EQ(order, expected);
}

TEST(SongScore, InstrumentFieldsLandInTheRecordBytes) {
  const std::vector<std::uint8_t> module = Compile(
      "instrument 05 every field\n"
      "  carrier   mult=3 atten=17 attack=12 decay=5 sustain=9 release=4 wave=2 tremolo hold\n"
      "  modulator mult=15 atten=63 attack=1 decay=14 sustain=0 release=15 wave=1 vibrato ksr\n"
      "  voice     feedback=6 connection=additive finetune=11\n"
      "pattern 0\norder 0\n");
  // Records are 12 bytes each and placed by instrument number, so 05 takes bytes 60 to 71 even
  // with no other instrument defined.
  const std::vector<std::uint8_t> record(module.begin() + 5 * 12, module.begin() + 6 * 12);
  // In each pair the carrier's byte comes first. 0xA3 is tremolo 0x80, hold 0x20 and mult 3; 0xC5
  // is attack 12 over decay 5; 0x0D is feedback 6 shifted up one bit, with bit 0 set for additive;
  // 0xB0 is finetune 11 in the high half.
  const std::vector<std::uint8_t> expected = {0xA3, 0x5F, 0x11, 0x3F, 0xC5, 0x1E,
                                              0x94, 0x0F, 0x0D, 0x02, 0x01, 0xB0};
  EXPECT_EQ(record, expected);
}

// The score's ksl must be stored in the tracker's bit order to reach the
// chip's field as written once the player has turned the level byte round
// (the chip's field values 0-3 are 0, 3, 1.5 and 6 dB per octave).
TEST(SongScore, KeyScaleLevelReachesTheChipAsWritten) {
  struct Case {
    const char* ksl;
    unsigned chip_field;
  };
  const Case cases[] = {{"0", 0}, {"1.5", 2}, {"3", 1}, {"6", 3}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> module = Compile(
        std::string(
            "instrument 00 k\n"
            "  carrier   mult=1 atten=21 attack=15 decay=2 sustain=2 release=6 wave=0 ksl=") +
        c.ksl +
        "\n"
        "  modulator mult=1 atten=22 attack=15 decay=4 sustain=4 release=6 wave=0 ksl=" +
        c.ksl + "\n  voice feedback=0 connection=fm\npattern 0\norder 0\n");
    // Instrument 00 opens the module, so bytes 2 and 3 are its carrier and modulator levels. Their
    // attenuations, 21 and 22, differ so that a swap of the two would show.
    for (const std::size_t byte : {2, 3}) {
      const std::uint8_t chip = hsc::ChipLevel(module[byte]);
      EXPECT_EQ(chip >> 6, c.chip_field) << "ksl=" << c.ksl << " byte " << byte;
      EXPECT_EQ(chip & 0x3F, byte == 2 ? 21 : 22) << "ksl=" << c.ksl << " byte " << byte;
    }
  }
}

TEST(SongScore, RefusesFaultsWithTheirLine) {
  struct Case {
    const char* name;
    std::string score;
    int line;
    const char* message;
  };
  const std::string ok = ScoreWithCell("C-4 ..");
  const Case cases[] = {
      {"row past the pattern", ScoreWithCell("C-4 ..", "64"), 6, "does not fit"},
      {"note name", ScoreWithCell("H-4 .."), 6, "'H-4' is not a note"},
      {"sharp that is no note", ScoreWithCell("E#4 .."), 6, "'E#4' is not a note"},
      {"octave above the table", ScoreWithCell("C-8 .."), 6, "above the note table"},
      {"instrument past 7F", ScoreWithCell("I80 .."), 6, "instrument 80 is past 7F"},
      {"instrument never defined", ScoreWithCell("I05 .."), 6, "instrument 05 is not defined"},
      {"effect on an instrument change", ScoreWithCell("I00 F1"), 6, "carries no effect"},
      {"unknown effect", ScoreWithCell("C-4 E1"), 6, "unknown effect E1"},
      {"unknown global effect", ScoreWithCell("C-4 0A"), 6, "unknown effect 0A"},
      {"feedback past 7", ScoreWithCell("C-4 68"), 6, "feedback goes from 0 to 7"},
      {"cell without its effect", ScoreWithCell("C-4"), 6, "needs a note and an effect"},
      {"eight cells",
       std::string(kInstrument) + "pattern 0\n00 | C-4 .." +
           " | ... .. | ... .. | ... .. | ... .. | ... .. | ... .. | ... .. |\n" + "order 0\n",
       6, "has 8 channels"},
      {"rows out of order",
       ok.substr(0, ok.find("order")) + "00 | ... 01" + kEmptyCells + "order 0\n", 7,
       "rising order"},
      {"instrument header past 7F", "instrument 80 big\n" + ok, 1, "past 7F"},
      {"operator field out of range",
       "instrument 00 t\n  carrier mult=1 atten=64 attack=15 decay=2 sustain=2 release=6 wave=0\n",
       2, "atten=64 is out of range"},
      {"unknown operator field",
       "instrument 00 t\n  carrier mult=1 atten=0 attack=15 decay=2 sustain=2 release=6 wave=0 "
       "volume=3\n",
       2, "unknown operator field 'volume'"},
      {"instrument without modulator",
       "instrument 00 t\n  carrier mult=1 atten=0 attack=15 decay=2 sustain=2 release=6 wave=0\n"
       "  voice feedback=0 connection=fm\npattern 0\norder 0\n",
       1, "has no modulator line"},
      {"pattern numbers with a gap", ok + "pattern 2\n", 8, "pattern 1 is missing"},
      {"order naming a pattern not there", ok + "order 3\n", 8, "plays pattern 3"},
      {"unknown keyword", ok + "tempo 6\n", 8, "'tempo' is not a keyword"},
  };
  for (const Case& c : cases) {
    try {
      songc::ParseScore(c.score);
      // This failure does not end the test, so the cases after it still run.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const songc::ScoreError& e) {
      EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

}  // namespace
