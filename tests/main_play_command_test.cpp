// The hitakey-play command line, and the module played in machine time.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/main/play_command.h"
#include "hsc/player.h"
#include "hsc/timed_sink.h"
#include "tests/support/hsc_module.h"

namespace {

// The views in args point at string literals, so a row can hold them without owning any text.
// error_part is searched for inside the message; seconds and live are compared only when it is
// empty, so in a rejected row those two are mere fillers.
struct ParseCase {
  const char* name;
  std::vector<std::string_view> args;
  const char* error_part;  // "" when the arguments are good
  std::optional<double> seconds;
  bool live;
};

TEST(HscPlayCommand, ParsesInputSecondsAndOutputsAndRejectsTheRest) {
  // In the good rows live is true unless --wav, --dro or --trace is given; --headless, --png and
  // --screen leave it true. The bound on --seconds follows from the 32-bit sizes of a WAV file:
  // mono 16-bit sound at 49,716 Hz takes 99,432 bytes a second, so 43,195 seconds make
  // 4,294,965,240 bytes, just under 2^32, and one second more goes over.
  const ParseCase cases[] = {
      {"to the sound device", {"song.hsc"}, "", {}, true},
      {"capture", {"song.hsc", "--dro", "out.dro"}, "", {}, false},
      {"sound file", {"song.hsc", "--wav", "out.wav"}, "", {}, false},
      {"both files", {"song.hsc", "--wav=o.wav", "--dro=o.dro"}, "", {}, false},
      {"seconds", {"song.hsc", "--seconds", "12.5", "--dro", "out.dro"}, "", 12.5, false},
      {"seconds with =", {"--seconds=0", "--dro=out.dro", "song.hsc"}, "", 0.0, false},
      {"help alone", {"--help"}, "", {}, true},
      {"no input", {"--dro", "out.dro"}, "no module or capture given", {}, false},
      {"options after --", {"--", "--song.hsc"}, "", {}, true},
      {"version", {"-V"}, "", {}, true},
      {"two inputs into one capture",
       {"a.hsc", "b.hsc", "--dro", "o"},
       "--dro: one file at a time",
       {},
       false},
      {"two inputs traced",
       {"a.hsc", "b.hsc", "--trace=t"},
       "--trace: one file at a time",
       {},
       false},
      {"a playlist into one sound file", {"a.hsc", "b.hsc", "--wav", "o.wav"}, "", {}, false},
      {"loops", {"a.hsc", "--loops", "3", "--wav", "o.wav"}, "", {}, false},
      {"loops not whole",
       {"a.hsc", "--loops", "2.5"},
       "--loops: '2.5' is not a whole number",
       {},
       false},
      {"loops zero", {"a.hsc", "--loops=0"}, "from 1 to 1000", {}, false},
      {"fade", {"a.hsc", "--fade", "2.5", "--headless"}, "", {}, true},
      {"fade not a number",
       {"a.hsc", "--fade", "soon"},
       "--fade: 'soon' is not a number",
       {},
       false},
      {"headless with pictures",
       {"a.hsc", "--headless", "--png", "p.png", "--screen", "s.bin"},
       "",
       {},
       true},
      {"headless and window", {"a.hsc", "--headless", "--window"}, "one or the other", {}, false},
      {"png empty", {"a.hsc", "--png="}, "--png: empty file name", {}, false},
      {"screen empty", {"a.hsc", "--screen="}, "--screen: empty file name", {}, false},
      {"colour", {"a.hsc", "--color=16"}, "", {}, true},
      {"colour unknown", {"a.hsc", "--color=lots"}, "--color: 'lots' is not one of", {}, false},
      {"unknown option", {"song.hsc", "--loud"}, "unrecognized option '--loud'", {}, false},
      {"unknown short option", {"song.hsc", "-q"}, "invalid option -- 'q'", {}, false},
      {"seconds missing",
       {"song.hsc", "--dro", "o", "--seconds"},
       "option '--seconds' requires an argument",
       {},
       false},
      {"seconds not a number",
       {"song.hsc", "--seconds", "ten"},
       "'ten' is not a number",
       {},
       false},
      {"seconds trailing text",
       {"song.hsc", "--seconds", "10s"},
       "'10s' is not a number",
       {},
       false},
      {"seconds negative", {"song.hsc", "--seconds", "-1"}, "'-1' is not a number", {}, false},
      {"seconds past a WAV file's hold",
       {"song.hsc", "--seconds", "43196"},
       "from 0 to 43195",
       {},
       false},
      {"seconds nan", {"song.hsc", "--seconds", "nan"}, "'nan' is not a number", {}, false},
      {"dro missing", {"song.hsc", "--dro"}, "option '--dro' requires an argument", {}, false},
      {"dro empty", {"song.hsc", "--dro="}, "--dro: empty file name", {}, false},
      {"wav missing", {"song.hsc", "--wav"}, "option '--wav' requires an argument", {}, false},
      {"wav empty", {"song.hsc", "--wav="}, "--wav: empty file name", {}, false},
      {"trace", {"song.hsc", "--trace", "t.jsonl"}, "", {}, false},
      {"trace empty", {"song.hsc", "--trace="}, "--trace: empty file name", {}, false},
      {"input from standard input", {"-", "--wav", "o.wav"}, "", {}, false},
  };
  for (const ParseCase& c : cases) {
    // A fresh command for each row, so no option carries over from the row before.
    hsc::PlayCommand command;
    const std::string error = hsc::ParsePlayCommand(c.args, command);
    if (*c.error_part == '\0') {
      EXPECT_EQ(error, "") << c.name;
      // An empty optional equals only another empty one, so --seconds=0 has to arrive as a set 0.0
      // and not as "no limit given".
      EXPECT_EQ(command.seconds, c.seconds) << c.name;
      EXPECT_EQ(command.live(), c.live) << c.name;
    } else {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
    }
  }
  // One command is now parsed into twice: the second parse has no --stereo and must clear the flag
  // that the first one set.
  hsc::PlayCommand command;
  const std::vector<std::string_view> stereo = {"song.hsc", "--stereo", "--wav", "o.wav"};
  ASSERT_EQ(hsc::ParsePlayCommand(stereo, command), "");
  EXPECT_TRUE(command.stereo);
  ASSERT_EQ(hsc::ParsePlayCommand(std::vector<std::string_view>{"song.hsc"}, command), "");
  EXPECT_FALSE(command.stereo);
  EXPECT_NE(
      hsc::ParsePlayCommand(std::vector<std::string_view>{"song.hsc", "--stereo=yes"}, command)
          .find("'--stereo' doesn't allow an argument"),
      std::string::npos);
}

TEST(HscPlayFor, PutsRewindAtTimeZeroAndTicksAtTheTimerRate) {
  // Keeps the time of each register write and drops the register and value, as only the timing is
  // under test. The empty string from Finish means no error, which PlayFor passes on as its own
  // result.
  struct Recording final : hsc::TimedOplSink {
    void Write(pc::Nanos t, std::uint16_t, std::uint8_t) override { times.push_back(t); }
    std::string Finish(pc::Nanos end) override {
      finished_at = end;
      return {};
    }
    std::vector<pc::Nanos> times;
    // Starts at a time no play can end at, so a Finish that is never called shows up in the
    // comparison with duration.
    pc::Nanos finished_at = -1;
  };
  hsc_test::ModuleBuilder module;
  // Effect F0h sets speed 1, so each row lasts a single tick and every tick has a note to write.
  for (std::size_t row = 0; row < 64; ++row) module.Cell(0, row, 0, hsc_test::Note(4, 0), 0xF0);
  std::vector<std::uint8_t> bytes = module.bytes();
  hsc::Player player;
  ASSERT_TRUE(player.Load(bytes));
  Recording sink;
  // One nanosecond past tick 3: that tick falls inside the play, and tick 4 does not.
  const pc::Nanos duration = pc::TickTime(3) + 1;
  EXPECT_EQ(hsc::PlayFor(player, duration, sink), "");
  EXPECT_EQ(sink.finished_at, duration);
  std::vector<pc::Nanos> distinct;
  for (const pc::Nanos t : sink.times) {
    // A tick makes several writes at one time, which count once here. Only neighbours are merged,
    // so a time that ran backwards would stay in the list and fail the comparison.
    if (distinct.empty() || distinct.back() != t) distinct.push_back(t);
  }
  // Speed 1 from row 0: a note on every tick 0-3.
  const std::vector<pc::Nanos> expected = {0, pc::TickTime(1), pc::TickTime(2), pc::TickTime(3)};
  EXPECT_EQ(distinct, expected);
  // The expected times above come from pc::TickTime itself and would move along with it; this
  // literal, about 54.9 ms or 18.2 ticks a second, pins the rate.
  EXPECT_EQ(pc::TickTime(1), 54'925'401);
}

}  // namespace
