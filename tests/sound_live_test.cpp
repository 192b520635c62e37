// The live output on SDL's dummy sound device, which pulls at real-time
// pace on a thread of its own like a real one, without reaching the host's
// speakers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/sound/live_audio.h"
#include "tests/support/scoped_env.h"

namespace {

// The driver is chosen through the environment, so it has to be set before a test calls Open.
// SetUp runs before each test and puts "dummy" back whatever the one before it chose.
class LiveAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("SDL_AUDIODRIVER", "dummy"); }
  test::ScopedEnv env_;
};

TEST_F(LiveAudioTest, OpensAtTheDevicesRateWithinFiftyMillisecondsOfLatency) {
  std::unique_ptr<host::LiveAudio> live;
  // An empty string means the device opened. ASSERT ends the test on an error, before `live` is
  // used.
  ASSERT_EQ(host::LiveAudio::Open({}, live), "");
  ASSERT_TRUE(live);
  EXPECT_GT(live->DeviceRateHz(), 0);
  EXPECT_LT(live->LatencyMs(), 50.0);
}

TEST_F(LiveAudioTest, PlaysWhatItIsGivenAndDrainsInRealTime) {
  for (const int channels : {1, 2}) {
    std::unique_ptr<host::LiveAudio> live;
    ASSERT_EQ(host::LiveAudio::Open({.channels = channels}, live), "") << channels;
    ASSERT_TRUE(live);
    EXPECT_EQ(live->Channels(), channels);
    // 100 ms: 4,972 frames, left and right apart in stereo.
    std::vector<std::int16_t> tone;
    // 4,972 frames at the chip's 49,716 Hz last 100 ms. Stereo pushes two samples a frame, so the
    // playing time is the same for both channel counts.
    for (int i = 0; i < 4'972; ++i) {
      tone.push_back(3'000);
      if (channels == 2) tone.push_back(-3'000);
    }
    const auto start = std::chrono::steady_clock::now();
    live->Samples(tone);
    live->Drain(std::chrono::milliseconds(1000));
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 10 ms of slack under the 100 ms of sound. The upper one is below the
    // 1000 ms given to Drain, so a drain that took all of it would fail.
    EXPECT_GE(took, std::chrono::milliseconds(90)) << channels << ": drained faster than it plays";
    EXPECT_LT(took, std::chrono::milliseconds(900)) << channels;
  }
}

TEST_F(LiveAudioTest, WithoutADriverItSaysWhyInOneLine) {
  // This replaces the value from SetUp, and must come before Open.
  env_.Set("SDL_AUDIODRIVER", "no-such-driver");
  std::unique_ptr<host::LiveAudio> live;
  const std::string error = host::LiveAudio::Open({}, live);
  EXPECT_FALSE(live);
  EXPECT_NE(error, "");
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST_F(LiveAudioTest, RefusesChannelCountsOtherThanOneOrTwo) {
  for (const int channels : {0, 3}) {
    std::unique_ptr<host::LiveAudio> live;
    const std::string error = host::LiveAudio::Open({.channels = channels}, live);
    EXPECT_FALSE(live);
    EXPECT_NE(error.find("1 or 2 channels"), std::string::npos) << error;
  }
}

}  // namespace
