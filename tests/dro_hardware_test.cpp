// DOSBox Raw OPL captures of the second bank or chip: the header's hardware
// type in both versions' numbering, the writer's 9-bit registers, the rule
// that chooses what plays a capture, and broken OPL3 and dual captures.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "dro/dro.h"
#include "dro/hardware_choice.h"
#include "tests/support/dro_capture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dro::Hardware;
using dro_test::CaptureV01;
using dro_test::CaptureV2;
using dro_test::CaptureWrite;

// Turns the enum into text for failure messages and for the string comparisons in the tests below.
// Each result is a string literal, so the pointer stays valid after the call.
const char* Name(Hardware h) {
  switch (h) {
    case Hardware::kOpl2:
      return "OPL2";
    case Hardware::kDualOpl2:
      return "dual OPL2";
    case Hardware::kOpl3:
      return "OPL3";
  }
  // Reached only by a value outside the enumerators. With no default case in the switch, compilers
  // can warn when a new enumerator lacks a name here.
  return "?";
}

// Codes 1 and 2 trade meanings between the versions: 1 is OPL3 in v0.1 but dual OPL2 in v2.0, and
// 2 the reverse. Code 0 is OPL2 in both. A reader that used one table for both versions would fail
// here.
TEST(DroHardware, EachVersionNumbersTheHeaderTypeItsOwnWay) {
  const std::vector<CaptureWrite> note = {{0, 0xA0, 0x41}};
  struct Case {
    Bytes file;
    Hardware hardware;
  };
  // A v0.1 header whose type field takes one byte instead of four. The type's low byte stays at
  // offset 20, and erasing offsets 21 to 23 moves the first write up to 21, so the reader has to
  // tell the two layouts apart.
  Bytes one_byte_type = CaptureV01(2, note);
  one_byte_type.erase(one_byte_type.begin() + 21, one_byte_type.begin() + 24);
  const Case cases[] = {
      {CaptureV01(0, note), Hardware::kOpl2},     {CaptureV01(1, note), Hardware::kOpl3},
      {CaptureV01(2, note), Hardware::kDualOpl2}, {one_byte_type, Hardware::kDualOpl2},
      {CaptureV2(0, note), Hardware::kOpl2},      {CaptureV2(1, note), Hardware::kDualOpl2},
      {CaptureV2(2, note), Hardware::kOpl3},
  };
  for (const Case& c : cases) {
    const dro::ReadResult r = dro::Read(c.file);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.capture.hardware, c.hardware)
        << "v" << r.capture.version_major << "." << r.capture.version_minor << " type "
        << int{c.file[20]};
  }
  // The writer numbers them as version 2.0 does.
  for (const auto& [hardware, type] :
       {std::pair{Hardware::kOpl2, 0}, {Hardware::kDualOpl2, 1}, {Hardware::kOpl3, 2}}) {
    // No write is added, so this also holds the reader to accepting a capture with no events.
    dro::Writer w(hardware);
    const Bytes file = w.Finish(0);
    EXPECT_EQ(file[20], type) << Name(hardware);
    EXPECT_EQ(dro::Read(file).capture.hardware, hardware) << Name(hardware);
  }
}

TEST(DroHardware, WriterGivesASecondBankRegisterItsTwinsCodeWithBit7) {
  dro::Writer w(Hardware::kOpl3);
  ASSERT_TRUE(w.Add(0, 0x105, 0x01));
  ASSERT_TRUE(w.Add(0, 0x0B0, 0x31));
  ASSERT_TRUE(w.Add(2, 0x1B0, 0x32));
  ASSERT_TRUE(w.Add(2, 0x005, 0x00));
  // The refusal must not spoil the writer: the bytes expected below hold the four accepted writes
  // and nothing of this one.
  EXPECT_FALSE(w.Add(2, 0x200, 0x00));
  EXPECT_NE(w.error().find("more than 9 bits"), std::string::npos) << w.error();
  // The end time equals the last write's time, so no delay pair follows the last write.
  const Bytes file = w.Finish(2);
  // Codemap 05h, B0h; short delay 2, long 3.
  const Bytes tail = {2, 0x05, 0xB0, 0x80, 0x01, 0x01, 0x31, 2, 1, 0x81, 0x32, 0x00, 0x00};
  // Without this stop, a file shorter than the tail would put the iterator below before the file's
  // beginning.
  ASSERT_GE(file.size(), tail.size());
  // Compares from the codemap's length byte (2) to the end. 105h has code 0 in the second bank, so
  // 80h; 1B0h has code 1, so 81h. The pair 2, 1 is the short delay code with one less than the 2
  // ms it waits.
  EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(tail.size()), file.end()), tail);
  const dro::ReadResult r = dro::Read(file);
  ASSERT_TRUE(r.ok()) << r.error;
  const std::vector<dro::Event> expected = {
      {0, 1, 0x05, 0x01}, {0, 0, 0xB0, 0x31}, {2, 1, 0xB0, 0x32}, {2, 0, 0x05, 0x00}};
  EXPECT_EQ(r.capture.events, expected);
  EXPECT_EQ(r.capture.events[2].reg9(), 0x1B0);
}

