// The show's sound: its WAV capture is the register writes of the run
// rendered at their machine times, and the tune's notes ring on through
// the fades, where the program writes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/capture/wav.h"
#include "sound/opl_render.h"
#include "tests/support/recorder.h"
#include "tests/support/sound.h"

namespace {

std::vector<std::int16_t> WavData(std::FILE* f) {
  std::vector<std::int16_t> s;
  std::fseek(f, static_cast<long>(host::kWavHeaderBytes), SEEK_SET);
  for (int lo, hi; (lo = std::fgetc(f)) != EOF && (hi = std::fgetc(f)) != EOF;) {
    s.push_back(static_cast<std::int16_t>(lo | hi << 8));
  }
  return s;
}

class ShowSound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::BuiltSong().empty()) << "the song module is not built (target hk_song)";
  }
};

TEST_F(ShowSound, TheWavIsTheRunsRegisterWritesRenderedAtTheirMachineTimes) {
  // hitakey --headless --keys 3000:space,7000:enter --wav FILE
  test::MachineRun run({test::KeyAt(3000), test::KeyAt(7000, 0x1C0D)});
  host::OplRenderer renderer;
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  host::WavWriter wav(file, host::kChipRateHz);
  renderer.AddSink(&wav);
  run.machine.AddObserver(&renderer);
  ASSERT_EQ(run.Start(), 0);
  const pc::Nanos end = run.machine.Now();
  renderer.RenderTo(end);
  ASSERT_EQ(wav.Finish(), "");
  const std::vector<std::int16_t> show = WavData(file);
  std::fclose(file);
  ASSERT_EQ(show.size(), static_cast<std::size_t>(host::ChipSampleAt(end)));

  // The same writes, replayed on a chip of their own.
  host::OplRenderer replay;
  test::CollectSamples again;
  replay.AddSink(&again);
  const std::vector<test::Event> writes = run.recorder.Of(test::Event::Kind::kOpl);
  ASSERT_GT(writes.size(), 100u);
  for (const test::Event& w : writes) {
    replay.OnOplWrite(w.t, static_cast<std::uint8_t>(w.a), static_cast<std::uint8_t>(w.b));
  }
  replay.RenderTo(end);
  EXPECT_EQ(again.samples, show);

  // Between the last write of page 1's wait and the first of page 2's, the
  // screen fades out and in and the tune holds; its notes sound on there.
  const pc::Nanos key = 3000 * pc::kNanosPerMs;
  pc::Nanos last_before = 0;
  pc::Nanos first_after = 0;
  for (const test::Event& w : writes) {
    if (w.t < key) last_before = w.t;
    if (w.t > key && first_after == 0) first_after = w.t;
  }
  ASSERT_GT(first_after - last_before, 500 * pc::kNanosPerMs) << "no hold around the fade";
  int peak = 0;
  const auto from = static_cast<std::size_t>(host::ChipSampleAt(key + 100 * pc::kNanosPerMs));
  const auto to = static_cast<std::size_t>(host::ChipSampleAt(key + 200 * pc::kNanosPerMs));
  for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int{show[i]}));
  EXPECT_GT(peak, 500) << "the notes stopped when the tune held";
}

TEST_F(ShowSound, TheHeadlessProgramWritesTheSameWavEveryRunAndAsTheShowSounds) {
  const std::filesystem::path dir = std::filesystem::path(HITAKEY_BINARY_DIR) / "audio_show_test";
  std::filesystem::create_directories(dir);
  const std::string program = std::string(HITAKEY_BINARY_DIR) + "/hitakey";
  std::vector<std::vector<std::int16_t>> runs;
  for (const char* name : {"first.wav", "second.wav"}) {
    const std::string wav = (dir / name).string();
    const std::string command = "cd '" + dir.string() + "' && '" + program +
                                "' --headless --keys 3000:space,7000:enter --wav '" + wav + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::FILE* file = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    runs.push_back(WavData(file));
    std::fclose(file);
  }
  EXPECT_EQ(runs[0], runs[1]);

  test::MachineRun run({test::KeyAt(3000), test::KeyAt(7000, 0x1C0D)}, {}, false);
  host::OplRenderer renderer;
  test::CollectSamples show;
  renderer.AddSink(&show);
  run.machine.AddObserver(&renderer);
  ASSERT_EQ(run.Start(), 0);
  renderer.RenderTo(run.machine.Now());
  EXPECT_EQ(runs[0], show.samples);
}

}  // namespace
