// The RAW reader and player against the format notes' checkpoints, their
// refusals, and small captures built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raw/raw.h"
#include "tests/support/capture_formats.h"

namespace {

using test::Bytes;
using Write = test::WriteAt;

// A failed read is recorded with EXPECT, since gtest's fatal assertions need a void function; the
// caller still gets the file back and carries on with whatever was filled in.
raw::File ReadOk(const Bytes& bytes) {
  raw::File file;
  EXPECT_EQ(raw::Read(bytes, file), "");
  return file;
}

// The result starts with the player's own write of 20h to register 01h, so each expected list has
// to allow for it.
std::vector<Write> AllWrites(const raw::File& file) {
  raw::Player player(file);
  return test::WritesOf(player, raw::EndTime(file));
}

// A capture of divisor `divisor` and these pairs.
Bytes Raw(std::uint16_t divisor, const Bytes& pairs) {
  // The signature takes bytes 0-7 and the divisor bytes 8-9, low byte first; pairs start at byte
  // 10, each as value, then register.
  Bytes file = {'R', 'A', 'W', 'A', 'D', 'A', 'T', 'A'};
  pc::AppendLe16(file, divisor);
  file.insert(file.end(), pairs.begin(), pairs.end());
  return file;
}

TEST(RawCheckpoints, R1ClockChangeAndDelays) {
  const raw::File file = ReadOk(test::kR1);
  EXPECT_EQ(file.board, opl::BoardType::kOpl2);
  // Each entry is register, value, sample. The first 01h write is the player's and the second
  // comes from the capture.
  const std::vector<Write> expected = {
      {0x01, 0x20, 0}, {0x01, 0x20, 0}, {0xB0, 0x32, 497}, {0xB0, 0x12, 1'491}};
  EXPECT_EQ(AllWrites(file), expected);
  // A sample lasts 24 counts and part samples are dropped: 39,372 / 24 = 1,640.5 gives the 1,640
  // below.
  EXPECT_EQ(file.counts, 39'372u);
  EXPECT_EQ(pc::SampleAt(raw::EndTime(file), {}), 1'640);
}

TEST(RawCheckpoints, R2BothSetsOnTheOpl3) {
  const raw::File file = ReadOk(test::kR2);
  EXPECT_EQ(file.board, opl::BoardType::kOpl3);
  // Writes to the second set carry 100h in the register number, so C0h there is expected as 1C0h.
  const std::vector<Write> expected = {
      {0x001, 0x20, 0}, {0x105, 0x01, 0}, {0x0C0, 0x30, 0}, {0x1C0, 0x31, 0}};
  EXPECT_EQ(AllWrites(file), expected);
  EXPECT_EQ(file.counts, 11'932u);
  EXPECT_EQ(pc::SampleAt(raw::EndTime(file), {}), 497);
}

TEST(RawCheckpoints, R1WithDivisorZeroCounts65536) {
  Bytes r1 = test::kR1;
  // Bytes 8 and 9 are the header's divisor. One tick of 65,536 counts then puts the first delayed
  // write at 65,536 / 24 = 2,730 samples, rounded down, instead of 497.
  r1[8] = r1[9] = 0;
  const std::vector<Write> writes = AllWrites(ReadOk(r1));
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[2], (Write{0xB0, 0x32, 2'730}));
}

TEST(RawRefusals, EachSaysItsOneLine) {
  const struct {
    const char* name;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a RAW capture: no RAWADATA signature"},
      {"7 bytes", {'R', 'A', 'W', 'A', 'D', 'A', 'T'}, "not a RAW capture: no RAWADATA signature"},
      {"a VGM",
       {'V', 'g', 'm', ' ', 0, 0, 0, 0, 0, 0, 0, 0},
       "not a RAW capture: no RAWADATA signature"},
      {"9 bytes",
       {'R', 'A', 'W', 'A', 'D', 'A', 'T', 'A', 0},
       "RAW: shorter than its 10-byte header"},
      {"header only", Raw(1, {}), "RAW: no data after the 10-byte header"},
      {"a byte after it", Raw(1, {0xFF}), "RAW: no data after the 10-byte header"},
  };
  // The signature is judged before the length: 7 bytes fail on the first, 9 bytes with a whole
  // signature on the second. A single byte after the header makes no pair, so it counts as no
  // data.
  for (const auto& c : cases) {
    raw::File file;
    EXPECT_EQ(raw::Read(c.bytes, file), c.reason) << c.name;
  }
}

TEST(RawPairs, EveryKindOfPair) {
  const struct {
    const char* name;
    Bytes pairs;
    std::vector<Write> writes;  // after the player's 01h := 20h
    std::uint64_t counts;
    std::size_t warnings;
  } cases[] = {
      {"delay 0 is 256 ticks",
       {0x00, 0x00, 0x41, 0xA0, 0xFF, 0xFF},
       {{0xA0, 0x41, 10'666}},
       256 * 1'000,
       0},
      {"register FFh is nothing", {0x12, 0xFF, 0x41, 0xA0}, {{0xA0, 0x41, 0}}, 0, 0},
      {"registers 01h, 03h, 04h are writes",
       {0x20, 0x01, 0x05, 0x03, 0x06, 0x04},
       {{0x01, 0x20, 0}, {0x03, 0x05, 0}, {0x04, 0x06, 0}},
       0,
       0},
      {"the divisor's pair is data",
       {0x00, 0x02, 0xFF, 0xFF, 0x01, 0x00, 0x41, 0xA0},
       {{0xA0, 0x41, 2'730}},
       65'535,
       0},
      {"a clock change last ends the data",
       {0x41, 0xA0, 0x01, 0x00, 0x00, 0x02},
       {{0xA0, 0x41, 0}},
       1'000,
       0},
      {"an odd byte is ignored", {0x41, 0xA0, 0x01, 0x00, 0x05}, {{0xA0, 0x41, 0}}, 1'000, 0},
      {"other chip selects are nothing",
       {0x03, 0x02, 0x41, 0xA0, 0x00, 0x00, 0x04, 0x02},
       {{0xA0, 0x41, 0}},
       256'000,
       1},
      {"pairs after the end are not data",
       {0x41, 0xA0, 0xFF, 0xFF, 0x42, 0xA0, 0x01, 0x00},
       {{0xA0, 0x41, 0}},
       0,
       0},
  };
  // The divisor is 1,000, so a delay of 0 lasts 256 x 1,000 counts, or 10,666 samples. FFh ends
  // the data only with value FFh, and not when that pair follows a clock change: there it is the
  // divisor 65,535. The two unknown chip selects share one warning.
  for (const auto& c : cases) {
    const raw::File file = ReadOk(Raw(1'000, c.pairs));
    std::vector<Write> expected = {{0x01, 0x20, 0}};
    expected.insert(expected.end(), c.writes.begin(), c.writes.end());
    EXPECT_EQ(AllWrites(file), expected) << c.name;
    EXPECT_EQ(file.counts, c.counts) << c.name;
    EXPECT_EQ(file.warnings.size(), c.warnings) << c.name;
    EXPECT_EQ(file.board, opl::BoardType::kOpl2) << c.name;
  }
}

TEST(RawBoard, ASelectWithoutWritesToSetOneIsAnOpl2) {
  // Value 2 to register 02h selects the second set and value 1 the first. Here the selection goes
  // back before A0h is written; in the next line that write lands in the second set and makes the
  // board an OPL3.
  EXPECT_EQ(ReadOk(Raw(1'000, {0x02, 0x02, 0x01, 0x02, 0x41, 0xA0})).board, opl::BoardType::kOpl2);
  EXPECT_EQ(ReadOk(Raw(1'000, {0x02, 0x02, 0x41, 0xA0})).board, opl::BoardType::kOpl3);
}

TEST(RawTag, TitleAuthorAndDescription) {
  // After the end pair, 1Ah, 1Bh and 1Ch introduce title, author and description, each ended by a
  // zero. Byte 82h is é in code page 437 and is expected as the UTF-8 pair C3h A9h.
  const Bytes pairs = {0x41, 0xA0, 0xFF, 0xFF, 0x1A, 'T', 0x00,
                       0x1B, 'A',  0x82, 0x00, 0x1C, 'D', 0x00};
  const raw::File file = ReadOk(Raw(1'000, pairs));
  EXPECT_EQ(file.tag.title, "T");
  EXPECT_EQ(file.tag.author, "A\xC3\xA9");
  EXPECT_EQ(file.tag.description, "D");
  // A missing author leaves its field empty without shifting the description, which may also lack
  // its closing zero.
  const raw::File title_only = ReadOk(Raw(1'000, {0xFF, 0xFF, 0x1A, 'T', 0x00, 0x1C, 'D'}));
  EXPECT_EQ(title_only.tag.title, "T");
  EXPECT_EQ(title_only.tag.author, "");
  EXPECT_EQ(title_only.tag.description, "D");
  // Without the leading 1Ah the text is not taken as a title.
  const raw::File none = ReadOk(Raw(1'000, {0xFF, 0xFF, 'T', 0x00}));
  EXPECT_EQ(none.tag.title, "");
}

TEST(RawPlayer, WritesAskedForInStepsAreTheSame) {
  for (const Bytes& bytes : {test::kR1, test::kR2}) {
    const raw::File file = ReadOk(bytes);
    // Playing moves a player forward, so each way of asking gets its own, both on the same file.
    raw::Player whole(file);
    raw::Player steps(file);
    const pc::Nanos end = raw::EndTime(file);
    EXPECT_EQ(test::WritesInSteps(steps, end, pc::kNanosPerMs), test::WritesOf(whole, end));
  }
}

}  // namespace
