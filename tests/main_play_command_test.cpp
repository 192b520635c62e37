// The hitakey-play command: its arguments, its messages and the capture it makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dro/dro.h"
#include "host/main/play_command.h"
#include "hsc/player.h"
#include "hsc/timed_sink.h"
#include "tests/support/dro_capture.h"
#include "tests/support/hsc_module.h"

namespace {

using dro_test::CaptureV01;
using dro_test::CaptureV2;
using dro_test::CaptureWrite;
using hsc_test::ReadFile;

// One command line and what parsing it should give. In rows that expect an error, `seconds` and
// `live` are fillers: the loop compares them only when `error_part` is empty.
struct ParseCase {
  const char* name;
  std::vector<std::string_view> args;
  const char* error_part;  // "" when the arguments are good
  // Empty means that --seconds was not given, which differs from 0.0, an explicit time of nothing.
  std::optional<double> seconds;
  // True when neither --wav nor --dro is on the line. Rows such as --help and -V name no output
  // either, so they count as live too.
  bool live;
};

TEST(HscPlayCommand, ParsesInputSecondsAndOutputsAndRejectsTheRest) {
  // The bound of 43195 seconds follows from the 32-bit sizes in a WAV header. At 49,716 mono
  // 16-bit samples a second, 43195 s take 4,294,965,240 bytes, just under 2^32 (4,294,967,296);
  // one second more adds 99,432 bytes and passes it.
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
      {"two inputs", {"a.hsc", "b.hsc", "--dro", "o"}, "unexpected argument 'b.hsc'", {}, false},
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
  };
  for (const ParseCase& c : cases) {
    // A fresh command for each row, so that an option from one row cannot make a later one pass.
    hsc::PlayCommand command;
    const std::string error = hsc::ParsePlayCommand(c.args, command);
    // An empty string from the parser means success; otherwise it is the message for the user, of
    // which just the telling part is compared.
    if (*c.error_part == '\0') {
      EXPECT_EQ(error, "") << c.name;
      EXPECT_EQ(command.seconds, c.seconds) << c.name;
      EXPECT_EQ(command.live(), c.live) << c.name;
    } else {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
    }
  }
  // This one object is parsed into twice on purpose: the second line lacks --stereo, so the flag
  // set by the first must not survive.
  hsc::PlayCommand command;
  const std::vector<std::string_view> stereo = {"song.hsc", "--stereo", "--wav", "o.wav"};
  ASSERT_EQ(hsc::ParsePlayCommand(stereo, command), "");
  EXPECT_TRUE(command.stereo);
  ASSERT_EQ(hsc::ParsePlayCommand(std::vector<std::string_view>{"song.hsc"}, command), "");
  EXPECT_FALSE(command.stereo);
  // --stereo is a plain switch, so even a value that reads like consent is refused.
  EXPECT_NE(
      hsc::ParsePlayCommand(std::vector<std::string_view>{"song.hsc", "--stereo=yes"}, command)
          .find("'--stereo' doesn't allow an argument"),
      std::string::npos);
}

TEST(HscPlayFor, PutsRewindAtTimeZeroAndTicksAtTheTimerRate) {
  // A sink that keeps the time of each write and drops register and value, since this test is
  // about when writes come and not about what they hold.
  struct Recording final : hsc::TimedOplSink {
    void Write(pc::Nanos t, std::uint16_t, std::uint8_t) override { times.push_back(t); }
    std::string Finish(pc::Nanos end) override {
      finished_at = end;
      // An empty string reports no error, and PlayFor is expected to hand it back as its own
      // result.
      return {};
    }
    std::vector<pc::Nanos> times;
    // No play ends at a negative time, so a Finish that was never called shows up in the
    // comparison with `duration`.
    pc::Nanos finished_at = -1;
  };
  hsc_test::ModuleBuilder module;
  // Effect F0h on the rows sets speed 1, so each tick reaches a new row with a note and the sink
  // sees writes at each tick.
  for (std::size_t row = 0; row < 64; ++row) module.Cell(0, row, 0, hsc_test::Note(4, 0), 0xF0);
  std::vector<std::uint8_t> bytes = module.bytes();
  hsc::Player player;
  ASSERT_TRUE(player.Load(bytes));
  Recording sink;
  // One nanosecond past tick 3 puts that tick clearly inside the duration and leaves tick 4 well
  // outside, so exactly four ticks, 0 to 3, are due.
  const pc::Nanos duration = pc::TickTime(3) + 1;
  EXPECT_EQ(hsc::PlayFor(player, duration, sink), "");
  EXPECT_EQ(sink.finished_at, duration);
  std::vector<pc::Nanos> distinct;
  // The writes of one tick share a time, so each run of equal times shrinks to one entry. Just
  // neighbours are compared: a time that came back later would be listed again and fail the test.
  for (const pc::Nanos t : sink.times) {
    if (distinct.empty() || distinct.back() != t) distinct.push_back(t);
  }
  // Speed 1 from row 0: a note on every tick 0-3.
  const std::vector<pc::Nanos> expected = {0, pc::TickTime(1), pc::TickTime(2), pc::TickTime(3)};
  EXPECT_EQ(distinct, expected);
  // Pins the tick length itself, about 18.2 ticks a second. The expected times above come from
  // TickTime too, so they would not notice if it changed.
  EXPECT_EQ(pc::TickTime(1), 54'925'401);
}