// What the capturing program records of a card with two OPL2s: the mode bit
// set first, each chip's channel sides forced (5xh first, Axh second),
// waveforms of two bits.
std::vector<CaptureWrite> DualShape() {
  // The order matters to the broken captures below: the first write goes to the second chip and
  // the next to the first, so each of them needs a bank select in a v0.1 file.
  return {{1, 0x05, 0x01}, {0, 0x20, 0x01}, {0, 0xE0, 0x02}, {0, 0xC0, 0x51},
          {1, 0x20, 0x01}, {1, 0xE3, 0x03}, {1, 0xC8, 0xAE}, {0, 0xA0, 0x41},
          {1, 0xA0, 0x41}, {0, 0xB0, 0x32}, {1, 0xB0, 0x32}};
}

// Takes the list by value, so the caller's shape stays as it was for the next case. The extra
// write comes last: a good earlier value of the same register doesn't excuse a bad one here.
std::vector<CaptureWrite> With(std::vector<CaptureWrite> writes, CaptureWrite extra) {
  writes.push_back(extra);
  return writes;
}

TEST(DroHardware, ContentChoosesWhatPlaysTheCapture) {
  const std::vector<CaptureWrite> first_bank = {{0, 0xC0, 0x51}, {0, 0xA0, 0x41}, {0, 0xB0, 0x32}};
  const std::vector<CaptureWrite> dual = DualShape();
  struct Case {
    const char* name;
    Bytes file;
    Hardware plays_on;
  };
  // The dual shape wins over every header type. It needs a C0h-C8h write on both banks, with high
  // digit 5 on the first and A on the second, waveforms of at most 3 and no 104h other than 0. So
  // C8h = AEh passes on the second bank, but a later C8h = 51h sends the capture to the OPL3.
  // Without that shape, a second-bank write, even 105h = 00h, means OPL3, and a capture of the
  // first bank alone plays on an OPL2 only if its header says OPL2.
  const Case cases[] = {
      {"OPL2, first bank only", CaptureV2(0, first_bank), Hardware::kOpl2},
      {"v0.1 OPL2, first bank only", CaptureV01(0, first_bank), Hardware::kOpl2},
      {"OPL2 header with 105h = 00h", CaptureV2(0, With(first_bank, {1, 0x05, 0x00})),
       Hardware::kOpl3},
      {"OPL3 header, first bank only", CaptureV2(2, first_bank), Hardware::kOpl3},
      {"v0.1 OPL3 header, first bank only", CaptureV01(1, first_bank), Hardware::kOpl3},
      {"dual header, first chip only", CaptureV2(1, first_bank), Hardware::kOpl3},
      {"dual shape, dual header", CaptureV2(1, dual), Hardware::kDualOpl2},
      {"dual shape, v0.1 dual header", CaptureV01(2, dual), Hardware::kDualOpl2},
      {"dual shape, OPL2 header", CaptureV2(0, dual), Hardware::kDualOpl2},
      {"dual shape, OPL3 header", CaptureV2(2, dual), Hardware::kDualOpl2},
      {"dual shape, v0.1 OPL3 header", CaptureV01(1, dual), Hardware::kDualOpl2},
      {"dual shape with 104h = 00h", CaptureV2(1, With(dual, {1, 0x04, 0x00})),
       Hardware::kDualOpl2},
      {"dual shape with timer control 04h = 80h", CaptureV2(1, With(dual, {0, 0x04, 0x80})),
       Hardware::kDualOpl2},
      {"dual shape with F6h = 07h (no waveform register)",
       CaptureV2(1, With(dual, {1, 0xF6, 0x07})), Hardware::kDualOpl2},
      {"dual shape with C9h = 00h (no channel)", CaptureV2(1, With(dual, {0, 0xC9, 0x00})),
       Hardware::kDualOpl2},
      // Near misses: each plays on the OPL3.
      {"104h = 01h", CaptureV2(1, With(dual, {1, 0x04, 0x01})), Hardware::kOpl3},
      {"first-bank C0h = 31h", CaptureV2(1, With(dual, {0, 0xC1, 0x31})), Hardware::kOpl3},
      {"first-bank C0h = A1h", CaptureV2(1, With(dual, {0, 0xC2, 0xA1})), Hardware::kOpl3},
      {"second-bank C8h = 51h", CaptureV2(1, With(dual, {1, 0xC8, 0x51})), Hardware::kOpl3},
      {"second-bank C0h = F0h", CaptureV2(1, With(dual, {1, 0xC0, 0xF0})), Hardware::kOpl3},
      {"first-bank E0h = 04h", CaptureV2(1, With(dual, {0, 0xE0, 0x04})), Hardware::kOpl3},
      {"second-bank F5h = 07h", CaptureV2(1, With(dual, {1, 0xF5, 0x07})), Hardware::kOpl3},
      {"no first-bank C0h-C8h write",
       CaptureV2(1, {{1, 0xC0, 0xA1}, {0, 0xA0, 0x41}, {1, 0xA0, 0x41}}), Hardware::kOpl3},
      {"no second-bank C0h-C8h write",
       CaptureV2(1, {{0, 0xC0, 0x51}, {0, 0xA0, 0x41}, {1, 0xA0, 0x41}}), Hardware::kOpl3},
      {"sides right but no second-bank write", CaptureV2(1, {{0, 0xC0, 0x51}, {0, 0xC1, 0x5E}}),
       Hardware::kOpl3},
  };
  for (const Case& c : cases) {
    const dro::ReadResult r = dro::Read(c.file);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
    EXPECT_STREQ(Name(dro::ChooseHardware(r.capture)), Name(c.plays_on)) << c.name;
  }
}

