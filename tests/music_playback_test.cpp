// The song inside the program's file, its temporary file, and the music's
// timing in the show.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>

#include "console/console.h"
#include "hsc/player.h"
#include "music/playback.h"
#include "music/song.h"
#include "tests/support/recorder.h"

namespace {

using test::Event;
using test::KeyAt;
namespace fs = std::filesystem;

// Counts events whose whole text matches, operation and name together, so the name must be spelled
// as the program gave it: the full path for the program file, the bare name for the song.
std::size_t CountDos(const test::MachineRun& run, const std::string& op_and_name) {
  std::size_t n = 0;
  for (const Event& e : run.recorder.Of(Event::Kind::kDos)) n += e.text == op_and_name;
  return n;
}

// Makes a file or directory unchangeable even for root (the immutable flag),
// as a read-only disk or directory would be; false where the file system
// cannot.
bool MakeImmutable(const fs::path& path, bool immutable) {
  // Reading is enough for the flag calls, and it also lets a directory be opened, which opening
  // for writing would not.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Changes the one bit and keeps the file's other flags, which is why they are read first. The
    // flag must be cleared again before the file can be changed or deleted.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Whether `path` now refuses writing (by permissions or the flag).
bool LockAgainstWriting(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Without root the missing write permission is enough. Root passes over permission bits, so for
  // it the result depends on whether the immutable flag could be set.
  if (::geteuid() != 0) return true;
  return MakeImmutable(path, true);
}

TEST(ExtractSong, TheSongFileHoldsTheLast14259BytesDuringTheShowAndIsGoneAfter) {
  test::MachineRun run({KeyAt(2000), KeyAt(5000)});
  const std::vector<std::uint8_t> image = test::ReadFile(run.directory.program);
  // The expected song is the tail of the program file, read before the run starts.
  const std::vector<std::uint8_t> song(image.end() - SongSize, image.end());
  // A longer file of the same name is replaced.
  test::WriteFile(run.directory.path / "TALVOR.CHT", std::vector<std::uint8_t>(40000, 0x1A));
  struct Spy : pc::Observer {
    fs::path file;
    std::vector<std::uint8_t> during;
    void OnConsoleWrite(pc::Nanos, int, int, std::uint8_t, std::string_view) override {
      // Reads the file during console output and keeps the first reading that is not empty, since
      // the file is gone by the time Start returns.
      if (during.empty()) during = test::ReadFile(file);
    }
  } spy;
  spy.file = run.directory.path / "TALVOR.CHT";
  run.machine.AddObserver(&spy);
  ASSERT_EQ(run.Start(), 0);
  EXPECT_EQ(spy.during, song);
  EXPECT_EQ(std::count(song.begin(), song.end(), 0x0D) +
                std::count(song.begin(), song.end(), 0x0A) +
                std::count(song.begin(), song.end(), 0x1A),
            std::count(spy.during.begin(), spy.during.end(), 0x0D) +
                std::count(spy.during.begin(), spy.during.end(), 0x0A) +
                std::count(spy.during.begin(), spy.during.end(), 0x1A));
  EXPECT_FALSE(fs::exists(spy.file));
  // 14,259 one-byte reads of the program file, 112 writes of the song file.
  EXPECT_EQ(CountDos(run, "read C:\\HITAKEY.EXE"), SongSize);
  // The count fits blocks of 128 bytes: 111 full ones make 14,208, and a last one carries the
  // remaining 51.
  EXPECT_EQ(CountDos(run, "write TALVOR.CHT"), 112u);
  EXPECT_EQ(CountDos(run, "open C:\\HITAKEY.EXE"), 1u);
  EXPECT_EQ(CountDos(run, "delete TALVOR.CHT"), 1u);
}

TEST(ExtractSong, ASymbolicLinkUnderTheSongNameIsRefusedNotFollowed) {
  test::MachineRun run({KeyAt(2000), KeyAt(5000)});
  const fs::path target = run.directory.path / "victim";
  test::WriteFile(target, {'k', 'e', 'e', 'p'});
  fs::create_symlink(target, run.directory.path / "TALVOR.CHT");
  // Code 5 is the DOS error for access denied. The two checks after it show that neither the
  // link's target nor the link itself was touched.
  EXPECT_EQ(run.Start(), 5);
  EXPECT_EQ(test::ReadFile(target), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(fs::is_symlink(run.directory.path / "TALVOR.CHT"));
}

struct Failure {
  const char* name;
  int exit_code;
  bool song_file_left;
};

TEST(ExtractSong, FailuresEndTheProgramWithTheirCode) {
  {
    SCOPED_TRACE("current directory not writable");
    test::MachineRun run({KeyAt(2000)});
    // Skipping leaves the whole test, so the blocks below do not run either where locking is
    // impossible.
    if (!LockAgainstWriting(run.directory.path)) GTEST_SKIP() << "cannot lock a directory here";
    EXPECT_EQ(run.Start(), 5);
    // Lifts the flag so that the folder can be removed again. The result is ignored, because
    // without root the flag was never set.
    MakeImmutable(run.directory.path, false);
    EXPECT_FALSE(fs::exists(run.directory.path / "TALVOR.CHT"));
    EXPECT_EQ(run.recorder.Of(Event::Kind::kStdout).at(0).text.substr(0, 17), "Runtime error 005");
    // 25 writes are one fade, the blackout at the start; a page's fade-in would add 25 more.
    EXPECT_EQ(run.recorder.Of(Event::Kind::kDac).size(), 25u) << "the screen stays dark";
  }
  {
    SCOPED_TRACE("a read-only song file left behind");
    test::MachineRun run({KeyAt(2000)});
    const fs::path song = run.directory.path / "TALVOR.CHT";
    test::WriteFile(song, {1, 2, 3});
    if (!LockAgainstWriting(song)) GTEST_SKIP() << "cannot lock a file here";
    EXPECT_EQ(run.Start(), 5);
    MakeImmutable(song, false);
    EXPECT_EQ(test::ReadFile(song), (std::vector<std::uint8_t>{1, 2, 3}));
  }
  {
    SCOPED_TRACE("a program file shorter than the song");
    test::MachineRun run({KeyAt(2000)});
    // One byte short of the song. The run ends with 100, the Pascal run-time code for a disk read
    // error, and the empty file shows that no part of the song was written.
    test::WriteFile(run.directory.program, std::vector<std::uint8_t>(SongSize - 1, 7));
    EXPECT_EQ(run.Start(), 100);
    EXPECT_EQ(fs::file_size(run.directory.path / "TALVOR.CHT"), 0u) << "created, left empty";
  }
  {
    SCOPED_TRACE("no program file");
    test::MachineRun run({KeyAt(2000)});
    fs::remove(run.directory.program);
    EXPECT_EQ(run.Start(), 2);
    // The song file is there although the program file could not be opened, so it must be created
    // first.
    EXPECT_TRUE(fs::exists(run.directory.path / "TALVOR.CHT"));
  }
}

TEST(ExtractSong, ADiskThatFillsUpEndsWith101AndKeepsTheBlocksWritten) {
  // The file size limit stands for a full disk: writes past it come up short.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return short or
  // fail, which is what the program has to notice.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Built before the limit is set, since the limit holds for the whole process and would also cut
  // short files written in preparing the run.
  test::MachineRun run({KeyAt(2000)});
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again,
  // which is done before any expectation is checked.
  small.rlim_cur = 5000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = run.Start();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(code, 101);
  // In blocks of 128 bytes, 39 fit whole and make 4,992; the next gets only 8 of its bytes in.
  EXPECT_EQ(fs::file_size(run.directory.path / "TALVOR.CHT"), 5000u);
}

TEST(DeleteSongFile, AMissingSongFileAtTheEndIsQuiet) {
  test::MachineRun run({KeyAt(2000), KeyAt(5000)});
  struct Remover : pc::Observer {
    fs::path file;
    // Called for both keys. The second call finds nothing to remove, which is no error.
    void OnKey(pc::Nanos, std::uint16_t, bool) override { fs::remove(file); }
  } remover;
  remover.file = run.directory.path / "TALVOR.CHT";
  run.machine.AddObserver(&remover);
  EXPECT_EQ(run.Start(), 0);
  EXPECT_EQ(run.CharAt(1, 1), 'C') << "the farewell is written";
  // A delete that finds no file leaves no event in the record.
  EXPECT_EQ(CountDos(run, "delete TALVOR.CHT"), 0u);
}

TEST(LoadSong, TheHeapMustHoldTheSongAndAnExactFitPasses) {
  struct Case {
    std::uint32_t heap_bytes;
    int exit_code;
  };
  // The limit from both sides: a heap of exactly the song's size is enough, one byte less is not,
  // and neither is none at all.
  const Case cases[] = {{SongSize, 0}, {SongSize - 1, 100}, {0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heap_bytes);
    pc::PowerOnState power_on;
    power_on.heap_bytes = c.heap_bytes;
    test::MachineRun run({KeyAt(2000), KeyAt(5000)}, power_on);
    EXPECT_EQ(run.Start(), c.exit_code);
    if (c.exit_code == 100) {
      const auto writes = run.recorder.Of(Event::Kind::kConsole);
      ASSERT_FALSE(writes.empty());
      EXPECT_EQ(writes.back().text, "Not Enought Memory To Load Song... \r\n");
      // This ending prints its own message through the console, unlike the failures above, whose
      // report goes to standard output.
      EXPECT_TRUE(run.recorder.Of(Event::Kind::kStdout).empty()) << "no run-time error report";
      EXPECT_TRUE(fs::exists(run.directory.path / "TALVOR.CHT")) << "the song file stays";
      EXPECT_FALSE(run.machine.HookOutlivedProgram());
    }
  }
}

// Machine-time windows in which the show calls ServiceMusic.
TEST(Music, AdvancesOnlyDuringThePageWaitsAndHoldsDuringTheFades) {
  test::MachineRun run({KeyAt(3000), KeyAt(7000)});
  ASSERT_EQ(run.Start(), 0);
  const auto writes = run.recorder.Of(Event::Kind::kOpl);
  ASSERT_FALSE(writes.empty());
  const auto ms = [](pc::Nanos t) { return static_cast<double>(t) / 1e6; };
  // The phases, from the fades: blackout, page 1 in, out, page 2 in, out,
  // closing screen in; 25 writes each, each followed by 15 ms.
  const auto dac = run.recorder.Of(Event::Kind::kDac);
  // Six fades of 25 writes. Fatal, because the indices below go up to 149; fade n, counted from 0,
  // has the writes 25n to 25n + 24.
  ASSERT_EQ(dac.size(), 150u);
  // Write 24 is the last of the blackout, and its 15 ms delay still belongs to the fade. The other
  // phases that follow a fade are found in the same way.
  const double music_start = ms(dac[24].t) + 15;
  const double page1_start = ms(dac[49].t) + 15;
  const double page1_end = ms(dac[50].t);
  const double step9 = ms(dac[74].t) + 15;
  const double page2_start = ms(dac[99].t) + 15;
  const double page2_end = ms(dac[100].t);
  const double music_end = ms(dac[149].t) + 15;
  // A burst of register writes (the start: some 230) takes a few ms.
  constexpr double kBurstMs = 10;
  // The end is excluded, so a write at the very moment a fade begins counts as outside the page's
  // wait.
  const auto within = [](double t, double from, double to) { return t >= from && t < to; };
  int rewind = 0, waits = 0, page2_setup = 0, stop = 0;
  for (const Event& e : writes) {
    const double t = ms(e.t);
    if (within(t, music_start, music_start + kBurstMs)) {
      ++rewind;  // the player's start, after the blackout
    } else if (within(t, page1_start, page1_end)) {
      ++waits;
    } else if (within(t, step9, step9 + kBurstMs)) {
      ++page2_setup;  // the one call while page 2 is set up
    } else if (within(t, page2_start, page2_end)) {
      ++waits;
    } else if (within(t, music_end, music_end + kBurstMs)) {
      ++stop;  // the music's end, after the closing screen's fade-in
    } else {
      // This is what proves the silence: a write during a fade, or later than a burst allows,
      // falls into none of the windows.
      ADD_FAILURE() << "OPL write at " << t << " ms outside every window";
    }
  }
  // No two writes closer than the chip can take them.
  for (std::size_t i = 1; i < writes.size(); ++i) {
    ASSERT_GE(writes[i].t - writes[i - 1].t, pc::kAdlibRegisterWriteNs) << i;
  }
  EXPECT_GT(rewind, 0);
  EXPECT_GT(waits, 0);
  EXPECT_GT(stop, 0);
  // The last writes key every voice off.
  std::array<int, 9> key_block{};
  // Later writes replace earlier ones, so each channel ends with its last value. Bit 0x20 of
  // registers 0xB0 to 0xB8 is the OPL2's key-on bit.
  for (const Event& e : writes) {
    if (e.a >= 0xB0 && e.a <= 0xB8) key_block[static_cast<std::size_t>(e.a - 0xB0)] = e.b;
  }
  for (int c = 0; c < 9; ++c)
    EXPECT_EQ(key_block[static_cast<std::size_t>(c)] & 0x20, 0) << "channel " << c;
}

// Runs on the machine in place of the show, so its expectations are checked from inside the
// program. The song must be loaded before the music starts, and the final EndProgram(0) gives
// Start its result.
void PolledTicksProgram() {
  LoadConsoleData();
  LoadPlaybackData();
  LoadSongData();
  StartConsole();
  StartMusic();
  // Ticks that come between two calls collapse into one.
  ServiceMusic();  // none due yet: nothing plays
  EXPECT_EQ(SongPlayer().row(), 0u);
  // The PC timer ticks about 18.2 times a second, some 55 ms apart, so 500 ms hold nine.
  WaitMs(500);  // about nine timer ticks
  ServiceMusic();
  const std::size_t row_after_one = SongPlayer().row();
  const std::uint32_t ticks_seen = pc::ThePC().TickCount();
  EXPECT_GE(ticks_seen, 9u);
  ServiceMusic();  // none due again
  // If the missed ticks were queued, this second call could play another of them; the row must
  // stay where the single call left it.
  EXPECT_EQ(SongPlayer().row(), row_after_one);
  StopMusic();
  StopMusic();  // already stopped: nothing
  WaitMs(200);
  ServiceMusic();
  // The 200 ms bring some three more ticks, but after StopMusic they no longer move the song.
  EXPECT_EQ(SongPlayer().row(), row_after_one);
  FreeSong();
  DeleteSongFile();
  EndProgram(0);
}

TEST(ServiceMusic, PlaysAtMostOneDueTickPerCall) {
  test::MachineRun run({});
  ASSERT_EQ(run.Start(&PolledTicksProgram), 0);
  EXPECT_FALSE(run.machine.HookOutlivedProgram());
}

TEST(Music, ABreakWhileTheMusicPlaysPutsTheHookBackAndSilencesTheVoices) {
  // The break at 1,000 ms comes during page 1, after the music has started and with no key typed,
  // so the normal end of the show is never reached.
  test::MachineRun run({test::BreakAt(1000)});
  ASSERT_EQ(run.Start(), 255);
  EXPECT_FALSE(run.machine.HookOutlivedProgram());
  const auto& registers = run.machine.Adlib().Registers();
  for (int c = 0; c < 9; ++c)
    EXPECT_EQ(registers[static_cast<std::size_t>(0xB0 + c)] & 0x20, 0) << c;
  // The low five bits of 0xBD key the rhythm drums, which the key-on bits of the nine channels do
  // not cover.
  EXPECT_EQ(registers[0xBD] & 0x1F, 0);
  EXPECT_TRUE(fs::exists(run.directory.path / "TALVOR.CHT")) << "an early end leaves the file";
}

}  // namespace
