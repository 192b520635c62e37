// The run-time modules: a run loads only what it uses, the programs find
// their modules after an install to any prefix, and a missing or broken
// module is one line and exit code 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using process_test::Result;

constexpr const char* kShow = "--headless --keys 3000:space,7000:enter";

class Modules : public process_test::HitakeyProcess {
 protected:
  // The shared objects a run of `program` with `args` loaded, as the
  // dynamic loader tells them (LD_DEBUG=libs).
  std::string Loaded(const std::string& program, const std::string& args) {
    process_test::RunProgram(program, dir_, args, root_, "LD_DEBUG=libs SDL_AUDIODRIVER=dummy");
    return process_test::Slurp(root_ / "err.txt");
  }
  // Installs the build into a fresh prefix; false when it cannot.
  bool Install(const fs::path& prefix) {
    const std::string command = "'" + std::string(HITAKEY_CMAKE) + "' --install '" +
                                std::string(HITAKEY_BINARY_DIR) + "' --prefix '" + prefix.string() +
                                "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
};

TEST_F(Modules, AHeadlessShowAndTheHelpLoadNeitherSdlNorFfmpeg) {
  struct Case {
    const char* program;
    std::string args;
  };
  const Case cases[] = {
      {"hitakey", std::string(kShow) + " --wav show.wav --png show.png"},
      {"hitakey-play", "--help"},
      {"hitakey", "--help"},
  };
  for (const Case& c : cases) {
    const std::string loaded = Loaded(process_test::Program(c.program), c.args);
    ASSERT_NE(loaded.find("calling init"), std::string::npos) << "the loader said nothing";
    for (const char* library : {"libSDL2", "libavcodec", "libavformat", "libsamplerate"}) {
      EXPECT_EQ(loaded.find(library), std::string::npos)
          << c.program << " " << c.args << ": " << library;
    }
  }
  // A video loads the encoder's module, and FFmpeg with it.
  const std::string video = Loaded(process_test::Program(), std::string(kShow) + " --video v.mkv");
  EXPECT_NE(video.find("lib/hitakey/video.so"), std::string::npos);
  EXPECT_NE(video.find("libavcodec"), std::string::npos);
  EXPECT_EQ(video.find("libSDL2"), std::string::npos);
}

TEST_F(Modules, InstalledToAFreshPrefixTheProgramsFindTheirModules) {
  const fs::path prefix = root_ / "prefix";
  ASSERT_TRUE(Install(prefix));
  ASSERT_TRUE(fs::exists(prefix / "lib/hitakey/video.so"));
  ASSERT_TRUE(fs::exists(prefix / "lib/hitakey/sdl.so"));
  const std::string installed = (prefix / "bin/hitakey").string();
  // The same video as the build tree's program makes.
  ASSERT_EQ(Run(std::string(kShow) + " --video built.mkv").exit_code, 0);
  const Result r =
      process_test::RunProgram(installed, dir_, std::string(kShow) + " --video v.mkv", root_);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(process_test::Slurp(dir_ / "v.mkv"), process_test::Slurp(dir_ / "built.mkv"));
  // The live sound's module: hitakey-play on SDL's dummy device.
  const Result live = process_test::RunProgram(
      (prefix / "bin/hitakey-play").string(), dir_,
      "'" + std::string(HITAKEY_SOURCE_DIR) + "/tests/data/hsc_effects.hsc' --seconds 0.2", root_,
      "SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(live.exit_code, 0) << live.err;

  // Missing, or not a module at all: one line naming the file, and 2.
  const fs::path video_module = prefix / "lib/hitakey/video.so";
  fs::rename(video_module, prefix / "video.so.away");
  const Result missing = process_test::RunProgram(
      installed, dir_, std::string(kShow) + " --video missing.mkv --wav missing.wav", root_);
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << missing.err;
  EXPECT_NE(missing.err.find(video_module.string()), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir_ / "missing.mkv"));
  EXPECT_FALSE(fs::exists(dir_ / "missing.wav"));
  // hitakey-play's --audio needs the module for its encoders, not for a .wav.
  const std::string effects =
      "'" + std::string(HITAKEY_SOURCE_DIR) + "/tests/data/hsc_effects.hsc'";
  const std::string play = (prefix / "bin/hitakey-play").string();
  const Result wav =
      process_test::RunProgram(play, dir_, effects + " --seconds 0.2 --audio sound.wav", root_);
  EXPECT_EQ(wav.exit_code, 0) << wav.err;
  EXPECT_TRUE(fs::exists(dir_ / "sound.wav"));
  const Result flac =
      process_test::RunProgram(play, dir_, effects + " --seconds 0.2 --audio sound.flac", root_);
  EXPECT_EQ(flac.exit_code, 2);
  EXPECT_EQ(flac.err.find('\n'), flac.err.size() - 1) << flac.err;
  EXPECT_NE(flac.err.find(video_module.string()), std::string::npos) << flac.err;
  EXPECT_FALSE(fs::exists(dir_ / "sound.flac"));
  process_test::Put(prefix / "lib/hitakey/sdl.so", "not a module");
  const Result broken = process_test::RunProgram(
      (prefix / "bin/hitakey-play").string(), dir_,
      "'" + std::string(HITAKEY_SOURCE_DIR) + "/tests/data/hsc_effects.hsc' --seconds 0.2", root_,
      "SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(broken.exit_code, 2);
  EXPECT_EQ(broken.err.find('\n'), broken.err.size() - 1) << broken.err;
  EXPECT_NE(broken.err.find((prefix / "lib/hitakey/sdl.so").string()), std::string::npos)
      << broken.err;
}

}  // namespace