TEST(DroHardware, BrokenOpl3AndDualCapturesGiveAOneLineReason) {
  dro::Writer w(Hardware::kOpl3);
  std::uint64_t t = 0;
  // Eight registers but five different low bytes (05h, 04h, 20h, C0h, B0h), hence a codemap of 5.
  // At 10 ms apart there are seven delays between the writes, and ending at 80 ms adds the eighth.
  for (const int reg : {0x105, 0x104, 0x020, 0x120, 0x0C0, 0x1C0, 0x0B0, 0x1B0}) {
    ASSERT_TRUE(w.Add(t, static_cast<std::uint16_t>(reg), 0x31));
    t += 10;
  }
  // 26 bytes, a codemap of 5 (a second-bank register shares its twin's
  // code), 8 writes and 8 delays.
  const Bytes opl3 = w.Finish(t);
  ASSERT_EQ(opl3.size(), 26u + 5 + 2 * 16);
  const Bytes dual = CaptureV01(2, DualShape());  // 24 + 11 writes of 5 or 6 bytes
  // Keeps the first n bytes; n must not exceed the size.
  const auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); };
  Bytes bad_code = opl3;
  // Pairs start at offset 31 and alternate write and delay, so offset 35 is pair 2 counted from 0.
  // Code 87h is index 7 with the bank bit set: the reader must drop that bit before it checks
  // against 5.
  bad_code[26 + 5 + 4] = 0x87;  // the second write's code, past the codemap of 5
  struct Case {
    const char* name;
    Bytes file;
    const char* reason_part;
  };
  // The cuts follow the layout: 29 leaves three of the five codemap bytes, 31 + 6 leaves three
  // whole pairs, and one byte off the end leaves 15 pairs and a half. In the dual file the first
  // write takes 6 bytes, so the seventh is the next write's bank select.
  const Case cases[] = {
      {"OPL3 cut in its header", cut(opl3, 20), "header is cut off: 20 of 26"},
      {"OPL3 cut in its codemap", cut(opl3, 29), "codemap is cut off"},
      {"OPL3 cut after three pairs", cut(opl3, 31 + 6), "data holds 3 of the 16 pairs"},
      {"OPL3 cut inside a pair", cut(opl3, opl3.size() - 1), "data holds 15 of the 16 pairs"},
      {"OPL3 with a second-bank code past the codemap", bad_code,
       "pair 2 uses code 87h, past the codemap of 5"},
      {"dual cut in its header", cut(dual, 19), "header is cut off: 19 of 24"},
      {"dual cut after its first write", cut(dual, 24 + 6), "data holds 6 of the"},
      {"dual cut after a bank select", cut(dual, 24 + 7), "data holds 7 of the"},
  };
  for (const Case& c : cases) {
    const dro::ReadResult r = dro::Read(c.file);
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error.find(c.reason_part), std::string::npos) << c.name << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name;
  }
}

