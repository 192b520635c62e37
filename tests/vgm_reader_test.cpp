// The VGM reader and player against the format notes' checkpoints, their
// refusals, and small files built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capture_formats.h"
#include "vgm/vgm.h"

namespace {

using test::Bytes;

using Write = test::WriteAt;

vgm::File ReadOk(const Bytes& bytes) {
  vgm::File file;
  // Read reports success as an empty string and a refusal as its reason. EXPECT lets the test go
  // on after a refusal, so later checks may then fail as a result of it.
  const std::string reason = vgm::Read(bytes, file);
  EXPECT_EQ(reason, "");
  return file;
}

// Every write before `until` (machine time), on the file's chip clock.
std::vector<Write> Writes(const vgm::File& file, pc::Nanos until, int passes = 1) {
  // `passes` counts how often the data is played in all, loop included; 0 sets no limit, so that
  // only `until` stops the loop below.
  vgm::Player player(file, passes);
  std::vector<Write> writes;
  hsc::TimedWrite w;
  // A write due exactly at `until` still comes out: V1's last one lands on chip sample 53,859,
  // which is also the file's end.
  while (player.Next(w, until)) {
    // Checked on every write of each test that comes through here: the player's position in 44,100
    // Hz samples, turned into a time on the chip's clock, must be the time it put on the write.
    EXPECT_EQ(pc::DueTime(player.samples(), vgm::kSampleRateHz, file.chip_rate), w.time);
    // Times go back to chip sample numbers, so the expected lists hold whole samples instead of
    // nanoseconds.
    writes.push_back({w.reg, w.value, pc::SampleAt(w.time, file.chip_rate)});
  }
  return writes;
}

std::vector<Write> AllWrites(const vgm::File& file) {
  // One pass, so a looping file is played to the end of its data and no further.
  return Writes(file, vgm::EndTime(file, 1));
}

std::int64_t EndSample(const vgm::File& file, int passes = 1) {
  return pc::SampleAt(vgm::EndTime(file, passes), file.chip_rate);
}

TEST(VgmCheckpoints, V1WritesLandOnTheirDueChipSamples) {
  const vgm::File file = ReadOk(test::V1());
  EXPECT_EQ(file.board, opl::BoardType::kOpl2);
  // A default SampleRate is the usual OPL rate, so the file is not resampled and its expected
  // positions count samples of that rate.
  EXPECT_EQ(file.chip_rate, pc::SampleRate{});
  EXPECT_TRUE(file.warnings.empty());
  const std::vector<Write> expected = {
      {0x001, 0x20, 0},     {0x020, 0x01, 828},   {0x040, 0x10, 1'822}, {0x060, 0xF0, 1'824},
      {0x0A0, 0x41, 2'670}, {0x0B0, 0x32, 4'143}, {0x0B0, 0x12, 53'859}};
  EXPECT_EQ(AllWrites(file), expected);
  EXPECT_EQ(file.end_samples, 47'775u);
  // 47,775 is 39 * 1,225, so the end is exactly 39 * 1,381 = 53,859. Other positions round down:
  // 735 samples make 828.6 and land on 828.
  EXPECT_EQ(EndSample(file), 53'859);
  EXPECT_FALSE(file.loops());
}

TEST(VgmCheckpoints, V2DualHardPannedLoopsWithTheTag) {
  const vgm::File file = ReadOk(test::V2());
  EXPECT_EQ(file.board, opl::BoardType::kDualOpl2);
  EXPECT_TRUE(file.hard_panned);
  ASSERT_TRUE(file.loops());
  // An offset from the start of the file. The header field itself counts from 1Ch.
  EXPECT_EQ(file.loop_start, 0x86u);
  EXPECT_EQ(file.end_samples, 1'470u);
  EXPECT_EQ(EndSample(file), 1'657);
  // Going on: the loop's first writes at the end's time, and every 1,470
  // samples after.
  const std::vector<Write> expected = {
      {0x001, 0x20, 0},     {0x101, 0x20, 0},     {0x0B0, 0x32, 0},     {0x1B0, 0x31, 0},
      {0x0B0, 0x12, 828},   {0x1B0, 0x11, 828},   {0x0B0, 0x32, 1'657}, {0x1B0, 0x31, 1'657},
      {0x0B0, 0x12, 2'485}, {0x1B0, 0x11, 2'485}, {0x0B0, 0x32, 3'314}, {0x1B0, 0x31, 3'314},
      {0x0B0, 0x12, 4'143}, {0x1B0, 0x11, 4'143}};
  // Registers from 100h up belong to the second chip. The first two writes are outside the loop
  // and come once; the other four come in each of the three passes. Without a limit on passes, the
  // check below finds two more writes, those that open a fourth pass exactly at the end time.
  EXPECT_EQ(Writes(file, vgm::EndTime(file, 3), 3), expected);
  // Asked for longer, it goes on.
  EXPECT_EQ(Writes(file, vgm::EndTime(file, 3), 0).size(), expected.size() + 2);
  EXPECT_EQ(EndSample(file, 3), 4'971);  // 4,410 samples of 44,100 Hz
  EXPECT_EQ(file.tag.title(), "Café");
  EXPECT_EQ(file.tag.author(), "Zoë");
  // The tag stores UTF-16 and the reader gives UTF-8. These last four bytes are one character,
  // which takes a surrogate pair in the file.
  EXPECT_EQ(file.tag.fields[vgm::Tag::kMaker], "A\xF0\x9F\x8E\xB5");
  EXPECT_EQ(file.tag.game(), "");
}

TEST(VgmCheckpoints, V3PlaysTheOpl3AndSkipsTheYm3812) {
  const vgm::File file = ReadOk(test::V3());
  EXPECT_EQ(file.board, opl::BoardType::kOpl3);
  const std::vector<Write> expected = {
      {0x105, 0x01, 0}, {0x104, 0x01, 0}, {0x0C0, 0x31, 0}, {0x1C0, 0x32, 0}};
  // For this board, registers from 100h up are the chip's second bank, not a second chip.
  EXPECT_EQ(AllWrites(file), expected);
  EXPECT_EQ(EndSample(file), 994);
  EXPECT_EQ(file.warnings,
            std::vector<std::string>{"VGM: the YM3812 part is not played beside the YMF262"});
}

TEST(VgmCheckpoints, V4Y8950WritesFilteredForTheYm3812) {
  const vgm::File file = ReadOk(test::V4());
  EXPECT_EQ(file.board, opl::BoardType::kOpl2);
  // Values as they must reach a YM3812: bits and registers it lacks are gone. The test for dropped
  // YM3526 and Y8950 registers goes through all 256.
  const std::vector<Write> expected = {{0x001, 0x00, 0}, {0x008, 0x40, 0}, {0x020, 0x01, 0}};
  EXPECT_EQ(AllWrites(file), expected);
  EXPECT_EQ(file.end_samples, 5u);
  EXPECT_EQ(EndSample(file), 5);
}

// Takes the file by value, so the caller's bytes stay whole and the result can go straight into a
// table.
Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

TEST(VgmRefusals, EachSaysItsOneLine) {
  Bytes short_file(63, 0);
  // The signature is right, so the refusal must come from the length and not from the check before
  // it.
  short_file[0] = 'V', short_file[1] = 'g', short_file[2] = 'm', short_file[3] = ' ';
  Bytes into_header = test::V1();
  // The field counts from its own place: 34h + 08h = 3Ch, four bytes short of the header's end at
  // 40h.
  test::PutLe32(into_header, 0x34, 0x08);  // data at 3Ch
  Bytes past_end = test::V1();
  // Points at the offset just after the last byte, the smallest one that must be refused.
  test::PutLe32(past_end, 0x34, static_cast<std::uint32_t>(past_end.size() - 0x34));
  Bytes v1_2b = test::V1();
  // The commands start at 80h, so this is offset 8Dh, the one the message names.
  v1_2b[0x80 + 13] = 0x2B;  // the first 70h
  Bytes block = test::V4();
  // The block's 67h stands at 8Ch, and the 66h that must follow it is replaced here.
  block[0x80 + 13] = 0x65;  // 67h 65h
  // Bit 30 of a clock field means two of that chip, so the header asks for two YM3812s and one
  // YM3526. The data is a lone end command, so the refusal must come from the header.
  const Bytes two_opl2 = test::Vgm(
      {{test::kYm3812Clock, 0x40000000 | 3'579'545}, {test::kYm3526Clock, 3'579'545}}, {0x66});
  // The reasons are compared word for word, so a changed message must be changed here too. The
  // version 1.10 cases alter only the low version byte at 08h; the clock fields stay in place but
  // no longer count.
  const struct {
    const char* name;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a VGM file: no 'Vgm ' signature"},
      {"a capture",
       {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'},
       "not a VGM file: no 'Vgm ' signature"},
      {"63 bytes", short_file, "VGM: shorter than the 64-byte header"},
      {"data in the header", into_header, "VGM: the data offset points into the 64-byte header"},
      {"data past the end", past_end, "VGM: the data offset points past the end of the file"},
      {"V1 as version 1.10", WithByte(test::V1(), 0x08, 0x10),
       "VGM: no YM3812, YM3526, Y8950 or YMF262 in the header"},
      {"V3 as version 1.10", WithByte(test::V3(), 0x08, 0x10),
       "VGM: no YM3812, YM3526, Y8950 or YMF262 in the header"},
      {"V2 as version 1.10", WithByte(test::V2(), 0x08, 0x10),
       "VGM: no YM3812, YM3526, Y8950 or YMF262 in the header"},
      {"V4 as version 1.10", WithByte(test::V4(), 0x08, 0x10),
       "VGM: no YM3812, YM3526, Y8950 or YMF262 in the header"},
      {"V1 with 2Bh", v1_2b, "VGM: command 2Bh at offset 008Dh has no defined length"},
      {"V1 with two YMF262s",
       test::Vgm({{test::kYm3812Clock, 3'579'545}, {test::kYmf262Clock, 0x40DA7A64}},
                 test::kV1Data),
       "VGM: two YMF262s; the player has one OPL3"},
      {"three OPL2s", two_opl2, "VGM: more than two OPL2-class chips"},
      {"a block without 66h", block, "VGM: data block at offset 008Ch lacks its 66h byte"},
  };
  for (const auto& c : cases) {
    vgm::File file;
    EXPECT_EQ(vgm::Read(c.bytes, file), c.reason) << c.name;
  }
}

TEST(VgmRefusals, EveryUndefinedCommandByte) {
  for (int code = 0; code < 256; ++code) {
    // The bytes without a defined length. The reader cannot tell where the next command would
    // start, so it refuses the file; the other bytes must be accepted, whether played or skipped.
    const bool undefined = code <= 0x2F || code == 0x60 || code == 0x64 || code == 0x65 ||
                           (code >= 0x69 && code <= 0x6F) || (code >= 0x96 && code <= 0x9F);
    // Operands of 62h (a one-byte wait), or a data block's 66h.
    Bytes data(12, 0x62);
    data[0] = static_cast<std::uint8_t>(code);
    // A block needs its 66h or it is refused. The filler then gives it a size of 62626262h, far
    // past the end of the file, and the file is still accepted.
    if (code == 0x67) data[1] = 0x66;
    data.push_back(0x66);
    vgm::File file;
    const std::string reason = vgm::Read(test::Vgm({{test::kYm3812Clock, 3'579'545}}, data), file);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", code);
    if (undefined) {
      EXPECT_EQ(reason,
                "VGM: command " + std::string(hex) + "h at offset 0080h has no defined length");
    } else {
      EXPECT_EQ(reason, "") << hex;
    }
  }
}

// Commands of other chips take their lengths from the table: none of their
// operands is read as a command (a 66h operand ends nothing).
TEST(VgmCommands, OtherChipsOperandsAreSkippedByTheirLengths) {
  // Each operand is 66h, the end command, so a length taken too short would end the data early.
  // 40h appears twice because its length depends on the version: one operand at 1.51, two at 1.60.
  const struct {
    Bytes command;
    std::uint32_t version;
  } cases[] = {
      {{0x50, 0x66}, 0x151},
      {{0x4F, 0x66}, 0x151},
      {{0x30, 0x66}, 0x151},
      {{0x40, 0x66}, 0x151},
      {{0x40, 0x66, 0x66}, 0x160},
      {{0x52, 0x66, 0x66}, 0x151},
      {{0xA0, 0x66, 0x66}, 0x151},
      {{0xB4, 0x66, 0x66}, 0x151},
      {{0xC0, 0x66, 0x66, 0x66}, 0x151},
      {{0xE1, 0x66, 0x66, 0x66, 0x66}, 0x151},
      {{0x90, 0x66, 0x66, 0x66, 0x66}, 0x151},
      {{0x92, 0x66, 0x66, 0x66, 0x66, 0x66}, 0x151},
      {{0x93, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66}, 0x151},
      {{0x94, 0x66}, 0x151},
      {{0x68, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66}, 0x151},
      {{0x67, 0x66, 0x00, 0x02, 0x00, 0x00, 0x80, 0x66, 0x66}, 0x151},  // bit 31: a second chip's
      {{0xAE, 0x66, 0x66}, 0x151},
      {{0x5F, 0x66, 0x66}, 0x151},
  };
  for (const auto& c : cases) {
    Bytes data = c.command;
    // A 735-sample wait, a write and the end. A length one too long would swallow the 62h and put
    // the write at 0 instead of 828; one too short would stop at a leftover 66h and lose the
    // write.
    data.insert(data.end(), {0x62, 0x5A, 0xB0, 0x20, 0x66});
    const vgm::File file =
        ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}}, data, {}, c.version));
    const std::vector<Write> expected = {{0x0B0, 0x20, 828}};
    // The cast makes the failure message show the command as a number; a `std::uint8_t` would
    // print as a character.
    EXPECT_EQ(AllWrites(file), expected) << std::hex << int{c.command[0]};
  }
}

TEST(VgmCommands, WaitsOfEveryKindAddUp) {
  // 61h 0, 61h 1000, 62h, 63h, 70h (1), 7Fh (16), 80h (0), 8Fh (15): 2,649.
  const Bytes data = {0x61, 0x00, 0x00, 0x61, 0xE8, 0x03, 0x62, 0x63,
                      0x70, 0x7F, 0x80, 0x8F, 0x5A, 0xB0, 0x01, 0x66};
  const vgm::File file = ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}}, data));
  // 80h-8Fh also write to another chip, but here only their waits count, 0 to 15 samples in the
  // low four bits.
  EXPECT_EQ(file.end_samples, 2'649u);
  // Multiplied before dividing, and rounded down: 2,986.
  const std::vector<Write> expected = {{0x0B0, 0x01, 2'649 * 1'381 / 1'225}};
  EXPECT_EQ(AllWrites(file), expected);
}

// 1,225 VGM samples are exactly 1,381 chip samples: sixty 735-sample waits
// make 49,716 chip samples, not 60 x 828.
TEST(VgmCommands, TheTimelineIsCumulative) {
  Bytes data;
  // Each 62h waits 735 samples, so sixty make one second. Rounding every wait by itself would give
  // 49,680, a write 36 samples early.
  for (int i = 0; i < 60; ++i) data.push_back(0x62);
  data.insert(data.end(), {0x5A, 0xB0, 0x01, 0x66});
  const vgm::File file = ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}}, data));
  const std::vector<Write> expected = {{0x0B0, 0x01, 49'716}};
  EXPECT_EQ(AllWrites(file), expected);
}

TEST(VgmChips, BoardsAndRoutesByHeader) {
  // Ten writes to register 01h, one for each chip and bank or second chip, with values that all
  // differ. The value that comes out therefore names the command that was played. Those for the
  // YM3526 and Y8950 also set bit 5, which must be cleared: 23h arrives as 03h.
  const Bytes writes = {0x5A, 0x01, 0x01, 0xAA, 0x01, 0x02, 0x5B, 0x01, 0x23, 0xAB, 0x01,
                        0x24, 0x5C, 0x01, 0x25, 0xAC, 0x01, 0x26, 0x5E, 0x01, 0x07, 0x5F,
                        0x01, 0x08, 0xAE, 0x01, 0x09, 0xAF, 0x01, 0x0A, 0x62, 0x66};
  // Bit 30 of a clock field, the mark for a second chip of the same kind.
  constexpr std::uint32_t kTwo = 0x40000000;
  const struct {
    const char* name;
    Bytes file;
    opl::BoardType board;
    bool hard_panned;
    std::vector<Write> writes;
    // A chip missing from the header counts as one kind for all its commands. A second chip that
    // the header does not announce is a kind of its own: with one YM3812 these are AAh and the
    // three other chips, so 4.
    std::size_t warnings;
  } cases[] = {
      {"YM3812",
       test::Vgm({{test::kYm3812Clock, 3'579'545}}, writes),
       opl::BoardType::kOpl2,
       false,
       {{0x001, 0x01, 0}},
       4},
      {"YM3526 without waveform select",
       test::Vgm({{test::kYm3526Clock, 3'579'545}}, writes),
       opl::BoardType::kOpl2,
       false,
       {{0x001, 0x03, 0}},
       4},
      {"two YM3526",
       test::Vgm({{test::kYm3526Clock, kTwo | 3'579'545}}, writes),
       opl::BoardType::kDualOpl2,
       false,
       {{0x001, 0x03, 0}, {0x101, 0x04, 0}},
       3},
      {"two YM3812, centred",
       test::Vgm({{test::kYm3812Clock, kTwo | 3'579'545}}, writes),
       opl::BoardType::kDualOpl2,
       false,
       {{0x001, 0x01, 0}, {0x101, 0x02, 0}},
       3},
      {"YM3812 and Y8950",
       test::Vgm({{test::kYm3812Clock, 3'579'545}, {test::kY8950Clock, 3'579'545}}, writes),
       opl::BoardType::kDualOpl2,
       false,
       {{0x001, 0x01, 0}, {0x101, 0x05, 0}},
       4},
      {"Y8950 and YM3526, YM3526 left",
       test::Vgm({{test::kY8950Clock, 3'579'545}, {test::kYm3526Clock, 3'579'545}}, writes),
       opl::BoardType::kDualOpl2,
       false,
       {{0x001, 0x03, 0}, {0x101, 0x05, 0}},
       4},
      {"YMF262",
       test::Vgm({{test::kYmf262Clock, 14'318'180}}, writes),
       opl::BoardType::kOpl3,
       false,
       {{0x001, 0x07, 0}, {0x101, 0x08, 0}},
       4},
      {"hard-panned bit 31 without bit 30",
       test::Vgm({{test::kYm3812Clock, 0x80000000 | 3'579'545}}, writes),
       opl::BoardType::kOpl2,
       false,
       {{0x001, 0x01, 0}},
       4},
  };
  // With two kinds of chip the header field order in the table does not matter: the YM3526 is
  // placed first even when the Y8950 is given first. Bit 31 asks for hard panning and does nothing
  // without bit 30.
  for (const auto& c : cases) {
    const vgm::File file = ReadOk(c.file);
    EXPECT_EQ(file.board, c.board) << c.name;
    EXPECT_EQ(file.hard_panned, c.hard_panned) << c.name;
    EXPECT_EQ(AllWrites(file), c.writes) << c.name;
    // One line for each kind of write skipped.
    EXPECT_EQ(file.warnings.size(), c.warnings) << c.name;
  }
}

TEST(VgmChips, Ym3526AndY8950RegistersTheYm3812LacksAreDropped) {
  // Writes FFh to each of the 256 registers, so both a dropped register and a cleared bit show in
  // the result. There are no waits, so every write is due at sample 0.
  const auto every_register = [](std::uint8_t command) {
    Bytes data;
    for (int reg = 0; reg < 256; ++reg) {
      data.insert(data.end(), {command, static_cast<std::uint8_t>(reg), 0xFF});
    }
    data.push_back(0x66);
    return data;
  };
  const vgm::File y8950 = ReadOk(test::Vgm({{test::kY8950Clock, 3'579'545}}, every_register(0x5C)));
  const vgm::File ym3526 =
      ReadOk(test::Vgm({{test::kYm3526Clock, 3'579'545}}, every_register(0x5B)));
  std::vector<Write> y8950_expected;
  std::vector<Write> ym3526_expected;
  for (int reg = 0; reg < 256; ++reg) {
    const auto r = static_cast<std::uint16_t>(reg);
    // Bit 5 of register 01h switches on the YM3812's waveforms. Neither of these chips has it, so
    // FFh becomes DFh.
    const std::uint8_t value = reg == 0x01 ? 0xDF : 0xFF;
    // E0h-F5h hold the waveforms, which the YM3526 lacks; its other registers pass through.
    if (reg < 0xE0 || reg > 0xF5) ym3526_expected.push_back({r, value, 0});
    const bool y8950_lacks = (reg >= 0x05 && reg <= 0x07) || (reg >= 0x09 && reg <= 0x1A) ||
                             (reg >= 0xE0 && reg <= 0xF5);
    // Only bits 6 and 7 of register 08h pass through, so FFh becomes C0h. V4's 40h is one of
    // these.
    if (!y8950_lacks) y8950_expected.push_back({r, reg == 0x08 ? std::uint8_t{0xC0} : value, 0});
  }
  EXPECT_EQ(AllWrites(ym3526), ym3526_expected);
  EXPECT_EQ(AllWrites(y8950), y8950_expected);
}

TEST(VgmHeader, FieldsOfLaterVersionsAndBytesPastTheDataStartReadAsZero) {
  // Version 1.50: no clock fields, so nothing to play.
  vgm::File file;
  // Only the low version byte changes, from 1.51 or later to 1.50. The clock is still in the file
  // but its field does not count.
  EXPECT_EQ(vgm::Read(WithByte(test::V1(), 0x08, 0x50), file),
            "VGM: no YM3812, YM3526, Y8950 or YMF262 in the header");
  // Data at 50h: the YM3812 clock field's bytes are commands.
  Bytes early = test::V1();
  // 34h + 1Ch = 50h, right where the YM3812 clock field starts, so nothing of that field is left
  // in the header.
  test::PutLe32(early, 0x34, 0x1C);  // data at 50h
  EXPECT_EQ(vgm::Read(early, file), "VGM: no YM3812, YM3526, Y8950 or YMF262 in the header");
  // Data at 54h: the YM3812 clock counts, the data starts with the YM3526 field.
  Bytes at54 = test::Vgm({{test::kYm3812Clock, 3'579'545}}, {});
  test::PutLe32(at54, 0x34, 0x20);
  // Cuts off the rest of the header, so that the bytes added next stand at 54h, where the YM3526
  // clock would be. Read as a clock they would add a second chip; they must be read as commands
  // instead.
  at54.resize(0x54);
  at54.insert(at54.end(), {0x5A, 0xB0, 0x07, 0x66});
  // The end-of-file field counts from its own place at 04h, hence the 4 taken off. Left at the old
  // size, it would no longer match the bytes.
  test::PutLe32(at54, 0x04, static_cast<std::uint32_t>(at54.size() - 4));
  file = ReadOk(at54);
  EXPECT_EQ(AllWrites(file), (std::vector<Write>{{0x0B0, 0x07, 0}}));
  // Below 1.50 the data starts at 40h whatever 34h holds; above 1.71 as 1.71.
  Bytes v171 = WithByte(test::V1(), 0x08, 0x99);
  // The version is 0299h with the low byte first. The file must still read as V1 does, with the
  // same end.
  v171[0x09] = 0x02;  // version 2.99
  EXPECT_EQ(ReadOk(v171).end_samples, 47'775u);
}

TEST(VgmData, EndsAtTheEndOfFileFieldTheTagOrACutCommand) {
  // No 66h, a tag after the data: the data ends at the tag.
  Bytes data = {0x5A, 0xB0, 0x01, 0x62, 0x5A, 0xB0, 0x02, 0x62};
  vgm::File file = ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}}, data, test::Gd3({u"T"})));
  // Both waits count, 2 * 735, and no byte of the tag is taken for a command.
  EXPECT_EQ(file.end_samples, 1'470u);
  EXPECT_EQ(file.tag.title(), "T");
  EXPECT_EQ(file.warnings, std::vector<std::string>{
                               "VGM: no end-of-data command (66h); the data ends at the GD3 tag"});
  // A smaller end-of-file field ends the data there.
  Bytes trailing = test::Vgm({{test::kYm3812Clock, 3'579'545}}, data);
  // The first write and its wait fill 80h-83h, so the data is to end at 84h; less 4, as the field
  // counts from 04h. The second write and wait lie past that and must not be played.
  test::PutLe32(trailing, 0x04, 0x80 + 4 - 4);
  file = ReadOk(trailing);
  EXPECT_EQ(file.end_samples, 735u);
  EXPECT_EQ(AllWrites(file), (std::vector<Write>{{0x0B0, 0x01, 0}}));
  EXPECT_EQ(file.warnings.size(), 2u);
  // A command cut off by the end.
  data.insert(data.end(), {0x61, 0x10});
  file = ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}}, data));
  // The cut wait adds nothing: the end stays at 1,470, the two whole waits.
  EXPECT_EQ(file.end_samples, 1'470u);
  EXPECT_EQ(
      file.warnings.front(),
      "VGM: the command at offset 0088h is cut off by the end of the data; the data ends there");
}

