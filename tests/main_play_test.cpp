// The hitakey-play command: its exit codes and messages, its renders and
// captures, and a short play through SDL's dummy sound device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dro/dro.h"
#include "host/capture/wav.h"
#include "host/main/play.h"
#include "host/main/play_command.h"
#include "host/sound/opl_render.h"
#include "tests/support/hsc_module.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Our own tune: the tool plays any module, and this one is always built.
std::string Tune() {
  return hsc_test::TunePath();
}
std::string Data(const std::string& name) {
  return std::string(HITAKEY_TEST_DATA) + "/" + name;
}

// The samples of a WAV file this program wrote (its 44-byte header checked).
std::vector<std::int16_t> WavSamples(const std::string& path) {
  const std::vector<std::uint8_t> b = ReadFile(path);
  if (b.size() < host::kWavHeaderBytes) return {};
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                      static_cast<std::uint32_t>(b[at + 3]) << 24);
  };
  EXPECT_EQ(u32(24), 49'716u) << path;
  EXPECT_EQ(u32(40), b.size() - host::kWavHeaderBytes) << path;
  std::vector<std::int16_t> s((b.size() - host::kWavHeaderBytes) / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::size_t at = host::kWavHeaderBytes + 2 * i;
    s[i] = static_cast<std::int16_t>(b[at] | b[at + 1] << 8);
  }
  return s;
}

int Peak(const std::vector<std::int16_t>& s) {
  int peak = 0;
  for (const std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

class PlayCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(HITAKEY_BINARY_DIR) / "audio_play_test";
    std::filesystem::create_directories(dir_);
    // No test reaches a real sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  int Run(std::vector<std::string_view> args) {
    out_.str("");
    err_.str("");
    host::PlayContext context;
    context.out = &out_;
    context.err = &err_;
    context.interrupted = &interrupted_;
    return host::RunPlayCommand(args, context);
  }
  std::filesystem::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::atomic<bool> interrupted_{false};
};

