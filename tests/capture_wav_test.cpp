// WAV files of the chip's sound: the header a player needs, the samples
// as given, sizes patched at the end, and failures reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/capture/wav.h"
#include "pc/little_endian.h"

namespace {

// Takes an index into the file image and doesn't check it, so each test first asserts the whole
// length before it reads a field.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return pc::ReadLe32(&b[at]);
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return pc::ReadLe16(&b[at]);
}
std::string Tag(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

// The rewind comes first because a stream that was just written must be repositioned before it can
// be read. Each byte is held in an int, so that FFh stays distinct from EOF.
std::vector<std::uint8_t> Contents(std::FILE* f) {
  std::vector<std::uint8_t> bytes;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

// The values climb by 977 from -32768 and wrap at 16 bits: -32768, -31791, and so on. As 977 is
// odd, no value comes back within 65,536 samples, so a lost, repeated or swapped sample shows up
// in the comparison.
std::vector<std::int16_t> Ramp(std::size_t n) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(i * 977 - 32768);
  return s;
}

// Mono, and stereo in frames of left and right: the samples as given, in
// uneven runs as the renderer's sinks get them.
TEST(WavWriter, WritesASixteenBitHeaderAtTheChipRateAndTheSamplesAsGiven) {
  struct Case {
    int channels;
    std::size_t count;  // values: frames x channels
  };
  // For each channel count: no sound, one frame, and 100,003 frames. The last doesn't divide by
  // the run of 777 frames, so a shorter run of 547 frames ends it.
  const Case cases[] = {{1, 0}, {1, 1}, {1, 100'003}, {2, 0}, {2, 2}, {2, 200'006}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channel(s), " << c.count << " values");
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const std::vector<std::int16_t> samples = Ramp(c.count);
    // Scaling by the channel count keeps each run to whole frames, so a left sample is not parted
    // from its right one.
    const std::size_t run = 777 * static_cast<std::size_t>(c.channels);
    {
      host::WavWriter wav(f, host::kChipRateHz, c.channels);
      EXPECT_EQ(wav.channels(), c.channels);
      // With a count of 0 the loop never calls Samples, and the header still has to be there after
      // Finish.
      for (std::size_t at = 0; at < c.count; at += run) {
        wav.Samples(std::span(samples).subspan(at, std::min<std::size_t>(run, c.count - at)));
      }
      EXPECT_EQ(wav.Finish(), "");
      EXPECT_EQ(wav.SamplesWritten(), c.count);
    }
    // The stream is still used here after the writer is gone: the test owns it and closes it
    // itself.
    const std::vector<std::uint8_t> b = Contents(f);
    std::fclose(f);
    const auto frame_bytes = static_cast<std::uint32_t>(2 * c.channels);
    ASSERT_EQ(b.size(), host::kWavHeaderBytes + 2 * c.count);
    EXPECT_EQ(Tag(b, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes. For 100,003
    // values it is 36 + 200,006 = 200,042.
    EXPECT_EQ(U32(b, 4), 36 + 2 * c.count);
    EXPECT_EQ(Tag(b, 8), "WAVE");
    EXPECT_EQ(Tag(b, 12), "fmt ");
    EXPECT_EQ(U32(b, 16), 16u);
    EXPECT_EQ(U16(b, 20), 1u) << "PCM";
    EXPECT_EQ(U16(b, 22), c.channels);
    EXPECT_EQ(U32(b, 24), 49'716u);
    EXPECT_EQ(U32(b, 28), frame_bytes * 49'716u);
    EXPECT_EQ(U16(b, 32), frame_bytes);
    EXPECT_EQ(U16(b, 34), 16u);
    EXPECT_EQ(Tag(b, 36), "data");
    EXPECT_EQ(U32(b, 40), 2 * c.count);
    std::vector<std::int16_t> back(c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      back[i] = static_cast<std::int16_t>(U16(b, host::kWavHeaderBytes + 2 * i));
    }
    EXPECT_EQ(back, samples);
  }
}

// A pipe can't seek back to the header, so both size fields keep the all-ones value instead of the
// real sizes.
TEST(WavWriter, OnAPipeTheSizesStayOpenEnded) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* writer = fdopen(fds[1], "wb");
  // Nothing reads until the writer has finished, so the 2,000 sample bytes and the header must fit
  // in the pipe's buffer, or the write would block for good.
  const std::vector<std::int16_t> samples = Ramp(1000);
  {
    host::WavWriter wav(writer, host::kChipRateHz);
    wav.Samples(samples);
    EXPECT_EQ(wav.Finish(), "");
  }
  // Closing the write end is what lets the read loop below see the end of the data instead of
  // waiting.
  std::fclose(writer);
  // One byte of room more than expected, so that a file that is too long fails the length check.
  std::vector<std::uint8_t> b(host::kWavHeaderBytes + 2 * samples.size() + 1);
  std::size_t got = 0;
  for (ssize_t n; (n = read(fds[0], b.data() + got, b.size() - got)) > 0;) got += n;
  close(fds[0]);
  ASSERT_EQ(got, host::kWavHeaderBytes + 2 * samples.size());
  EXPECT_EQ(U32(b, 4), 0xFFFF'FFFFu);
  EXPECT_EQ(U32(b, 40), 0xFFFF'FFFFu);
  EXPECT_EQ(U32(b, 24), 49'716u);
}

// Writes to /dev/full fail with a full-disk error. Samples returns nothing to check, so the
// failure has to be kept until Finish gives its reason.
TEST(WavWriter, AFullDiskIsReportedInOneLine) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  host::WavWriter wav(full, host::kChipRateHz);
  wav.Samples(Ramp(100'000));
  const std::string reason = wav.Finish();
  std::fclose(full);
  EXPECT_NE(reason.find("could not write the sound"), std::string::npos) << reason;
  EXPECT_EQ(reason.find('\n'), std::string::npos);
}

}  // namespace