TEST(HscModuleLength, PlaysOnceThroughToWhereTheOrderListStartsOver) {
  struct Case {
    const char* name;
    std::uint8_t effect;  // on every row of the one pattern
    // The longest answer allowed. At speed 2 the pattern lasts 128 ticks, about 7.03 s, so the row
    // with a limit of 2 s must get exactly those 2 s.
    pc::Nanos limit;
    pc::Nanos length;
  };
  // Speed 2 (the start): row 0 on tick 0, row 63 on tick 126, which lasts
  // to tick 128. Speed 1 (effect F0h): row 63 on tick 63, to tick 64.
  const Case cases[] = {
      {"speed 2", 0x00, hsc::kMaxModuleLength, pc::TickTime(128)},
      {"speed 1", 0xF0, hsc::kMaxModuleLength, pc::TickTime(64)},
      {"cut at the limit", 0x00, 2 * pc::kNanosPerSecond, 2 * pc::kNanosPerSecond},
  };
  for (const Case& c : cases) {
    hsc_test::ModuleBuilder module;
    // The effect stands on row 0 as well, where it has to take hold at once: 64 rows then last 64
    // ticks, with no tick of the starting speed 2 left over.
    for (std::size_t row = 0; row < 64; ++row) {
      module.Cell(0, row, 0, hsc_test::Note(4, 0), c.effect);
    }
    EXPECT_EQ(hsc::ModuleLength(module.bytes(), c.limit), c.length) << c.name;
  }
}

// Tests of reading an input file. They share one folder in the build tree that stays after a run,
// so each test writes under names no other test here uses, and a new test should do the same.
class HscPlayInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(HITAKEY_BINARY_DIR) / "hsc_play_input_test";
    std::filesystem::create_directories(dir_);
  }
  // Writes `bytes` to a file in the shared folder, replacing what an earlier run or case left
  // there, and returns its path. The stream is a temporary that closes at the end of its
  // statement, so the file is complete when the path is returned.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(HscPlayInput, TellsCapturesFromModulesByContent) {
  struct Case {
    const char* name;
    std::string path;
    hsc::PlayInput::Kind kind;
    // For captures alone. The module row holds 0 as a filler, because its length is checked as a
    // range below.
    pc::Nanos length;
  };
  const std::string data = HITAKEY_TEST_DATA;
  // The capture's name says nothing: the content decides.
  const std::string renamed = Write("capture.hsc", ReadFile(data + "/dro_smkerem_3s.bin"));
  const Case cases[] = {
      {"v2.0 capture", data + "/dro_smkerem_3s.bin", hsc::PlayInput::Kind::kCapture,
       3000 * pc::kNanosPerMs},
      {"capture named like a module", renamed, hsc::PlayInput::Kind::kCapture,
       3000 * pc::kNanosPerMs},
      {"module", hsc_test::TunePath(), hsc::PlayInput::Kind::kModule, 0},
  };
  for (const Case& c : cases) {
    hsc::PlayInput input;
    ASSERT_EQ(hsc::ReadPlayInput(c.path, input), "") << c.name;
    EXPECT_EQ(input.kind, c.kind) << c.name;
    // The tune's exact length is not fixed here. More than 10 s shows that it was really played
    // through, and less than the maximum shows that the search found its end and did not stop at
    // the limit.
    if (c.kind == hsc::PlayInput::Kind::kModule) {
      EXPECT_GT(input.length, 10 * pc::kNanosPerSecond) << c.name;
      EXPECT_LT(input.length, hsc::kMaxModuleLength) << c.name;
    } else {
      EXPECT_EQ(input.length, c.length) << c.name;
    }
  }
  // The older layout of the format is recognised too, and yields a length.
  hsc::PlayInput v01;
  ASSERT_EQ(hsc::ReadPlayInput(data + "/dro_v01_commands.bin", v01), "");
  EXPECT_EQ(v01.kind, hsc::PlayInput::Kind::kCapture);
  EXPECT_EQ(v01.capture.version_major, 0);
  EXPECT_GT(v01.length, 0);
}