TEST_F(PlayCommand, RendersFiveSecondsOfTheModuleAsFiveTimes49716Samples) {
  const std::string wav = Path("tune.wav");
  ASSERT_EQ(Run({Tune(), "--seconds", "5", "--wav", wav}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "") << "no progress line when standard error is no terminal";
  const std::vector<std::int16_t> samples = WavSamples(wav);
  EXPECT_EQ(samples.size(), 5u * 49'716u);
  EXPECT_GT(Peak(samples), 1000) << "silent";
}

TEST_F(PlayCommand, AModuleWithoutSecondsPlaysOnceThroughAndACaptureItsLength) {
  // One pattern at speed 1: 64 rows on 64 ticks.
  hsc_test::ModuleBuilder builder;
  for (std::size_t row = 0; row < 64; ++row) builder.Cell(0, row, 0, hsc_test::Note(4, 0), 0xF0);
  const std::string module = Path("once.hsc");
  std::ofstream(module, std::ios::binary)
      .write(reinterpret_cast<const char*>(builder.bytes().data()),
             static_cast<std::streamsize>(builder.bytes().size()));
  const std::string module_wav = Path("once.wav");
  ASSERT_EQ(Run({module, "--wav", module_wav}), 0) << err_.str();
  EXPECT_EQ(WavSamples(module_wav).size(), host::ChipSampleAt(pc::TickTime(64)));

  const std::string capture_wav = Path("capture.wav");
  ASSERT_EQ(Run({Data("dro_smkerem_3s.bin"), "--wav", capture_wav}), 0) << err_.str();
  EXPECT_EQ(WavSamples(capture_wav).size(), 3u * 49'716u);
  // --seconds bounds a capture, and never plays past its end.
  ASSERT_EQ(Run({Data("dro_smkerem_3s.bin"), "--seconds", "1", "--wav", capture_wav}), 0);
  EXPECT_EQ(WavSamples(capture_wav).size(), 49'716u);
  ASSERT_EQ(Run({Data("dro_smkerem_3s.bin"), "--seconds", "60", "--wav", capture_wav}), 0);
  EXPECT_EQ(WavSamples(capture_wav).size(), 3u * 49'716u);
}

TEST_F(PlayCommand, ACaptureOfAModulePlaysAsTheModuleDoesToTheMillisecond) {
  // The module's writes come at timer ticks; its capture rounds them to the
  // millisecond, so the two renders are the same sound shifted by less
  // than half a millisecond: they agree in length and loudness.
  const std::string dro = Path("replay.dro");
  ASSERT_EQ(Run({Tune(), "--seconds", "4", "--dro", dro}), 0) << err_.str();
  const std::string from_module = Path("from_module.wav");
  const std::string from_capture = Path("from_capture.wav");
  ASSERT_EQ(Run({Tune(), "--seconds", "4", "--wav", from_module}), 0);
  ASSERT_EQ(Run({dro, "--wav", from_capture}), 0) << err_.str();
  const auto a = WavSamples(from_module);
  const auto b = WavSamples(from_capture);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_NEAR(Peak(a), Peak(b), Peak(a) / 10);
  // A capture converted to a capture keeps every write.
  const std::string again = Path("again.dro");
  ASSERT_EQ(Run({dro, "--dro", again}), 0) << err_.str();
  EXPECT_EQ(dro::Read(ReadFile(again)).capture.events, dro::Read(ReadFile(dro)).capture.events);
}

TEST_F(PlayCommand, BadArgumentsAndInputsGetOneLineAndExitCode2) {
  const std::string not_module = Path("notes.txt");
  std::ofstream(not_module) << std::string(300, 'x');
  // 3,000 bytes, laid out like a module of one pattern, that no tracker saved.
  const std::string random_bytes = Path("random.hsc");
  {
    std::ofstream out(random_bytes, std::ios::binary);
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < 3000; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      out.put(static_cast<char>(x));
    }
  }
  const std::string bad_capture = Path("bad.dro");
  std::ofstream(bad_capture) << "DBRAWOPL" << std::string(3, '\0');
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    const char* message_part;
  };
  // The arguments are views: every string they show stays alive here.
  const std::string missing = Path("missing.hsc");
  const std::string wav = Path("x.wav");
  const std::string module = Tune();
  const std::string dir = dir_.string();
  const Case cases[] = {
      {"missing file", {missing}, "cannot open: No such file or directory"},
      {"not a module", {not_module, "--wav", wav}, "not an HSC module"},
      {"random bytes", {random_bytes, "--wav", wav}, "not an HSC module: instrument 00h"},
      {"malformed capture", {bad_capture}, "not a valid DOSBox Raw OPL capture"},
      {"bad seconds", {module, "--seconds", "-3"}, "'-3' is not a number"},
      {"seconds without a value", {module, "--seconds"}, "needs a value"},
      {"unknown option", {"--frobnicate"}, "unknown option --frobnicate"},
      {"no input", {"--wav", wav}, "no module or capture given"},
      {"a directory", {dir}, "is a directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), hsc::kPlayBadInput) << c.name;
    const std::string err = err_.str();
    EXPECT_EQ(err.rfind("hitakey-play: ", 0), 0u) << c.name << ": " << err;
    EXPECT_NE(err.find(c.message_part), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": " << err;
  }
  EXPECT_FALSE(std::filesystem::exists(wav)) << "an output made for bad input";
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("usage: hitakey-play"), std::string::npos);
}

TEST_F(PlayCommand, UnwritableOutputsExit1WithAOneLineReason) {
  const std::string nowhere = Path("no/such/dir/out");
  for (const char* option : {"--wav", "--dro"}) {
    EXPECT_EQ(Run({Tune(), "--seconds", "1", option, nowhere}), hsc::kPlayOutputFailed) << option;
    EXPECT_NE(err_.str().find("cannot create " + nowhere), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find('\n'), err_.str().size() - 1) << err_.str();
  }
}

TEST_F(PlayCommand, CtrlCStopsWithCode130AndLeavesACompleteFile) {
  interrupted_ = true;  // as if Ctrl-C came at once
  const std::string wav = Path("stopped.wav");
  EXPECT_EQ(Run({Tune(), "--wav", wav}), hsc::kPlayInterrupted) << err_.str();
  EXPECT_TRUE(WavSamples(wav).empty());
  EXPECT_EQ(Run({Tune()}), hsc::kPlayInterrupted) << err_.str();
}

TEST_F(PlayCommand, PlaysThroughTheSoundDeviceInRealTime) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run({Tune(), "--seconds", "0.3"}), 0) << err_.str();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(err_.str(), "");
  ASSERT_EQ(Run({Data("dro_v01_commands.bin"), "--seconds", "0.2"}), 0) << err_.str();
}

TEST_F(PlayCommand, WithoutASoundDeviceItSaysSoAndExits1) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(Run({Tune(), "--seconds", "1"}), hsc::kPlayOutputFailed);
  EXPECT_NE(err_.str().find("--wav FILE renders to a file instead"), std::string::npos)
      << err_.str();
  EXPECT_EQ(err_.str().find('\n'), err_.str().size() - 1) << err_.str();
}

}  // namespace
