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
  std::vector<std::int16_t> in(host::SampleRing::kCapacity + 10);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>(i);
  EXPECT_EQ(ring.Push(in), host::SampleRing::kCapacity);
  EXPECT_EQ(ring.Size(), host::SampleRing::kCapacity);
  std::vector<std::int16_t> out(5);
  EXPECT_EQ(ring.Pop(out), 5u);
  EXPECT_EQ(out, std::vector<std::int16_t>(in.begin(), in.begin() + 5));
  EXPECT_EQ(ring.Push(std::span(in).subspan(0, 7)), 5u);
  ring.Clear();
  EXPECT_EQ(ring.Size(), 0u);
  EXPECT_EQ(ring.Pop(out), 0u);
}

TEST(SampleRing, HandsEverySampleOverInOrderBetweenTwoThreads) {
  host::SampleRing ring;
  constexpr std::int64_t kTotal = 2'000'000;  // wraps the ring's indices around many times
  std::atomic<bool> ok{true};
  std::thread consumer([&] {
    std::mt19937 random(7);
    std::vector<std::int16_t> out(1500);
    std::int64_t expected = 0;
    while (expected < kTotal) {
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

TEST(Playback, ACallbackThreadPullsWhileTheMachineThreadPushesAndSilences) {
  host::SampleRing ring;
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
  // A loud square wave in pieces, as the renderer hands them on.
  std::vector<std::int16_t> piece(249);
  for (int round = 0; round < 400; ++round) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      piece[i] = static_cast<std::int16_t>(((round * 249 + i) / 56) % 2 ? 12'000 : -12'000);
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

}  // namespace