TEST_F(HscPlayInput, RefusesWhatItCannotPlayInOneLineNamingTheFile) {
  std::vector<std::uint8_t> bad_codes =
      ReadFile(std::string(HITAKEY_TEST_DATA) + "/dro_smkerem_3s.bin");
  bad_codes[21] = 1;  // not interleaved
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // False leaves the path without a file, so that opening it is what fails.
    bool create;
    const char* message_part;
  };
  // The ten-byte row begins with the capture signature, so it must be refused as a broken capture
  // and not as a module. Files without the signature get the module's reasons, from empty to
  // longer than a module may be.
  const Case cases[] = {
      {"missing", {}, false, "cannot open: No such file or directory"},
      {"empty", {}, true, "not an HSC module: file is empty"},
      {"short", std::vector<std::uint8_t>(1200, 0), true,
       "not an HSC module: file is 1200 bytes, shorter than one pattern"},
      {"too big", std::vector<std::uint8_t>(70000, 0), true, "not an HSC module: longer than"},
      {"order list without a pattern", hsc_test::ModuleBuilder{}.Order({0xFF}).bytes(), true,
       "not an HSC module: order list names no pattern the file holds"},
      {"capture header cut off",
       {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0},
       true,
       "not a valid DOSBox Raw OPL capture: file is 10 bytes, too short"},
      {"capture of another format", bad_codes, true,
       "not a valid DOSBox Raw OPL capture: format 1 is not interleaved"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir_ / (std::string("bad_") + c.name)).string();
    // The folder outlives a run, so a leftover file could otherwise stand where the "missing" row
    // needs none.
    std::filesystem::remove(path);
    if (c.create) Write(std::string("bad_") + c.name, c.bytes);
    hsc::PlayInput input;
    const std::string reason = hsc::ReadPlayInput(path, input);
    // Searching backwards from position 0 can match only at the start, so this asks that the
    // reason begins with the path.
    EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << c.name << ": " << reason;
    EXPECT_NE(reason.find(c.message_part), std::string::npos) << c.name << ": " << reason;
    // The reason carries no line end of its own.
    EXPECT_EQ(reason.find('\n'), std::string::npos) << c.name;
  }
  hsc::PlayInput input;
  EXPECT_NE(hsc::ReadPlayInput(dir_.string(), input).find("is a directory"), std::string::npos);
}

