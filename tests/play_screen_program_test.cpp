// The player as a program on the modelled PC: a playlist played in machine
// time, its keys taken from the BIOS queue, its screen in the text buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"
#include "play/screen_program.h"

namespace {

constexpr pc::Nanos kMs = pc::kNanosPerMs;
constexpr pc::Nanos kS = pc::kNanosPerSecond;

// Files of the given lengths; it notes what the program asks of it.
class FakePlaylist final : public play::Playlist {
 public:
  // The number of lengths is also the number of files, and length() indexes them by the file
  // opened last.
  explicit FakePlaylist(std::vector<pc::Nanos> lengths) : lengths_(std::move(lengths)) {}
  int size() const override { return static_cast<int>(lengths_.size()); }
  std::string name(int index) const override { return "file" + std::to_string(index + 1); }
  // The open is logged and the position reset even when it is about to fail; an empty string means
  // success.
  std::string Open(int index) override {
    open_ = index;
    position_ = 0;
    log.push_back("open " + name(index));
    return fail_open == index ? name(index) + ": cannot read: broken" : "";
  }
  pc::Nanos length() const override { return lengths_[static_cast<std::size_t>(open_)]; }
  // Within a file time may stand still or go on, but not back or past the length. The end is
  // logged only when a step lands exactly on the length, so the program has to cut its last step
  // to fit.
  std::string AdvanceTo(pc::Nanos position) override {
    EXPECT_GE(position, position_) << "time goes back";
    EXPECT_LE(position, length());
    position_ = position;
    if (position == length()) log.push_back("end " + name(open_));
    return {};
  }
  // Moves the position that AdvanceTo checks against, so playing on from an earlier place after a
  // seek back is not taken for time going back.
  std::string SeekTo(pc::Nanos position) override {
    // To the tenth: a key is read at the frame after it comes.
    const pc::Nanos tenths = position / (100 * kMs);
    // Tenths are cut, not rounded: a seek to 6.01 s gives 60 tenths and is logged as "seek 6.0 s".
    log.push_back("seek " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s");
    position_ = position;
    return {};
  }
  void Describe(play::ScreenView& view) override { view.file_name = name(open_); }

  std::vector<std::string> log;
  // An index to fail at; -1 matches no file.
  int fail_open = -1;

 private:
  std::vector<pc::Nanos> lengths_;
  int open_ = 0;
  pc::Nanos position_ = 0;
};

struct Played {
  int code = -1;
  pc::Nanos ended_at = 0;
  std::string row1;
};

// Runs the program on a fresh machine. The host stops a run at 60 s with code 124, so a player
// that fails to end shows up as a wrong code instead of hanging the test; the longest case here
// needs about 31 s.
Played Play(FakePlaylist& playlist, std::vector<pc::ScriptedKey> keys = {}) {
  pc::VirtualHost host(std::move(keys), 60 * kS, 124);
  pc::Machine machine(host);
  play::ScreenProgram program(playlist);
  Played run;
  run.code = program.Run(machine);
  run.ended_at = machine.Now();
  for (int col = 0; col < pc::kTextColumns; ++col) {
    // A cell is two bytes, the character first, so row 1 starts at cell 80, byte 160, and the
    // attributes are skipped.
    run.row1 += static_cast<char>(machine.Video().text[static_cast<std::size_t>(80 + col) * 2]);
  }
  EXPECT_TRUE(
      std::equal(program.page().begin(), program.page().end(), machine.Video().text.begin()))
      << "the text buffer holds the screen as drawn";
  return run;
}

// The last field is true for Ctrl-Break, as in the test of it below; these are plain keys.
pc::ScriptedKey At(pc::Nanos t, std::uint16_t code) {
  return {t, code, false};
}
std::uint16_t Char(char c) {
  return *pc::KeystrokeForChar(c);
}

TEST(ScreenProgram, APlaylistOfTwoFilesPlaysBothInOrderAndEnds) {
  FakePlaylist playlist({2 * kS, 3 * kS});
  const Played run = Play(playlist);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(playlist.log,
            (std::vector<std::string>{"open file1", "end file1", "open file2", "end file2"}));
  // Each plays its length in machine time, give or take a frame.
  EXPECT_GE(run.ended_at, 5 * kS);
  // The margin is 45 ms over both files together.
  EXPECT_LT(run.ended_at, 5 * kS + 3 * 15 * kMs);
  EXPECT_NE(run.row1.find("file2"), std::string::npos) << run.row1;
}

TEST(ScreenProgram, KeysPauseSeekChangeFileAndQuit) {
  struct Case {
    const char* name;
    std::vector<pc::ScriptedKey> keys;
    std::vector<std::string> log;
    pc::Nanos ends_after;  // machine time, to the frame
  };
  const std::uint16_t right = pc::KeystrokeForKey(pc::Key::kRight);
  const std::uint16_t left = pc::KeystrokeForKey(pc::Key::kLeft);
  // With two files of 10 s, the end times follow from the keys. Right at 1 s jumps to 6 s, leaving
  // 4 s: 1 + 4 + 10 = 15 s. Left at 3 s is clamped to 0, so the 3 s are played again: 3 + 10 + 10
  // = 23 s. With p at 11 s both files play in full after it: 31 s. A file left by n, p or a quit
  // logs no end.
  const Case cases[] = {
      {"a pause of 2 s makes the first file end 2 s later",
       {At(1 * kS, Char(' ')), At(3 * kS, Char(' '))},
       {"open file1", "end file1", "open file2", "end file2"},
       22 * kS},
      {"right skips 5 s of the first file",
       {At(1 * kS, right)},
       {"open file1", "seek 6.0 s", "end file1", "open file2", "end file2"},
       15 * kS},
      {"left at 3 s goes back to the start",
       {At(3 * kS, left)},
       {"open file1", "seek 0.0 s", "end file1", "open file2", "end file2"},
       23 * kS},
      {"n goes to the next file at once",
       {At(1 * kS, Char('n'))},
       {"open file1", "open file2", "end file2"},
       11 * kS},
      {"p on the second file goes back to the first",
       {At(11 * kS, Char('p'))},
       {"open file1", "end file1", "open file2", "open file1", "end file1", "open file2",
        "end file2"},
       31 * kS},
      {"q quits", {At(1 * kS, Char('q'))}, {"open file1"}, 1 * kS},
      {"Esc quits",
       {At(12 * kS, pc::KeystrokeForKey(pc::Key::kEscape))},
       {"open file1", "end file1", "open file2"},
       12 * kS},
  };
  for (const Case& c : cases) {
    FakePlaylist playlist({10 * kS, 10 * kS});
    const Played run = Play(playlist, c.keys);
    EXPECT_EQ(run.code, 0) << c.name;
    EXPECT_EQ(playlist.log, c.log) << c.name;
    // The lower bound catches a file cut short, the upper one time lost at a key or between files.
    EXPECT_GE(run.ended_at, c.ends_after) << c.name;
    EXPECT_LT(run.ended_at, c.ends_after + 3 * 15 * kMs) << c.name;
  }
}

TEST(ScreenProgram, CtrlBreakStopsThePlayerAsCtrlCStopsAProgram) {
  FakePlaylist playlist({10 * kS});
  const Played run = Play(playlist, {{2 * kS, 0, true}});
  EXPECT_EQ(run.code, play::kCtrlBreakExitCode);
  // The number itself is pinned as well, so changing the constant fails here: 130 is the shell's
  // 128 plus 2 for SIGINT.
  EXPECT_EQ(run.code, 130);
  EXPECT_LT(run.ended_at, 2 * kS + 3 * 15 * kMs);
}

TEST(ScreenProgram, AFileThatCannotBeReadEndsTheRunWithItsReason) {
  FakePlaylist playlist({1 * kS, 1 * kS});
  // Index 1 is the file named "file2", so the first one opens normally and the failure comes at
  // the change of files.
  playlist.fail_open = 1;
  pc::VirtualHost host;
  pc::Machine machine(host);
  play::ScreenProgram program(playlist);
  EXPECT_EQ(program.Run(machine), play::kPlaylistFailed);
  EXPECT_EQ(program.error(), "file2: cannot read: broken");
}

}  // namespace
