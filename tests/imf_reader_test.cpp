// The IMF reader and player against the format notes' checkpoints, their
// refusals, and small files built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imf/imf.h"
#include "tests/support/capture_formats.h"

namespace {

using test::Bytes;

using Write = test::WriteAt;

imf::File ReadOk(const Bytes& bytes) {
  imf::File file;
  EXPECT_EQ(imf::Read(bytes, file), "");
  return file;
}

std::vector<Write> Writes(const imf::File& file, std::uint32_t rate_hz, pc::Nanos until,
                          int passes = 1) {
  imf::Player player(file, rate_hz, passes);
  return test::WritesOf(player, until);
}

TEST(ImfCheckpoints, I1AtEachRate) {
  const imf::File file = ReadOk(test::kI1);
  EXPECT_EQ(file.type, 0);
  EXPECT_EQ(file.ticks, 256u);
  const struct {
    std::uint32_t rate_hz;
    std::int64_t at_56;
    std::int64_t end;
  } cases[] = {{560, 4'971, 22'727}, {700, 3'977, 18'181}, {280, 9'943, 45'454}};
  for (const auto& c : cases) {
    const std::vector<Write> expected = {{0x01, 0x20, 0},       {0x00, 0x00, 0},
                                         {0x20, 0x01, 0},       {0xB0, 0x32, 0},
                                         {0xB0, 0x12, c.at_56}, {0xA0, 0x41, c.at_56}};
    const pc::Nanos end = imf::EndTime(file, c.rate_hz, 1);
    EXPECT_EQ(Writes(file, c.rate_hz, end), expected) << c.rate_hz;
    EXPECT_EQ(pc::SampleAt(end, {}), c.end) << c.rate_hz;
  }
}

TEST(ImfCheckpoints, I1GoesOnAtItsFirstRecordAtTheEnd) {
  const imf::File file = ReadOk(test::kI1);
  const std::vector<Write> writes = Writes(file, 560, imf::EndTime(file, 560, 2), 2);
  ASSERT_EQ(writes.size(), 11u);
  // No second 01h := 20h, and record 0 at tick 256, not the end's tick 56 + 56.
  EXPECT_EQ(writes[6], (Write{0x00, 0x00, 22'727}));
  EXPECT_EQ(writes[10], (Write{0xA0, 0x41, 22'727 + 4'971}));
  EXPECT_EQ(pc::SampleAt(imf::EndTime(file, 560, 2), {}), 45'454);
  // On for as long as asked: three passes and the fourth's writes at tick 768.
  EXPECT_EQ(Writes(file, 560, imf::EndTime(file, 560, 3), 0).size(), 1u + 3 * 5 + 3);
}

TEST(ImfCheckpoints, I2TypeOneWithItsTag) {
  const imf::File file = ReadOk(test::kI2);
  EXPECT_EQ(file.type, 1);
  const std::vector<Write> expected = {
      {0x01, 0x20, 0}, {0x20, 0x01, 0}, {0xB0, 0x32, 0}, {0xB0, 0x12, 4'971}, {0xA0, 0x41, 4'971}};
  EXPECT_EQ(Writes(file, 560, imf::EndTime(file, 560, 1)), expected);
  EXPECT_EQ(file.tag.title, "Tune");
  EXPECT_EQ(file.tag.composer, "Me");
  EXPECT_EQ(file.tag.remarks, "");
  EXPECT_EQ(file.tag.program, "GENIMF");
  EXPECT_TRUE(file.warnings.empty());
}

TEST(ImfRefusals, EachSaysItsOneLine) {
  Bytes w11 = test::kI2;
  w11[0] = 0x11;
  Bytes w100 = test::kI2;
  w100[0] = 0x00;
  w100[1] = 0x01;
  const struct {
    const char* name;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "IMF: shorter than one 4-byte record"},
      {"3 bytes", {0, 0, 0}, "IMF: shorter than one 4-byte record"},
      {"W = 0011h", w11, "IMF: the length word (W) is not a multiple of 4"},
      {"W = 0100h", w100, "IMF: the length word (W) runs past the end of the file"},
      {"W = 4, 5 bytes", {4, 0, 1, 2, 3}, "IMF: the length word (W) runs past the end of the file"},
  };
  for (const auto& c : cases) {
    imf::File file;
    EXPECT_EQ(imf::Read(c.bytes, file), c.reason) << c.name;
  }
}

TEST(ImfLayouts, EdgesOfBothTypes) {
  // Type 1 with nothing after its records plays.
  const imf::File bare = ReadOk({4, 0, 0xB0, 0x20, 3, 0});
  EXPECT_EQ(bare.records, 1u);
  EXPECT_EQ(bare.ticks, 3u);
  // Bytes after the records that do not start with 1Ah: no tag.
  const imf::File padded = ReadOk({4, 0, 0xB0, 0x20, 3, 0, 'T', 'x', 0});
  EXPECT_EQ(padded.tag.title, "");
  // Type 0 with a partial record: ignored, with a warning.
  const imf::File partial = ReadOk({0, 0, 0, 0, 0xB0, 0x20, 1, 0, 0xA0});
  EXPECT_EQ(partial.records, 2u);
  EXPECT_EQ(partial.warnings.size(), 1u);
  // Registers above F5h and 00h are written as they come.
  const imf::File odd = ReadOk({0, 0, 0, 0, 0xFF, 0x01, 0, 0});
  EXPECT_EQ(Writes(odd, 560, 0).back(), (Write{0xFF, 0x01, 0}));
  // All delays 0: once, even when asked to go on.
  EXPECT_EQ(Writes(odd, 560, pc::kNanosPerSecond, 0).size(), 3u);
  // The tag's text is code page 437.
  const imf::File cp437 = ReadOk({4, 0, 0xB0, 0x20, 3, 0, 0x1A, 0x82, 0x00});
  EXPECT_EQ(cp437.tag.title, "\xC3\xA9");
}

TEST(ImfRate, OptionThenNameThenAssumed) {
  const struct {
    const char* path;
    std::uint32_t option;
    std::uint32_t hz;
    bool assumed;
  } cases[] = {
      {"a.wlf", 0, 700, false}, {"A.WLF", 0, 700, false},   {"a.imf", 0, 560, true},
      {"song", 0, 560, true},   {"a.wlf", 280, 280, false}, {"a.imf", 700, 700, false},
  };
  for (const auto& c : cases) {
    const imf::TickRate rate = imf::RateFor(c.path, c.option);
    EXPECT_EQ(rate.hz, c.hz) << c.path;
    EXPECT_EQ(rate.assumed, c.assumed) << c.path;
  }
  EXPECT_TRUE(imf::IsImfName("x/KEEN.IMF"));
  EXPECT_TRUE(imf::IsImfName("wolf.Wlf"));
  EXPECT_FALSE(imf::IsImfName("song.raw"));
  EXPECT_FALSE(imf::IsImfName("imf"));
}

TEST(ImfPlayer, WritesAskedForInStepsAreTheSame) {
  for (const Bytes& bytes : {test::kI1, test::kI2}) {
    const imf::File file = ReadOk(bytes);
    imf::Player whole(file, 560, 3);
    imf::Player steps(file, 560, 3);
    const pc::Nanos end = imf::EndTime(file, 560, 3);
    EXPECT_EQ(test::WritesInSteps(steps, end, 3 * pc::kNanosPerMs), test::WritesOf(whole, end));
  }
}

}  // namespace