// Every capture plays, whatever banks and mode it uses; its content picks
// the board (the rule's own table is in the capture format's tests).
TEST_F(HscPlayInput, TakesEveryCaptureAndPicksItsBoardByContent) {
  // Writes to the first bank only, as bank, register and value. By itself this never shows that a
  // second bank or chip is used.
  const std::vector<CaptureWrite> note = {{0, 0x20, 0x01}, {0, 0xA0, 0x41}, {0, 0xB0, 0x32}};
  // Puts the extra writes ahead of the note, so a mode or side setting is in place before the
  // key-on at B0h.
  const auto with = [&](std::vector<CaptureWrite> extra) {
    std::vector<CaptureWrite> writes = extra;
    writes.insert(writes.end(), note.begin(), note.end());
    return writes;
  };
  // The second bank's mode bit, then C0h values that send the first chip to one side (10h set) and
  // the second to the other (20h set). The row with a dual header but just the plain note lacks
  // these and is expected on the OPL3 board.
  const std::vector<CaptureWrite> dual = with({{1, 0x05, 0x01}, {0, 0xC0, 0x51}, {1, 0xC0, 0xA1}});
  // Hardware bytes: v2.0 1 = dual OPL2, 2 = OPL3; v0.1 1 = OPL3, 2 = dual OPL2.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    // What the file's header claims. It is reported unchanged even where the content picks another
    // board, as for an OPL2 header with writes to the second bank.
    dro::Hardware header;
    opl::BoardType board;
  };
  const Case cases[] = {
      {"OPL2", CaptureV2(0, note), dro::Hardware::kOpl2, opl::BoardType::kOpl2},
      {"v0.1 OPL2", CaptureV01(0, note), dro::Hardware::kOpl2, opl::BoardType::kOpl2},
      {"OPL3, first bank only", CaptureV2(2, note), dro::Hardware::kOpl3, opl::BoardType::kOpl3},
      {"v0.1 OPL3, first bank only", CaptureV01(1, note), dro::Hardware::kOpl3,
       opl::BoardType::kOpl3},
      {"OPL3 in its OPL3 mode", CaptureV2(2, with({{1, 0x05, 0x01}, {1, 0xB0, 0x20}})),
       dro::Hardware::kOpl3, opl::BoardType::kOpl3},
      {"OPL2 header, second bank", CaptureV2(0, with({{1, 0xB0, 0x20}})), dro::Hardware::kOpl2,
       opl::BoardType::kOpl3},
      {"dual OPL2", CaptureV2(1, dual), dro::Hardware::kDualOpl2, opl::BoardType::kDualOpl2},
      {"v0.1 dual OPL2", CaptureV01(2, dual), dro::Hardware::kDualOpl2, opl::BoardType::kDualOpl2},
      {"dual header, first chip only", CaptureV2(1, note), dro::Hardware::kDualOpl2,
       opl::BoardType::kOpl3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One file name serves the whole table; Write replaces the content for each row.
    const std::string path = Write("board_case.dro", c.file);
    hsc::PlayInput input;
    ASSERT_EQ(hsc::ReadPlayInput(path, input), "");
    EXPECT_EQ(input.kind, hsc::PlayInput::Kind::kCapture);
    EXPECT_EQ(input.capture.hardware, c.header);
    EXPECT_EQ(hsc::ChipFor(input), c.board);
    // Two routes to the same answer have to agree: the hardware stored with the input, and the one
    // worked out from the chosen board.
    EXPECT_EQ(hsc::CaptureHardware(c.board), input.plays_on);
  }
  // A module has no header that names a chip; it is expected on the plain OPL2 board.
  hsc::PlayInput module;
  ASSERT_EQ(hsc::ReadPlayInput(hsc_test::TunePath(), module), "");
  EXPECT_EQ(hsc::ChipFor(module), opl::BoardType::kOpl2);
}

TEST(HscPlayCommand, StatusTextShowsThePlaceTheTimeInTenthsAndTheChip) {
  // Two patterns played as 1, 0: after the first rows of position 0 the
  // place is pattern 1.
  hsc_test::ModuleBuilder builder(2);
  // With the order 1, 0 the position and the pattern differ, so a status line that mixed them up
  // would fail.
  builder.Order({1, 0});
  const std::vector<std::uint8_t> bytes = builder.bytes();
  hsc::Player player;
  ASSERT_TRUE(player.Load(bytes));
  hsc_test::RecordingOpl opl;
  // At the starting speed of 2, rows 0 to 3 fall on ticks 0, 2, 4 and 6. After these seven ticks
  // the player stands at row 4, the row the text must show.
  for (int tick = 0; tick < 7; ++tick) player.Tick(opl);
  struct Case {
    const char* name;
    // Null for a capture, which has no position, pattern or row; the text then goes from the name
    // straight to the times.
    const hsc::Player* player;
    pc::Nanos t;
    pc::Nanos length;
    const char* chip;
    const char* text;
  };
  constexpr pc::Nanos kMs = pc::kNanosPerMs;
  // Tenths are cut, not rounded: 59,999 ms shows as 0:59.9 and 3,600,050 ms as 60:00.0. Minutes
  // run on past the hour, so 43,195 s show as 719:55.0. An empty chip name leaves no trailing
  // blanks.
  const Case cases[] = {
      {"song.hsc", &player, 0, 65'300 * kMs, "OPL2",
       "song.hsc: position 0  pattern 1  row 4  0:00.0 / 1:05.3  OPL2"},
      {"a capture", nullptr, 59'999 * kMs, 600'000 * kMs, "OPL3, 4-op pairs 0 and 3 on",
       "a capture:  0:59.9 / 10:00.0  OPL3, 4-op pairs 0 and 3 on"},
      {"hitakey-play", nullptr, 3'600'050 * kMs, 43'195'000 * kMs, "dual OPL2",
       "hitakey-play:  60:00.0 / 719:55.0  dual OPL2"},
      {"no chip", nullptr, 0, 0, "", "no chip:  0:00.0 / 0:00.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hsc::PlayStatusText(c.name, c.player, c.t, c.length, c.chip), c.text) << c.name;
  }
}

}  // namespace
