// The module reader: what it takes from each version's layout, the files it
// plays although they look odd, and the one line of every refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rad/module.h"
#include "tests/support/rad_checkpoints.h"
#include "tests/support/rad_module.h"
#include "tests/support/rad_read.h"

namespace {

using rad_test::HexBytes;
using rad_test::Instrument10;
using rad_test::Instrument21;
using rad_test::Module10;
using rad_test::Module21;
using rad_test::Read;
using rad_test::TestEntry;
using rad_test::TestLines;

// Builds module files of both versions in memory, reads them, and checks either the parsed fields
// or the line the reader returns, which is empty for a file it accepts. The builders Module10 and
// Module21 lay out the bytes, and many fault cases then change one byte or cut the end off, so
// their offsets hold only as long as the builders keep their layout. The MIDI instrument made here
// serves one accepted case and, with one byte changed, one refused case.
Instrument21 Midi() {
  Instrument21 ins;
  ins.algorithm = rad::kMidiAlgorithm;
  return ins;
}

TEST(RadModule, ReadsA21InstrumentAndPatternAsStored) {
  // Element 1 is the notes' checkpoint 2, a module of version 2.1.
  const rad::Module m = Read(HexBytes(rad_test::Checkpoints()[1].hex));
  EXPECT_TRUE(m.v21());
  EXPECT_EQ(m.initial_speed(), 3u);
  const rad::Instrument& ins = m.instruments[1];
  EXPECT_TRUE(ins.defined);
  // Instrument slots exist whether or not the file fills them; `defined` tells the two apart.
  EXPECT_FALSE(m.instruments[2].defined);
  EXPECT_EQ(ins.algorithm, 1);
  EXPECT_EQ(ins.panning_a, 1);
  EXPECT_EQ(ins.panning_b, 2);
  EXPECT_EQ(ins.feedback_a, 5);
  EXPECT_EQ(ins.feedback_b, 3);
  EXPECT_EQ(ins.detune, 5);
  EXPECT_EQ(ins.volume, 48);
  EXPECT_EQ(ins.operators[1], (rad::OperatorBytes{0x02, 0x95, 0xE1, 0x66, 0x01}));
  const rad::Track* p = m.Pattern(0);
  // An assertion, because a pattern the file does not hold comes back as null, as pattern 1 does
  // below, and the pointer is used from here on.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m.Pattern(1), nullptr);
  ASSERT_EQ(p->lines.size(), 2u);
  EXPECT_EQ(p->lines[1].number, 1);
  ASSERT_EQ(p->EntriesOf(0).size(), 1u);
  // An entry reads channel, note, octave, instrument, a flag, effect, parameter: channel 4, note
  // 12 in octave 3, instrument 1, effect 10 with parameter 5.
  EXPECT_EQ(p->EntriesOf(0)[0], (rad::Entry{4, 12, 3, 1, false, 10, 5}));
  EXPECT_EQ(p->EntriesOf(1)[0], (rad::Entry{4, 0, 0, 0, false, 12, 40}));
}

TEST(RadModule, Reads10InstrumentBytesIntoTheirOperatorsAndTheInstrumentFromBothBytes) {
  // The bytes of the two operators all differ, so a byte read into the wrong operator or the wrong
  // place shows up.
  Instrument10 ins;
  ins.op0 = {0x21, 0x10, 0xF2, 0x54, 0x01};
  ins.op1 = {0x01, 0x85, 0xF3, 0x65, 0x02};
  ins.feedback = 5;
  ins.algorithm = 1;
  const rad::Module m = Read(Module10{}
                                 .Flags(0x45)
                                 .Instrument(20, ins)
                                 .Pattern(0, {{5, {{8, 3, 6, 20, 15, 120}}}})
                                 .Bytes());
  EXPECT_FALSE(m.v21());
  // The flags byte 45h is 40h, the slow timer, plus 5, the initial speed.
  EXPECT_TRUE(m.slow_timer());
  EXPECT_EQ(m.initial_speed(), 5u);
  const rad::Instrument& r = m.instruments[20];
  EXPECT_EQ(r.operators[0], ins.op0);
  EXPECT_EQ(r.operators[1], ins.op1);
  EXPECT_EQ(r.feedback_a, 5);
  EXPECT_EQ(r.algorithm, 1);
  // Nothing in the instrument built above sets a volume; the reader fills in 64.
  EXPECT_EQ(r.volume, 64);
  // Instrument 20 is note bit 7 (16) and 4 in the high nibble; parameter
  // 120 is above what the tracker saves and is kept as it is.
  EXPECT_EQ(m.Pattern(0)->EntriesOf(0)[0], (rad::Entry{8, 3, 6, 20, false, 15, 120}));
}

// Checks acceptance only: each file must give an empty line, whatever its fields hold.
TEST(RadModule, PlaysWhatLooksOddButTheNotesAccept) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // A 1.0 file that ends inside its last entry, the missing parameter read
  // as the zero byte after the file.
  std::vector<std::uint8_t> cut10 =
      Module10{}.Pattern(0, {{0, {{0, 1, 4, 1, 1, 0}}}}).Instrument(1, {}).Bytes();
  cut10.pop_back();
  const std::vector<Case> cases = {
      {"1.0 file ending inside its last entry", cut10},
      {"absent patterns and undefined instruments",
       Module21{}.Order({0, 5, 99}).Pattern(5, {{0, {{0, 1, 4, 9}}}}).Bytes()},
      {"lines stored out of order", Module21{}.Pattern(0, {{9, {{0}}}, {3, {{1}}}}).Bytes()},
      {"1.0 notes 13 and 14", Module10{}.Pattern(0, {{0, {{0, 13}, {1, 14}}}}).Bytes()},
      {"bytes after the riff list",
       [] {
         // The builder's bytes are copied into a local vector because the extra bytes have to be
         // appended before the case is made.
         std::vector<std::uint8_t> b = Module21{}.Bytes();
         b.insert(b.end(), {1, 2, 3});
         return b;
       }()},
      {"a jump marker landing on a jump marker", Module21{}.Order({0x81, 0x81}).Bytes()},
      {"BPM 46 and 300", Module21{}.Bpm(46).Bytes()},
      {"a MIDI instrument", Module21{}.Instrument(3, Midi()).Bytes()},
  };
  for (const Case& c : cases) {
    // A new module for each case, so nothing read from one file can carry over to the next.
    rad::Module m;
    EXPECT_EQ(rad::ReadModule(c.bytes, m), "") << c.name;
  }
}