TEST(VgmLoop, ALoopNotAtACommandOrWithoutAWaitIsNone) {
  // A write at 80h, the only wait at 83h, a write at 84h and the end command at 87h. Loops to 80h
  // and 83h take in the wait; 81h is inside the first write; 84h and 87h come after the wait. A
  // loop without one would repeat for ever at the same instant.
  const Bytes data = {0x5A, 0xB0, 0x01, 0x62, 0x5A, 0xB0, 0x02, 0x66};
  const struct {
    // The header field counts from its own place, so each file offset is written less 1Ch.
    std::uint32_t offset;  // from 1Ch
    bool loops;
    const char* warning;
  } cases[] = {
      {0x80 - 0x1C, true, nullptr},
      {0x83 - 0x1C, true, nullptr},
      {0x81 - 0x1C, false, "VGM: the loop offset is not at a command; no loop"},
      {0x84 - 0x1C, false, "VGM: the loop holds no wait; no loop"},
      {0x87 - 0x1C, false, "VGM: the loop holds no wait; no loop"},
      {0x1000, false, "VGM: the loop offset is not at a command; no loop"},
  };
  for (const auto& c : cases) {
    const vgm::File file =
        ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}, {test::kLoopOffset, c.offset}}, data));
    // A bad loop only costs a warning: ReadOk still expects the file to be accepted, to be played
    // once.
    EXPECT_EQ(file.loops(), c.loops) << c.offset;
    if (c.warning != nullptr) {
      EXPECT_EQ(file.warnings, std::vector<std::string>{c.warning}) << c.offset;
    } else {
      EXPECT_TRUE(file.warnings.empty());
    }
  }
}

