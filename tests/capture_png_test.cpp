// PNG pictures of the frame, and the screenshot files' numbering.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/capture/numbered_file.h"
#include "host/capture/png.h"
#include "tests/support/png_reader.h"

namespace {

namespace fs = std::filesystem;

// A frame in which every pixel differs from its neighbours.
host::VgaFrame Gradient() {
  // Red tells columns apart and green tells rows apart, each by its low eight bits: x = 300 and y
  // = 300 both store 44, and blue is then 0. The values repeat after 256 pixels, but direct
  // neighbours differ.
  host::VgaFrame frame;
  for (int y = 0; y < host::kFrameHeightPixels; ++y) {
    for (int x = 0; x < host::kFrameWidthPixels; ++x) {
      std::uint8_t* p = frame.rgb.data() + (std::size_t(y) * 720 + std::size_t(x)) * 3;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x ^ y);
    }
  }
  return frame;
}

// Gives each test an empty directory named after the test. The suite's name is not part of it, so
// tests of the derived fixtures need different names if they may run at the same time.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("png_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was killed never reached TearDown, and its leftover files would change the
    // numbering the tests expect.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Replaces what the file held. The temporary stream closes at the end of the statement, so the
  // content is in the file when this returns.
  void Touch(const std::string& name, const std::string& content = "") {
    std::ofstream(dir_ / name) << content;
  }
  // A missing file reads as an empty string, so a check that a file survived needs content that is
  // not empty.
  std::string Content(const std::string& name) {
    std::ifstream in(dir_ / name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  fs::path dir_;
};

class PngTest : public TempDirTest {
 protected:
  // Writes `picture` into a file and reads it back.
  template <typename Picture>
  test::PngPicture WrittenAndReadBack(const Picture& picture) {
    const std::string path = (dir_ / "picture.png").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // An empty string means success. EXPECT is used because the ASSERT macros return without a
    // value, which a function returning a picture cannot do.
    EXPECT_EQ(host::WritePng(file, picture), "");
    // Closing flushes the stream's buffer; without it the reader could find a file cut short.
    std::fclose(file);
    return test::ReadPngFile(path);
  }
};

TEST_F(PngTest, ReadsBackAs720By400EightBitRgbWithEveryPixel) {
  const host::VgaFrame frame = Gradient();
  const test::PngPicture png = WrittenAndReadBack(frame);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 720u);
  EXPECT_EQ(png.height, 400u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(png.rgb, frame.rgb);
}

TEST_F(PngTest, PixelAspectChunkMakesThePicture4By3) {
  const std::string path = (dir_ / "frame.png").string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_EQ(host::WritePng(file, host::VgaFrame()), "");
  std::fclose(file);

  const test::PngPicture png = test::ReadPngFile(path);
  ASSERT_TRUE(png.has_phys);
  EXPECT_EQ(png.phys_unit, PNG_RESOLUTION_UNKNOWN);
  // A pixel is 1 / ppu wide: the picture spans 720 / x by 400 / y units.
  EXPECT_EQ(png.phys_x, 27u);
  EXPECT_EQ(png.phys_y, 20u);
  // The 4:3 shape, (720 / 27) : (400 / 20), multiplied out to stay in integers: 720 x 20 x 3 and
  // 400 x 27 x 4 are both 43,200.
  EXPECT_EQ(720 * png.phys_y * 3, 400 * png.phys_x * 4);
}

TEST_F(PngTest, APictureOfSquarePixelsReadsBackWithItsSizeAndNoAspect) {
  host::RgbPicture picture{5, 3, {}};
  // The 45 bytes run from 0 to 220 in steps of 5, all different, so a swapped or shifted byte
  // shows. A row is 15 bytes, which would also expose rows padded to a multiple of four.
  for (int i = 0; i < 5 * 3 * 3; ++i) picture.rgb.push_back(static_cast<std::uint8_t>(i * 5));
  const test::PngPicture png = WrittenAndReadBack(picture);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 5u);
  EXPECT_EQ(png.height, 3u);
  EXPECT_FALSE(png.has_phys);
  EXPECT_EQ(png.rgb, picture.rgb);
}

TEST_F(PngTest, APictureWhosePixelsDoNotFillItsSizeIsRefused) {
  std::FILE* file = std::fopen((dir_ / "picture.png").c_str(), "wb");
  // A 4 by 4 picture needs 48 bytes and this one brings 36, a row short.
  EXPECT_NE(host::WritePng(file, host::RgbPicture{4, 4, std::vector<std::uint8_t>(4 * 3 * 3)}), "");
  EXPECT_NE(host::WritePng(file, host::RgbPicture{}), "");
  std::fclose(file);
}

TEST_F(PngTest, AFullDiskIsAnErrorNotACrash) {
  // On Linux this device opens normally and fails each write for lack of space. Buffering can
  // delay that failure until a flush, yet WritePng itself has to report it, as the result of
  // fclose is not looked at.
  std::FILE* file = std::fopen("/dev/full", "wb");
  if (!file) GTEST_SKIP() << "no /dev/full here";
  EXPECT_NE(host::WritePng(file, Gradient()), "");
  std::fclose(file);
}

// ---- Screenshot numbering ---------------------------------------------------

struct NumberingCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> files;
  int next;
};

class ScreenshotNumberTest : public testing::TestWithParam<NumberingCase> {};

