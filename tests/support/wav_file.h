// Reading back a WAV file the program wrote, for the tests of hitakey-play.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/capture/wav.h"
#include "pc/little_endian.h"
#include "tests/support/hsc_module.h"

namespace wav_test {

struct Wav {
  int channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
  // Takes one sample out of each frame: in stereo, side 1 gives samples 1, 3, 5 and so on. A Wav
  // from a failed read has 0 channels but no samples either, so the loop does not start.
  std::vector<std::int16_t> Side(int side) const {
    std::vector<std::int16_t> s;
    for (std::size_t i = static_cast<std::size_t>(side); i < samples.size();
         i += static_cast<std::size_t>(channels)) {
      s.push_back(samples[i]);
    }
    return s;
  }
};

// A WAV file this program wrote, its header checked against its data.
inline Wav ReadWav(const std::string& path) {
  const std::vector<std::uint8_t> b = hsc_test::ReadFile(path);
  Wav wav;
  // The fixed offsets read below all rely on a whole header being there.
  if (b.size() < host::kWavHeaderBytes) {
    ADD_FAILURE() << path << ": no header";
    return wav;
  }
  const auto u16 = [&](std::size_t at) { return pc::ReadLe16(&b[at]); };
  const auto u32 = [&](std::size_t at) { return pc::ReadLe32(&b[at]); };
  wav.channels = u16(22);
  EXPECT_EQ(u16(20), 1) << path << ": PCM";
  EXPECT_EQ(u32(24), 49'716u) << path;
  // For stereo this is 49,716 x 2 x 2 = 198,864.
  EXPECT_EQ(u32(28), 49'716u * 2 * wav.channels) << path << ": bytes a second";
  EXPECT_EQ(u16(32), 2 * wav.channels) << path << ": bytes a frame";
  EXPECT_EQ(u16(34), 16) << path;
  EXPECT_EQ(u32(40), b.size() - host::kWavHeaderBytes) << path;
  // The RIFF size leaves out its own field and the tag before it, 8 bytes together.
  EXPECT_EQ(u32(4), b.size() - 8) << path;
  wav.samples.resize((b.size() - host::kWavHeaderBytes) / 2);
  for (std::size_t i = 0; i < wav.samples.size(); ++i) {
    const std::size_t at = host::kWavHeaderBytes + 2 * i;
    // Low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF becomes -1 through the cast.
    wav.samples[i] = static_cast<std::int16_t>(b[at] | b[at + 1] << 8);
  }
  return wav;
}

// Samples are widened to int before the sign is dropped, so -32,768 gives 32,768. No samples give
// 0.
inline int Peak(const std::vector<std::int16_t>& s) {
  int peak = 0;
  for (const std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

}  // namespace wav_test