TEST(VgmLoop, ALoopWithNoWritesEndsAtTheTimeAsked) {
  // The loop goes back to 83h, past the only write, and so repeats just the wait.
  const vgm::File file =
      ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}, {test::kLoopOffset, 0x83 - 0x1C}},
                       {0x5A, 0xB0, 0x01, 0x62, 0x66}));
  ASSERT_TRUE(file.loops());
  // With no limit on passes the player finds nothing more to return. It must still stop at ten
  // seconds, about 600 rounds of 735 samples, instead of searching for a write for ever.
  EXPECT_EQ(Writes(file, 10 * pc::kNanosPerSecond, 0).size(), 1u);
}

TEST(VgmTag, SurrogatesLoneHalvesAndOriginalNames) {
  // The strings come in pairs, a name and its original form. Title and system are empty in the
  // first and must fall back to the second. The author is half a surrogate pair followed by x.
  const Bytes tag = test::Gd3(
      {u"", u"Original", u"Game", u"", u"", u"System", std::u16string_view(u"\xD800x", 2), u""});
  const vgm::File file = ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}}, {0x66}, tag));
  EXPECT_EQ(file.tag.title(), "Original");
  EXPECT_EQ(file.tag.game(), "Game");
  EXPECT_EQ(file.tag.system(), "System");
  // The lone half becomes U+FFFD, three bytes in UTF-8, and the x after it is kept.
  EXPECT_EQ(file.tag.author(), "\xEF\xBF\xBDx");
  // A tag without its signature is ignored with a warning.
  Bytes bad = test::Vgm({{test::kYm3812Clock, 3'579'545}}, {0x66}, tag);
  // The data is the single byte at 80h, so the tag starts at 81h and this spoils its signature.
  bad[0x81] = 'X';
  const vgm::File untagged = ReadOk(bad);
  EXPECT_EQ(untagged.tag.title(), "");
  EXPECT_EQ(untagged.warnings,
            std::vector<std::string>{"VGM: no GD3 tag where the header points; no tag shown"});
}

