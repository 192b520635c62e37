// The hitakey-play command: its arguments, its messages and the capture it makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "music/hsc/dro.h"
#include "music/hsc/play_command.h"
#include "music/hsc/timed_sink.h"
#include "tests/hsc_test_module.h"

namespace {

using hsc_test::CorpusPath;
using hsc_test::ReadFile;

// The seconds are compared only in rows without an error; the 0 in the failing rows has no
// meaning.
struct ParseCase {
  const char* name;
  std::vector<std::string_view> args;
  const char* error_part;  // "" when the arguments are good
  double seconds;
};

// A bad option value must be reported even when the output is missing too: the rows with 'ten',
// '10s' and '-1' give no --dro, yet expect the complaint about the number. The value after
// --seconds is taken as it stands, even when it starts with a dash.
TEST(HscPlayCommand, ParsesModuleSecondsAndCaptureAndRejectsTheRest) {
  const ParseCase cases[] = {
      {"defaults", {"song.hsc", "--dro", "out.dro"}, "", 60},
      {"seconds", {"song.hsc", "--seconds", "12.5", "--dro", "out.dro"}, "", 12.5},
      {"seconds with =", {"--seconds=0", "--dro=out.dro", "song.hsc"}, "", 0},
      {"help alone", {"--help"}, "", 60},
      {"no module", {"--dro", "out.dro"}, "no module given", 0},
      {"no output", {"song.hsc"}, "no output given", 0},
      {"two modules", {"a.hsc", "b.hsc", "--dro", "o"}, "more than one module given", 0},
      {"unknown option", {"song.hsc", "--loud"}, "unknown option --loud", 0},
      {"seconds missing", {"song.hsc", "--dro", "o", "--seconds"}, "--seconds needs a value", 0},
      {"seconds not a number", {"song.hsc", "--seconds", "ten"}, "'ten' is not a number", 0},
      {"seconds trailing text", {"song.hsc", "--seconds", "10s"}, "'10s' is not a number", 0},
      {"seconds negative", {"song.hsc", "--seconds", "-1"}, "'-1' is not a number", 0},
      {"seconds too many", {"song.hsc", "--seconds", "86401"}, "from 0 to 86400", 0},
      {"seconds nan", {"song.hsc", "--seconds", "nan"}, "'nan' is not a number", 0},
      {"dro missing", {"song.hsc", "--dro"}, "--dro needs a file name", 0},
      {"dro empty", {"song.hsc", "--dro="}, "--dro needs a file name", 0},
  };
  for (const ParseCase& c : cases) {
    const hsc::ParsedPlayCommand p = hsc::ParsePlayCommand(c.args);
    if (*c.error_part == '\0') {
      EXPECT_EQ(p.error, "") << c.name;
      // Exact comparison of doubles works because 0, 12.5 and 60 have exact binary forms; a case
      // such as 0.1 would depend on how the text is converted.
      EXPECT_EQ(p.command.seconds, c.seconds) << c.name;
    } else {
      EXPECT_NE(p.error.find(c.error_part), std::string::npos) << c.name << ": " << p.error;
    }
  }
}

// Runs the command in-process with string streams in place of the console. The directory lies in
// the build tree and is kept between runs, so a test that needs a file to be absent must remove it
// itself.
class HscPlayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(HITAKEY_BINARY_DIR) / "hsc_play_test";
    std::filesystem::create_directories(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Clears both streams first, so a test sees only the messages of its latest run. The arguments
  // are views: the strings behind them must last until the call returns, which a temporary within
  // the same expression does.
  int Run(std::vector<std::string_view> args) {
    out_.str("");
    err_.str("");
    return hsc::RunPlayCommand(args, out_, err_);
  }
  std::filesystem::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(HscPlayRun, CapturesTheRealModuleTickByTickForTheGivenSeconds) {
  const std::string module = CorpusPath("SMKEREM.HSC");
  const std::string capture = Path("smkerem.dro");
  ASSERT_EQ(Run({module, "--seconds", "10", "--dro", capture}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  const dro::ReadResult r = dro::Read(ReadFile(capture));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.capture.length_ms, 10000u);
  EXPECT_EQ(r.capture.hardware, dro::Hardware::kOpl2);
  ASSERT_FALSE(r.capture.events.empty());
  EXPECT_EQ(r.capture.events.front().time_ms, 0u);
  // Every write happens at a timer tick, rounded to the millisecond.
  std::vector<std::uint64_t> tick_ms;
  // Rebuilds the expected times without the player. Adding half a million nanoseconds before
  // dividing rounds to the nearest millisecond: tick 1 at 54,925,401 ns becomes 55 ms. The list
  // comes out ascending, as the binary search below requires.
  for (std::int64_t k = 0; pc::TickTime(k) < 10 * pc::kNanosPerSecond; ++k) {
    tick_ms.push_back(static_cast<std::uint64_t>((pc::TickTime(k) + 500'000) / 1'000'000));
  }
  EXPECT_EQ(tick_ms.size(), 183u);  // 10 s x 18.2065
  std::vector<std::uint64_t> write_ms;
  // Events of one tick share a time and follow each other, so comparing with the last entry is
  // enough to keep one entry for each time.
  for (const dro::Event& e : r.capture.events) {
    if (write_ms.empty() || write_ms.back() != e.time_ms) write_ms.push_back(e.time_ms);
  }
  for (const std::uint64_t t : write_ms) {
    EXPECT_TRUE(std::binary_search(tick_ms.begin(), tick_ms.end(), t)) << t << " ms";
  }
  // At speed 2 or more, rows come on every second tick at most.
  EXPECT_GT(write_ms.size(), 20u);
  // With 183 ticks the bound is 183 / 2 + 1 = 92, the number of even ticks from 0 to 182.
  EXPECT_LE(write_ms.size(), tick_ms.size() / 2 + 1);
}

TEST_F(HscPlayRun, PlayForPutsRewindAtTimeZeroAndTicksAtTheTimerRate) {
  // Keeps the times alone and returns an empty string from Finish, which PlayFor hands on as
  // success. The start value -1 would show that Finish was not called.
  struct Recording final : hsc::TimedOplSink {
    void Write(pc::Nanos t, std::uint8_t, std::uint8_t) override { times.push_back(t); }
    std::string Finish(pc::Nanos end) override {
      finished_at = end;
      return {};
    }
    std::vector<pc::Nanos> times;
    pc::Nanos finished_at = -1;
  };
  hsc_test::ModuleBuilder module;
  // F0h sets speed 1 on row 0, so each tick plays a row, and the note in each row makes that tick
  // leave a write. At the start speed of 2, ticks 1 and 3 would be silent and missing from the
  // list.
  for (std::size_t row = 0; row < 64; ++row) module.Cell(0, row, 0, hsc_test::Note(4, 0), 0xF0);
  std::vector<std::uint8_t> bytes = module.bytes();
  hsc::Player player;
  ASSERT_TRUE(player.Load(bytes));
  Recording sink;
  // One nanosecond past tick 3, so that tick 3 falls inside the duration and tick 4 outside it.
  const pc::Nanos duration = pc::TickTime(3) + 1;
  EXPECT_EQ(hsc::PlayFor(player, duration, sink), "");
  EXPECT_EQ(sink.finished_at, duration);
  std::vector<pc::Nanos> distinct;
  for (const pc::Nanos t : sink.times) {
    if (distinct.empty() || distinct.back() != t) distinct.push_back(t);
  }
  // Speed 1 from row 0: a note on every tick 0-3.
  const std::vector<pc::Nanos> expected = {0, pc::TickTime(1), pc::TickTime(2), pc::TickTime(3)};
  EXPECT_EQ(distinct, expected);
  EXPECT_EQ(pc::TickTime(1), 54'925'401);
}

// With create false the contents are ignored and the path is left without a file.
struct BadInputCase {
  const char* name;
  std::vector<std::uint8_t> contents;  // written to the module path; empty name: no file
  bool create;
  const char* message_part;
};

TEST_F(HscPlayRun, BadModulesGetOneLineAndExitCode2) {
  const BadInputCase cases[] = {
      {"missing", {}, false, "cannot open: No such file or directory"},
      {"empty", {}, true, "not an HSC module: file is empty"},
      {"short", std::vector<std::uint8_t>(1200, 0), true,
       "not an HSC module: file is 1200 bytes, shorter than one pattern"},
      {"too big", std::vector<std::uint8_t>(70000, 0), true, "not an HSC module: longer than"},
  };
  for (const BadInputCase& c : cases) {
    const std::string module = Path(std::string("bad_") + c.name + ".hsc");
    // A file left by an earlier run would spoil the missing case, and an old capture would spoil
    // the check that none is made.
    std::filesystem::remove(module);
    if (c.create) {
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before the command opens the file.
      std::ofstream(module, std::ios::binary)
          .write(reinterpret_cast<const char*>(c.contents.data()),
                 static_cast<std::streamsize>(c.contents.size()));
    }
    const std::string capture = Path("never.dro");
    std::filesystem::remove(capture);
    EXPECT_EQ(Run({module, "--dro", capture}), 2) << c.name;
    const std::string err = err_.str();
    EXPECT_NE(err.find(module), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(c.message_part), std::string::npos) << c.name << ": " << err;
    // The first line break must be the last character, which means exactly one line. An empty
    // message would pass this check by wrap-around, but the two searches above would already have
    // failed.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": " << err;
    // A refused module must not leave an empty or partial capture behind.
    EXPECT_FALSE(std::filesystem::exists(capture)) << c.name;
  }
}

// Code 2 stands for bad input or arguments, whereas an output that cannot be written gives 1 in
// the test below; scripts can tell the two apart.
TEST_F(HscPlayRun, DirectoryAsModuleAndBadOptionsExit2AndHelpExits0) {
  EXPECT_EQ(Run({dir_.string(), "--dro", Path("x.dro")}), 2);
  EXPECT_NE(err_.str().find("is a directory"), std::string::npos) << err_.str();
  EXPECT_EQ(Run({"--frobnicate"}), 2);
  EXPECT_EQ(err_.str(), "hitakey-play: unknown option --frobnicate (see --help)\n");
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("usage: hitakey-play"), std::string::npos);
}

TEST_F(HscPlayRun, UnwritableCaptureExits1WithAOneLineReason) {
  // The parent directories are not created by the fixture, so opening the capture fails although
  // the module and the arguments are good.
  const std::string capture = Path("no/such/dir/out.dro");
  EXPECT_EQ(Run({CorpusPath("SMKEREM.HSC"), "--seconds", "1", "--dro", capture}), 1);
  EXPECT_NE(err_.str().find("cannot create " + capture), std::string::npos) << err_.str();
}

}  // namespace