// A capture written of what played on some hardware plays there again,
// even cut short before the writes that showed the whole one's hardware.
TEST(DroHardware, ACaptureCutShortEndsWithTheMarksOfTheHardwareItPlayedOn) {
  struct Write {
    // Bit 8 is the bank or chip, the low byte the register.
    std::uint16_t reg;
    std::uint8_t value;
  };
  struct Case {
    const char* name;
    Hardware played;
    std::vector<Write> writes;  // one a millisecond
    // Empty when the writes alone already lead to the hardware played on.
    std::vector<dro::HardwareChoice::Mark> marks;
  };
  // In the first case each C0h write has its dual OPL2 side digit, so only a waveform above 3 can
  // tell the capture from a dual one. E6h lies in the waveform range but belongs to no operator,
  // so the mark changes no sound. The dual cases get the side digits they lack: 5 for the first
  // chip, A for the second.
  const Case cases[] = {
      {"OPL3, cut before what breaks the dual OPL2's shape",
       Hardware::kOpl3,
       {{0x105, 0x01}, {0x0C0, 0x51}, {0x1C0, 0xA1}, {0x0A0, 0x41}, {0x1B0, 0x32}},
       {{0x0E6, 0x04}}},
      {"OPL3 that is none", Hardware::kOpl3, {{0x105, 0x01}, {0x0E0, 0x05}, {0x1C0, 0x31}}, {}},
      {"dual OPL2, cut before the second chip's side bits",
       Hardware::kDualOpl2,
       {{0x105, 0x01}, {0x0C0, 0x5E}, {0x1A0, 0x41}, {0x1B1, 0x23}},
       {{0x1C0, 0xA0}}},
      {"dual OPL2, cut before either chip's",
       Hardware::kDualOpl2,
       {{0x0A0, 0x41}},
       {{0x0C0, 0x50}, {0x1C0, 0xA0}}},
      {"dual OPL2 whole", Hardware::kDualOpl2, {{0x0C0, 0x51}, {0x1C0, 0xA1}}, {}},
      {"OPL2", Hardware::kOpl2, {{0x0A0, 0x41}, {0x0B0, 0x32}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dro::HardwareChoice choice;
    // Both banks' last values, 256 registers each; one never written stays 0.
    std::array<std::uint8_t, 512> regs{};
    dro::Writer writer(c.played);
    std::uint64_t ms = 0;
    for (const Write& w : c.writes) {
      choice.Add(
          {ms, static_cast<std::uint8_t>(w.reg >> 8), static_cast<std::uint8_t>(w.reg), w.value});
      regs[w.reg] = w.value;
      // Time advances only here, after the choice has seen the same write at the same millisecond.
      // After the loop, ms is one past the last write's time.
      ASSERT_TRUE(writer.Add(ms++, w.reg, w.value));
    }
    const std::vector<dro::HardwareChoice::Mark> marks = choice.MarksFor(c.played, regs);
    EXPECT_EQ(marks, c.marks);
    // Ended with them, the capture is chosen for the hardware it played on.
    for (const dro::HardwareChoice::Mark& mark : marks) {
      // The marks share one time, the capture's end, so they come after all the writes and add no
      // further delay.
      ASSERT_TRUE(writer.Add(ms, mark.reg, mark.value));
    }
    const dro::ReadResult read = dro::Read(writer.Finish(ms));
    ASSERT_TRUE(read.ok()) << read.error;
    // The header only repeats what the writer was given. The check after it is the one that needs
    // the marks: in the first case the writes alone have the dual OPL2's shape, whatever the
    // header says.
    EXPECT_EQ(read.capture.hardware, c.played);
    EXPECT_EQ(Name(dro::ChooseHardware(read.capture)), Name(c.played));
  }
}

}  // namespace