// The two copies differ only in their line number, so the number that is left tells which copy was
// kept.
TEST(RadModule, TakesTheLaterCopyOfAPatternOrRiffStoredTwice) {
  const rad::Module m = Read(Module21{}
                                 .Pattern(0, {{1, {{0}}}})
                                 .Pattern(0, {{2, {{0}}}})
                                 .Riff(0x35, {{3, {{0}}}})
                                 .Riff(0x35, {{4, {{0}}}})
                                 .Bytes());
  EXPECT_EQ(m.Pattern(0)->lines[0].number, 2);
  // Riff id 35h is riff 3 in the high nibble and channel 5 in the low one. The channel index
  // counts from 1, as the id does.
  EXPECT_EQ(m.riffs[3][5].lines[0].number, 4);
}

// One file per fault, each otherwise a module that plays.
TEST(RadModule, RefusesEachFaultWithItsOneLine) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string reason;  // after "not a RAD module: "
  };
  // Works on a copy, so `plain` can be used again. at() throws if the offset lies outside the
  // file, where plain indexing would write past the end.
  const auto with_byte = [](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
    b.at(at) = v;
    return b;
  };
  // The size has to be below the file's own; a larger one would pad the file with zeros instead of
  // cutting it.
  const auto cut = [](std::vector<std::uint8_t> b, std::size_t size) {
    b.resize(size);
    return b;
  };
  // The offsets used with this file: version at 16, flags at 17, order count at 20, the single
  // order at 21, the pattern list's end mark at 22 and the riff list's at 23. A BPM, description
  // or instrument moves whatever follows it.
  const std::vector<std::uint8_t> plain = Module21{}.Bytes();
  // Here the table of 32 two-byte pattern offsets fills 21 to 84, so a cut at 40 falls inside it
  // and the first pattern starts at 85.
  const std::vector<std::uint8_t> plain10 = Module10{}.Bytes();
  const std::vector<Case> cases = {
      {"empty file", {}, "no \"RAD by REALiTY!!\" signature"},
      {"15 bytes of signature", cut(plain, 15), "no \"RAD by REALiTY!!\" signature"},
      {"other signature", with_byte(plain, 4, 'B'), "no \"RAD by REALiTY!!\" signature"},
      {"no version byte", cut(plain, 16), "version byte 00h (only 10h and 21h are played)"},
      {"version 2.0", with_byte(plain, 16, 0x20), "version byte 20h (only 10h and 21h are played)"},
      {"no flags", cut(plain, 17), "truncated after 17 bytes"},
      {"1.0 flag bit 5", with_byte(plain10, 17, 0x21), "flags byte 21h sets a reserved bit"},
      {"BPM 45", Module21{}.Bpm(45).Bytes(), "BPM 45 is outside 46-300"},
      {"BPM 301", Module21{}.Bpm(301).Bytes(), "BPM 301 is outside 46-300"},
      {"BPM cut", cut(Module21{}.Bpm(100).Bytes(), 19), "truncated after 19 bytes"},
      {"description without its end", cut(Module21{}.Description("abc").Bytes(), 20),
       "truncated after 20 bytes"},
      {"instruments in the wrong order", Module21{}.Instrument(5, {}).Instrument(5, {}).Bytes(),
       "instrument number 5 out of order"},
      {"instrument cut", cut(Module21{}.Instrument(1, {}).Bytes(), 30), "truncated after 30 bytes"},
      {"MIDI format 1", with_byte(Module21{}.Instrument(9, Midi()).Bytes(), 23, 0x10),
       "instrument 9: unknown MIDI format 1"},
      {"order list of 129", with_byte(plain, 20, 129), "order list of 129 entries (at most 128)"},
      {"empty order list", with_byte(plain, 20, 0), "order list is empty"},
      {"1.0 pattern 32", Module10{}.Order({32}).Bytes(), "position 0 names pattern 32"},
      {"jump past the list", Module21{}.Order({0, 0x82}).Bytes(),
       "position 1 jumps to position 2 of 2"},
      {"1.0 pattern table cut", cut(plain10, 40), "truncated after 40 bytes"},
      {"pattern number 100", with_byte(plain, 22, 100), "pattern number 100 out of range"},
      {"pattern larger than the file", cut(Module21{}.Pattern(0, {{0, {{0, 1, 4}}}}).Bytes(), 26),
       "truncated after 26 bytes"},
      {"no pattern list end", cut(plain, 22), "truncated after 22 bytes"},
      {"riff 10", Module21{}.Riff(0xA1, {{0, {{0}}}}).Bytes(),
       "riff id A1h is not riff 0-9, channel 1-9"},
      {"riff channel 0", Module21{}.Riff(0x20, {{0, {{0}}}}).Bytes(),
       "riff id 20h is not riff 0-9, channel 1-9"},
      // The zero byte after the file is read as riff id 00h.
      {"no riff list end", cut(plain, 23), "riff id 00h is not riff 0-9, channel 1-9"},
      {"channel 9", Module21{}.Pattern(0, {{7, {{9}}}}).Bytes(),
       "pattern 0: line 7: channel 9 above 8"},
      {"note 0",
       with_byte(Module21{}.Pattern(2, {{0, {{0, 1, 4, 1}}}}).Order({2}).Bytes(), 27, 0x40),
       "pattern 2: line 0: bad note 40h"},
      {"note 14 with bit 7", Module21{}.Pattern(0, {{3, {{0, 14, 2, 0, 0, 0, true}}}}).Bytes(),
       "pattern 0: line 3: bad note AEh"},
      {"instrument 128", Module21{}.Pattern(0, {{1, {{0, 1, 1, 128}}}}).Bytes(),
       "pattern 0: line 1: bad instrument 128"},
      {"effect 32", Module21{}.Pattern(0, {{1, {{0, 0, 0, 0, 32, 5}}}}).Bytes(),
       "pattern 0: line 1: bad effect 20h parameter 5"},
      {"parameter 100", Module21{}.Pattern(0, {{1, {{0, 0, 0, 0, 1, 100}}}}).Bytes(),
       "pattern 0: line 1: bad effect 01h parameter 100"},
      {"bytes after the last line",
       with_byte(Module21{}.Pattern(0, {{0, {{0}}}, {1, {{0}}}}).Bytes(), 25, 0x80),
       "pattern 0: 2 bytes after the last line"},
      {"pattern data ending inside a line",
       with_byte(Module21{}.Pattern(0, {{5, {{0}}}}).Bytes(), 26, 0x00),
       "pattern 0: data ends inside line 5"},
      {"channel riff line of two entries", Module21{}.Riff(0x11, {{4, {{0}, {1}}}}).Bytes(),
       "riff 1 channel 1: line 4 holds more than one entry"},
      {"instrument riff channel 9",
       Module21{}
           .Instrument(2,
                       [] {
                         Instrument21 ins;
                         // Channels run from 0 to 8, so 9 is the first one refused.
                         ins.riff = {{6, {{9}}}};
                         return ins;
                       }())
           .Bytes(),
       "instrument 2 riff: line 6: channel 9 above 8"},
      {"1.0 pattern past the end",
       cut(Module10{}.Pattern(0, {{0, {{0, 1, 4, 1, 0}, {1, 1, 4, 1, 0}}}}).Bytes(), 85 + 4),
       "pattern 0: data ends inside line 0"},
      {"1.0 line 64", with_byte(Module10{}.Pattern(0, {{0, {{0}}}}).Bytes(), 85, 0xC0),
       "pattern 0: line number 64 above 63"},
      {"1.0 channel 12", Module10{}.Pattern(1, {{2, {{12}}}}).Order({1}).Bytes(),
       "pattern 1: line 2: channel 12 above 8"},
  };
  for (const Case& c : cases) {
    rad::Module m;
    // The whole line is compared, prefix included, so a change to any wording or number in a
    // refusal has to be made in this table too.
    EXPECT_EQ(rad::ReadModule(c.bytes, m), "not a RAD module: " + c.reason) << c.name;
  }
}

TEST(RadDescription, BreaksLinesAtOneAndSpacesForTwoToThirtyOne) {
  // 01h breaks the line and 03h gives three spaces. From 7Fh up the bytes are read as code page
  // 437: 7Fh is the house, 80h the C with cedilla, B0h the light shade.
  const std::vector<std::uint8_t> bytes = {'H', 'i', 0x01, 0x03, 'x', 0x80, 0xB0, 0x7F, 0x20};
  EXPECT_EQ(rad::DescriptionText(bytes), "Hi\n   x\u00C7\u2591\u2302 ");
  // The text is split in two literals because a hex escape takes every hex digit that follows: in
  // one literal the b of "by" would become part of \x01.
  const rad::Module m = Read(Module10{}
                                 .Description("tune\x01"
                                              "by me")
                                 .Bytes());
  EXPECT_EQ(rad::DescriptionText(m.description), "tune\nby me");
}

}  // namespace