TEST_P(ScreenshotNumberTest, FollowsTheHighestScreenshotPresent) {
  EXPECT_EQ(host::NextScreenshotNumber(GetParam().files), GetParam().next);
}

// The result is the highest number present plus one, compared as numbers: 10000 beats 9999
// although it sorts first as text. A name counts when just digits stand between the prefix and the
// ending, so signs, letters, another case or a further suffix rule it out. The twenty-digit number
// does not fit in 64 bits and is passed over, which leaves 1.
INSTANTIATE_TEST_SUITE_P(
    Directories, ScreenshotNumberTest,
    testing::Values(NumberingCase{"Empty", {}, 1},
                    NumberingCase{"GapsAreNotFilled", {"hitakey_0001.png", "hitakey_0007.png"}, 8},
                    NumberingCase{"UnrelatedFilesIgnored",
                                  {"notes.txt", "hitakey_0003.jpg", "hitakey_.png",
                                   "hitakey_12a.png", "xhitakey_0050.png", "hitakey_-9.png",
                                   "hitakey_+9.png", "Hitakey_0004.png", "hitakey_0002.png.bak"},
                                  1},
                    NumberingCase{
                        "PastFourDigits", {"hitakey_9999.png", "hitakey_10000.png"}, 10001},
                    NumberingCase{"UnpaddedCounts", {"hitakey_12.png"}, 13},
                    NumberingCase{"OutOfRangeIgnored", {"hitakey_99999999999999999999.png"}, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ScreenshotName, IsFourDigitsAtLeast) {
  EXPECT_EQ(host::ScreenshotName(1), "hitakey_0001.png");
  EXPECT_EQ(host::ScreenshotName(12345), "hitakey_12345.png");
}

using ScreenshotFileTest = TempDirTest;

TEST_F(ScreenshotFileTest, EachKindOfRecordingIsNumberedOnItsOwn) {
  Touch("hitakey_0002.wav", "older sound");
  Touch("hitakey_0007.png", "a picture");
  // The picture's 7 does not count for sounds, so the answer is 3 and not 8.
  EXPECT_EQ(host::NextNumber({"hitakey_0002.wav", "hitakey_0007.png"}, ".wav"), 3);
  std::string path;
  std::FILE* file = nullptr;
  ASSERT_EQ(host::CreateNumberedFile(dir_.string(), ".wav", file, path), "");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(path, (dir_ / "hitakey_0003.wav").string());
  ASSERT_EQ(host::CreateNumberedFile(dir_.string(), ".dro", file, path), "");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(path, (dir_ / "hitakey_0001.dro").string());
  EXPECT_EQ(Content("hitakey_0002.wav"), "older sound");
  // The variable still holds the stream closed above; clearing it lets the last check show that a
  // failed call hands out none.
  file = nullptr;
  const std::string error =
      host::CreateNumberedFile((dir_ / "missing").string(), ".wav", file, path);
  EXPECT_NE(error.find("cannot list"), std::string::npos) << error;
  EXPECT_EQ(file, nullptr);
}

TEST_F(ScreenshotFileTest, WritesTheNextNumberAsAPngAndTheOneAfterNext) {
  Touch("hitakey_0002.png", "older");
  std::string path;
  ASSERT_EQ(host::SaveScreenshot(dir_.string(), Gradient(), path), "");
  EXPECT_EQ(path, (dir_ / "hitakey_0003.png").string());
  EXPECT_EQ(test::ReadPngFile(path).rgb, Gradient().rgb);
  // The first picture now counts as present, so the same call moves on to 4.
  ASSERT_EQ(host::SaveScreenshot(dir_.string(), Gradient(), path), "");
  EXPECT_EQ(path, (dir_ / "hitakey_0004.png").string());
  EXPECT_EQ(Content("hitakey_0002.png"), "older");
}

// A file that appears under the chosen name after the directory was listed
// (another screenshot taken at the same moment, say) is left alone.
TEST_F(ScreenshotFileTest, ANameTakenSinceTheListingIsSkippedNotWrittenOver) {
  Touch("hitakey_0001.png", "theirs");
  std::string path;
  // Passing the number 1 directly stands for a listing that is out of date, so the clash happens
  // on every run without a second process.
  ASSERT_EQ(host::SaveScreenshotFrom(dir_.string(), 1, Gradient(), path), "");
  EXPECT_EQ(path, (dir_ / "hitakey_0002.png").string());
  EXPECT_EQ(Content("hitakey_0001.png"), "theirs");
}

TEST_F(ScreenshotFileTest, ANameTakenByADanglingLinkIsSkippedNotWrittenThrough) {
  // The link's target does not exist, so a test that follows links would call the name free, and
  // an ordinary open for writing would create the target.
  fs::create_symlink(dir_ / "elsewhere.png", dir_ / "hitakey_0001.png");
  std::string path;
  ASSERT_EQ(host::SaveScreenshotFrom(dir_.string(), 1, Gradient(), path), "");
  EXPECT_EQ(path, (dir_ / "hitakey_0002.png").string());
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere.png"));
}

TEST_F(ScreenshotFileTest, AMissingDirectoryOrAFileInItsPlaceIsAnError) {
  Touch("plain");
  // One name does not exist and the other is a regular file; the error has to mention the path in
  // both cases.
  for (const char* name : {"gone", "plain"}) {
    std::string path;
    const std::string error = host::SaveScreenshot((dir_ / name).string(), Gradient(), path);
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

}  // namespace
