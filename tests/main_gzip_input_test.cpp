// VGZ inputs: a gzip member inflated before the VGM reader sees it.
#include <gtest/gtest.h>

#include <vector>

#include "host/main/gzip_input.h"
#include "tests/support/capture_formats.h"
#include "tests/support/gzip.h"

namespace {

using test::Bytes;

// Compresses small VGM files in memory and checks that InflateGzip gives the same bytes back, with
// an empty string for success. The second test damages such a member in several ways and then
// tries the size limit on both sides.
TEST(GzipInput, AVgzInflatesToItsVgm) {
  const Bytes vgm = test::V2();
  const Bytes vgz = test::Gzip(vgm);
  EXPECT_TRUE(host::IsGzip(vgz));
  EXPECT_FALSE(host::IsGzip(vgm));
  Bytes out;
  EXPECT_EQ(host::InflateGzip(vgz, out), "");
  EXPECT_EQ(out, vgm);
}

TEST(GzipInput, DamagedOrCutOrTooLargeIsOneLine) {
  const Bytes vgz = test::Gzip(test::V1());
  Bytes bad_crc = vgz;
  // A gzip member ends with four bytes of CRC and four of length, so the sixth byte from the end
  // lies in the CRC.
  bad_crc[bad_crc.size() - 6] ^= 0x40;
  Bytes bad_data = vgz;
  bad_data[bad_data.size() / 2] ^= 0xFF;
  const struct {
    const char* name;
    Bytes bytes;
  } damaged[] = {
      {"the CRC", bad_crc},
      {"cut in the trailer", Bytes(vgz.begin(), vgz.end() - 3)},
      {"cut in the data", Bytes(vgz.begin(), vgz.begin() + 20)},
      {"the magic alone", {0x1F, 0x8B}},
      {"not deflate", {0x1F, 0x8B, 0x07, 0, 0, 0, 0, 0, 0, 3}},
  };
  for (const auto& c : damaged) {
    Bytes out;
    EXPECT_EQ(host::InflateGzip(c.bytes, out), "VGM: the gzip stream is damaged") << c.name;
    // Nothing may be left in out, even when the data inflated and only the trailer was wrong.
    EXPECT_TRUE(out.empty());
  }
  Bytes out;
  // The limit of 2'048 bytes is under one MiB, so the message gives it as 0.
  EXPECT_EQ(host::InflateGzip(test::Gzip(Bytes(3'000, 0x62)), out, 2'048),
            "VGM: the gzip stream inflates to more than 0 MiB");
  // Exactly the limit is still allowed.
  EXPECT_EQ(host::InflateGzip(test::Gzip(Bytes(2'048, 0x62)), out, 2'048), "");
  EXPECT_EQ(out.size(), 2'048u);
}

}  // namespace