TEST(VgmClock, OffTypicalClocksRunAtTheChipsOwnRate) {
  const struct {
    std::uint32_t field;
    std::uint32_t clock;
    // A fraction, so that rates that are not whole stay exact: 4,000,000 / 72 is 55,555.6 Hz, kept
    // as 500,000 / 9. The YMF262 divides its clock by 288 instead.
    pc::SampleRate rate;
    bool warns;
  } cases[] = {
      {test::kYm3812Clock, 3'579'545, {49'716, 1}, false},
      {test::kYm3812Clock, 3'582'000, {49'716, 1}, false},  // within 0.1%
      {test::kYm3812Clock, 4'000'000, {500'000, 9}, true},  // 55,555.6 Hz
      {test::kYm3812Clock, 3'000'000, {125'000, 3}, true},
      {test::kYmf262Clock, 14'318'180, {49'716, 1}, false},
      {test::kYmf262Clock, 16'000'000, {500'000, 9}, true},  // 16 MHz / 288
      {test::kYm3812Clock, 100'000, {49'716, 1}, true},      // far out: the typical rate
  };
  for (const auto& c : cases) {
    // The write must be one for the chip in the header, or it would be skipped with a warning of
    // its own and spoil the count.
    const std::uint8_t command = c.field == test::kYmf262Clock ? 0x5E : 0x5A;
    const vgm::File file =
        ReadOk(test::Vgm({{c.field, c.clock}}, {0x62, command, 0xB0, 0x01, 0x66}));
    EXPECT_EQ(file.chip_rate, c.rate) << c.clock;
    EXPECT_EQ(file.warnings.size(), c.warns ? 1u : 0u) << c.clock;
    // The write lands on the chip's own sample clock.
    const std::vector<Write> expected = {
        {0x0B0, 0x01, static_cast<std::int64_t>(735 * c.rate.num / (44'100 * c.rate.den))}};
    EXPECT_EQ(AllWrites(file), expected) << c.clock;
  }
  // A file with no writes at all still warns, since the warning comes from the header's clock.
  const vgm::File far = ReadOk(test::Vgm({{test::kYm3812Clock, 4'000'000}}, {0x66}));
  EXPECT_EQ(far.warnings.front(),
            "VGM: the YM3812 runs at 4,000,000 Hz in the file: its own 55555.6 Hz, resampled to "
            "49,716 Hz");
  // 3,579,545 / 100,000 is 35.795 times the file's clock, hence 3,479.5% higher.
  const vgm::File slow = ReadOk(test::Vgm({{test::kYm3812Clock, 100'000}}, {0x66}));
  EXPECT_EQ(
      slow.warnings.front(),
      "VGM: the YM3812 runs at 100,000 Hz in the file; played at 3,579,545 Hz, so 3479.5% higher");
}

TEST(VgmChips, OtherChipsInTheHeaderAreNamed) {
  const vgm::File file =
      ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}, {0x0C, 3'579'545}, {0x2C, 7'670'453}},
                       {0x50, 0x9F, 0x52, 0x28, 0x00, 0x66}));
  // One line for each chip named in the header. The writes to these chips in the data add no
  // further lines.
  EXPECT_EQ(file.warnings, (std::vector<std::string>{"VGM: the SN76489 part is not played",
                                                     "VGM: the YM2612 part is not played"}));
  // Commands of a chip the header does not name: one line for them all.
  const vgm::File unnamed = ReadOk(test::Vgm({{test::kYm3812Clock, 3'579'545}},
                                             {0xB4, 0x01, 0x02, 0xC0, 0, 0, 0, 0x50, 0x9F, 0x66}));
  // The message names the first such command met, B4h; C0h and 50h come under "and others".
  EXPECT_EQ(unnamed.warnings,
            std::vector<std::string>{
                "VGM: writes to other chips (command B4h and others) are not played"});
}

TEST(VgmPlayer, WritesAskedForInStepsAreTheSame) {
  for (const Bytes& bytes : {test::V1(), test::V2(), test::V3(), test::V4()}) {
    const vgm::File file = ReadOk(bytes);
    // Two players, because Next moves a player forward and one cannot be played twice. Three
    // passes take the looping V2 through its loop.
    vgm::Player whole(file, 3);
    vgm::Player steps(file, 3);
    const pc::Nanos end = vgm::EndTime(file, 3);
    // Steps of 7 ms are shorter than a 735-sample wait (16.7 ms), so some steps hold no write.
    // None may be lost, doubled or moved in time where one step ends and the next begins.
    EXPECT_EQ(test::WritesInSteps(steps, end, 7 * pc::kNanosPerMs, file.chip_rate),
              test::WritesOf(whole, end, file.chip_rate));
  }
}

}  // namespace
