// The hand-over between the machine thread and the audio device's thread,
// each side on a real thread of its own (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/sound/playback.h"
#include "host/sound/ring.h"

namespace {

TEST(SampleRing, KeepsOrderAndRefusesWhatDoesNotFit) {
  host::SampleRing ring;
  ASSERT_EQ(ring.Capacity(), host::SampleRing::kCapacityFrames);
  std::vector<std::int16_t> in(ring.Capacity() + 10);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>(i);
  EXPECT_EQ(ring.Push(in), ring.Capacity());
  EXPECT_EQ(ring.Size(), ring.Capacity());
  std::vector<std::int16_t> out(5);
  EXPECT_EQ(ring.Pop(out), 5u);
  EXPECT_EQ(out, std::vector<std::int16_t>(in.begin(), in.begin() + 5));
  EXPECT_EQ(ring.Push(std::span(in).subspan(0, 7)), 5u);
  ring.Clear();
  EXPECT_EQ(ring.Size(), 0u);
  EXPECT_EQ(ring.Pop(out), 0u);
}

// Left samples even, right ones odd: a frame split by a full ring or a
// short pop would shift every later left sample into the right channel.
TEST(SampleRing, StereoMovesWholeFramesOnly) {
  host::SampleRing ring(2);
  ASSERT_EQ(ring.Channels(), 2);
  ASSERT_EQ(ring.Capacity(), 2 * host::SampleRing::kCapacityFrames);
  std::vector<std::int16_t> in(ring.Capacity() + 9);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>(i);
  EXPECT_EQ(ring.Push(std::span(in).first(7)), 6u) << "half a frame stored";
  std::vector<std::int16_t> out(5);
  EXPECT_EQ(ring.Pop(out), 4u) << "half a frame taken";
  EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 4),
            std::vector<std::int16_t>(in.begin(), in.begin() + 4));
  // A run longer than the room fills it up; a pop of less than a frame
  // takes nothing.
  EXPECT_EQ(ring.Push(std::span(in).subspan(6)), ring.Capacity() - 2);
  EXPECT_EQ(ring.Size(), ring.Capacity());
  EXPECT_EQ(ring.Pop(std::span(out).first(1)), 0u);
  std::vector<std::int16_t> all(ring.Capacity());
  EXPECT_EQ(ring.Pop(all), ring.Capacity());
  for (std::size_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(all[i], static_cast<std::int16_t>(i + 4)) << "sample " << i;
  }
}

class RingThreads : public ::testing::TestWithParam<int> {};

TEST_P(RingThreads, HandEverySampleOverInOrder) {
  host::SampleRing ring(GetParam());
  constexpr std::int64_t kTotal = 2'000'000;  // wraps the ring's indices around many times
  std::atomic<bool> ok{true};
  std::thread consumer([&] {
    std::mt19937 random(7);
    std::vector<std::int16_t> out(1500);
    std::int64_t expected = 0;
    while (expected < kTotal) {
      // Odd sizes too, which a stereo ring rounds down to whole frames.
      const std::size_t want = std::uniform_int_distribution<std::size_t>(1, out.size())(random);
      const std::size_t n = ring.Pop(std::span(out).first(want));
      for (std::size_t i = 0; i < n; ++i, ++expected) {
        if (out[i] != static_cast<std::int16_t>(expected)) ok = false;
      }
      if (n == 0) std::this_thread::yield();
    }
  });
  std::mt19937 random(11);
  std::vector<std::int16_t> in(1100);
  std::int64_t next = 0;
  while (next < kTotal) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
        std::uniform_int_distribution<std::int64_t>(1, 1100)(random), kTotal - next));
    for (std::size_t i = 0; i < want; ++i) in[i] = static_cast<std::int16_t>(next + i);
    const std::size_t n = ring.Push(std::span(in).first(want));
    next += static_cast<std::int64_t>(n);
    if (n == 0) std::this_thread::yield();
  }
  consumer.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(ring.Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, RingThreads, ::testing::Values(1, 2));

class PlaybackThreads : public ::testing::TestWithParam<int> {};

TEST_P(PlaybackThreads, ACallbackThreadPullsWhileTheMachineThreadPushesAndSilences) {
  host::SampleRing ring(GetParam());
  std::unique_ptr<host::Playback> playback;
  ASSERT_EQ(host::Playback::Create(ring, 48'000, 25, playback), "");
  ASSERT_TRUE(playback);
  std::atomic<bool> done{false};
  std::atomic<bool> loud_after_silence{false};
  std::atomic<bool> silenced{false};
  std::thread device([&] {
    std::vector<float> buffer(512);
    while (!done) {
      const bool was_silenced = silenced;
      playback->Fill(buffer);
      for (const float s : buffer) {
        if (was_silenced && s != 0.0f) loud_after_silence = true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // A loud square wave in pieces of 249 frames, as the renderer hands them
  // on.
  const auto channels = static_cast<std::size_t>(GetParam());
  std::vector<std::int16_t> piece(249 * channels);
  for (std::size_t round = 0; round < 400; ++round) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      piece[i] =
          static_cast<std::int16_t>(((round * 249 + i / channels) / 56) % 2 ? 12'000 : -12'000);
    }
    ring.Push(piece);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (round == 300) {
      playback->Silence();
      silenced = true;
    }
  }
  done = true;
  device.join();
  EXPECT_FALSE(loud_after_silence);
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, PlaybackThreads, ::testing::Values(1, 2));

}  // namespace
