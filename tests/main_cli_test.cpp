// The hitakey command, run as the real process: its command line, its
// captures (whole or untouched), its private DOS folder and the DOS faults
// the program reports, each as a table of cases.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "host/main/options.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

using process_test::Contents;
using process_test::Put;
using process_test::Slurp;

using Hitakey = process_test::HitakeyProcess;
using process_test::Program;
using process_test::Result;

// Space ends page 1 and enter comes at 7000 ms, well after the keyboard flush at 3758 ms that
// would drop it. Moving the enter before that flush makes runs end with 124 instead of 0.
constexpr const char* kShow = "--headless --keys 3000:space,7000:enter";
constexpr const char* kTryHelp = "Try 'hitakey --help' for more information.\n";

TEST_F(Hitakey, CommandLineErrorsGetOneLineThePointerToHelpAndExit2) {
  struct Case {
    const char* args;
    const char* message;  // the first line, without "hitakey: "
  };
  // The cases cover the option parser first (unknown, ambiguous and missing arguments, stray
  // words, "--" ending the options), then options that conflict, then bad values. Limits are tried
  // one step outside: heap 655361 against 655360, quality 52 against 51.
  const Case cases[] = {
      {"--frobnicate", "unrecognized option '--frobnicate'"},
      {"-x", "invalid option -- 'x'"},
      {"--help=yes", "option '--help' doesn't allow an argument"},
      {"--headless --vid x.mkv", "option '--vid' is ambiguous"},
      {"--headless --trace", "option '--trace' requires an argument"},
      {"--headless --trace=", "--trace: empty file name"},
      {"--headless stray", "unexpected argument 'stray'"},
      {"--headless -- --window", "unexpected argument '--window'"},
      {"--headless --window", "--headless and --window exclude each other"},
      {"--keys 3000:space", "--keys needs --headless (scripted keys type into the virtual clock)"},
      {"--headless --keys 3000", "--keys: no ':' in '3000' (expected MS:KEY, e.g. 3000:space)"},
      {"--headless --keys 3000:space,x:enter",
       "--keys: bad time in 'x:enter' (expected MS:KEY, e.g. 3000:space)"},
      {"--headless --keys=10:warp",
       "--keys: unknown key 'warp' in '10:warp' (expected MS:KEY, e.g. 3000:space)"},
      {"--heap lots --headless", "--heap: 'lots' is not a number of bytes from 0 to 655360"},
      {"--heap=655361 --headless", "--heap: '655361' is not a number of bytes from 0 to 655360"},
      {"--headless --color=sepia", "--color: 'sepia' is not one of auto, 24bit, 256, 16, none"},
      {"--headless --video show.avi", "--video: 'show.avi' must end in .mkv (lossless) or .mp4"},
      {"--headless --video-crf 52", "--video-crf: '52' is not a quality from 0 to 51"},
      {"--headless --video-fps=0",
       "--video-fps: '0' is not a frame rate (e.g. 60, 29.97, 30000/1001, vga)"},
      {"--headless --video-size 720",
       "--video-size: '720' is not an even WxH from 16x16 to 8192x8192"},
      {"--headless --dos-dir=", "--dos-dir: empty folder name"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args;
    // The whole of standard error is compared, so a second complaint or a missing pointer to the
    // help fails as well as a wrong message.
    EXPECT_EQ(r.err, std::string("hitakey: ") + c.message + "\n" + kTryHelp) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // The captures' relative names land in dir_, and tmp_ is where the program makes its private
  // folder. Both staying empty shows that the refusal came before either was touched.
  EXPECT_TRUE(fs::is_empty(dir_)) << "nothing ran";
  EXPECT_TRUE(fs::is_empty(tmp_)) << "nothing ran";
}

TEST_F(Hitakey, RefusalsBeforeTheShowTouchNoFile) {
  Put(dir_ / "t.jsonl", "old trace");
  Put(dir_ / "s.bin", "old screen");
  fs::create_directories(dir_ / "folder");
  struct Case {
    const char* args;
    const char* message;
  };
  // Most cases put a good --trace ahead of the bad option, so opening captures one at a time would
  // already have emptied t.jsonl. "./t.jsonl" checks that two spellings of one file count as the
  // same file.
  const Case cases[] = {
      {"--headless --trace t.jsonl --screen /no/such/dir/s.bin",
       "hitakey: --screen: cannot create '/no/such/dir/s.bin': No such file or directory\n"},
      {"--headless --trace t.jsonl --screen s.bin --dro ./t.jsonl",
       "hitakey: --trace and --dro both name './t.jsonl'\n"},
      {"--headless --wav - --trace t.jsonl --dro -",
       "hitakey: --dro and --wav both name standard output\n"},
      {"--headless --trace t.jsonl --png folder", "hitakey: --png: 'folder' is a folder\n"},
      {"--headless --trace t.jsonl --dos-dir /no/such/dir",
       "hitakey: --dos-dir: '/no/such/dir': No such file or directory\n"},
      {"--headless --trace t.jsonl --dos-dir s.bin",
       "hitakey: --dos-dir: 's.bin' is not a folder\n"},
      {"--trace t.jsonl", "hitakey: a terminal is needed to show the show (or use --headless)\n"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    EXPECT_EQ(Slurp(dir_ / "t.jsonl"), "old trace") << c.args;
    EXPECT_EQ(Slurp(dir_ / "s.bin"), "old screen") << c.args;
    // The three entries are t.jsonl, s.bin and folder, all made above.
    EXPECT_EQ(Contents(dir_).size(), 3u) << c.args << ": no file made";
  }
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(Hitakey, HelpAndVersionAgreeWithTheManualPage) {
  // "--hel" is the shortest abbreviation that works: "--he" would also fit --headless and --heap.
  for (const char* args : {"--help", "-h", "--hel"}) {
    const Result help = Run(args);
    EXPECT_EQ(help.exit_code, 0) << args;
    EXPECT_EQ(help.out, host::Usage()) << args;
  }
  for (const char* args : {"--version", "-V"}) {
    const Result version = Run(args);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string(host::kVersion) + "\n");
  }
  // Every option the help names is in the manual page, and the other way round.
  const std::string page = Slurp(fs::path(HITAKEY_SOURCE_DIR) / "doc/hitakey.1");
  ASSERT_FALSE(page.empty());
  // The manual page is roff source, where a hyphen in an option is written as \-, so the names are
  // searched for in that form. A new option has to be added to this list to be looked for.
  for (const char* option :
       {"headless", "window", "keys", "color", "trace", "screen", "png", "dro", "wav", "video",
        "video\\-crf", "video\\-fps", "video\\-size", "dos\\-dir", "heap", "help", "version"}) {
    EXPECT_NE(page.find(std::string("\\-\\-") + option), std::string::npos) << option;
  }
  for (const char* code : {"124", "255", "101", "100"}) {
    EXPECT_NE(page.find(code), std::string::npos) << code;
    EXPECT_NE(host::Usage().find(code), std::string::npos) << code;
  }
}

TEST_F(Hitakey, HeadlessShowWritesItsCapturesAndLeavesItsFolderAsItWas) {
  // This is the very name the program gives its song file, so a show that used the working folder
  // instead of its private one would overwrite or delete it.
  Put(dir_ / "TALVOR.CHT", "the user's own file");
  const Result r =
      Run(std::string(kShow) + " --trace t.jsonl --screen s.bin --dro show.dro --wav=show.wav");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const std::string trace = Slurp(dir_ / "t.jsonl");
  for (const char* event : {"dac_write", "cursor_shape", "console_write", "wait", "kbd_flush",
                            "key", "opl", "dos", "exit"}) {
    EXPECT_NE(trace.find(std::string("\"ev\":\"") + event + "\""), std::string::npos) << event;
  }
  // 14624 is 3920h, the BIOS key word for space: scan code 39h in the high byte and ASCII 20h in
  // the low byte. The trace writes it in decimal.
  EXPECT_NE(trace.find("{\"t\":3000,\"ev\":\"key\",\"code\":14624}"), std::string::npos);
  EXPECT_NE(trace.find("\"ev\":\"dos\",\"op\":\"create\",\"name\":\"TALVOR.CHT\",\"result\":0"),
            std::string::npos);
  EXPECT_NE(trace.find("\"ev\":\"exit\",\"code\":0}"), std::string::npos);
  EXPECT_NE(trace.find("\"text\":\"Code by Davrin 1997\\u000d\\u000a\""), std::string::npos);
  const std::string screen = Slurp(dir_ / "s.bin");
  // A text screen is 80 * 25 cells of two bytes, a character and its attribute.
  ASSERT_EQ(screen.size(), 4000u);
  // The literal is split before "d" and "e" because both are hex digits: a hex escape takes every
  // hex digit after it, so "\x07d" would become one character. The four cells spell "Code" in
  // attribute 07h.
  EXPECT_EQ(screen.substr(0, 8), std::string("C\x07o\x07"
                                             "d\x07"
                                             "e\x07",
                                             8));
  EXPECT_EQ(Slurp(dir_ / "show.dro").substr(0, 8), "DBRAWOPL");
  EXPECT_EQ(Slurp(dir_ / "TALVOR.CHT"), "the user's own file")
      << "the show kept its song elsewhere";
  // The five entries are t.jsonl, s.bin, show.dro, show.wav and the user's TALVOR.CHT.
  EXPECT_EQ(Contents(dir_).size(), 5u) << "the captures and the user's file, no temporary file";
  EXPECT_TRUE(fs::is_empty(tmp_)) << "the private folder is gone";
}

TEST_F(Hitakey, EveryEndRemovesThePrivateFolder) {
  struct Case {
    const char* args;
    int exit_code;
  };
  // The four ends are a normal one, ctrl-break (255), a heap one byte smaller than the 14259-byte
  // song (100), and scripted keys that run out while the program waits (124).
  const Case cases[] = {
      {"--headless --keys 3000:space,7000:enter", 0},
      {"--headless --keys 1000:ctrl-break", 255},
      {"--headless --heap 14258 --keys 3000:space,7000:enter", 100},
      {"--headless --keys 3000:space", 124},
  };
  for (const Case& c : cases) {
    const Result r = Run(std::string(c.args) + " --screen s.bin");
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << ": " << r.err;
    EXPECT_EQ(fs::file_size(dir_ / "s.bin"), 4000u) << c.args << ": written however it ends";
    EXPECT_TRUE(fs::is_empty(tmp_)) << c.args;
    EXPECT_EQ(Contents(dir_).size(), 1u) << c.args;
  }
  // One byte more than the failing case above is enough, which pins the memory limit to the exact
  // size of the song.
  EXPECT_EQ(Run("--headless --heap 14259 --keys 3000:space,7000:enter").exit_code, 0);
}

TEST_F(Hitakey, ASignalDuringTheShowLeavesEveryFileAsItWas) {
  // The show blocks writing its sound into a pipe that nobody reads.
  Put(dir_ / "t.jsonl", "old trace");
  Put(dir_ / "show.mkv", "old video");
  // The FIFO stands in for the --wav file. A pipe holds a limited amount, so the show stops in a
  // write once it is full and can be signalled at a known stage.
  ASSERT_EQ(::mkfifo((dir_ / "sound").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::vector<const char*> captures;
  };
  const Case cases[] = {
      {"a trace", {"--trace", "t.jsonl"}},
      {"a trace and a video", {"--trace", "t.jsonl", "--video", "show.mkv"}},
  };
  for (const Case& c : cases) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      // The argument list is built by hand because the test forks the show itself: it needs the
      // process id to send the signal. execv requires the null pointer added at the end.
      std::vector<const char*> argv = {"hitakey", "--headless", "--keys", "3000:space,7000:enter",
                                       "--wav",   "sound"};
      argv.insert(argv.end(), c.captures.begin(), c.captures.end());
      argv.push_back(nullptr);
      const pid_t show = ::fork();
      ASSERT_GE(show, 0);
      if (show == 0) {
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        // The child leaves through _exit so that it does not run the test program's exit handlers
        // or flush its copied buffers. 99 means the folder could not be entered, 98 that the
        // program could not be started.
        if (::chdir(dir_.c_str()) != 0) ::_exit(99);
        ::execv(Program().c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(98);
      }
      // The reader holds the pipe open without reading.
      const int reader = ::open((dir_ / "sound").c_str(), O_RDONLY);
      // Opening a FIFO for reading waits until someone opens it for writing, so when open returns
      // the show has already reached its --wav file.
      ASSERT_GE(reader, 0);
      // Until the show has made its folder and is stuck in the pipe.
      for (int i = 0; i < 200 && fs::is_empty(tmp_); ++i) {
        // The wait is polled in 10 ms steps, for at most 200 * 10 ms = 2 s, and stops as soon as
        // the private folder appears.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // The folder appears before the pipe is full, so this gives the show time to write until it
      // blocks.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ASSERT_FALSE(fs::is_empty(tmp_)) << c.what << ": the show started";
      ::kill(show, signal_number);
      int status = 0;
      ::waitpid(show, &status, 0);
      ::close(reader);
      // The show must die of the signal itself. Cleaning up and then exiting with a code such as
      // 143 would fail here, since WIFSIGNALED is false for a normal exit.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
          << c.what << ", " << signal_number;
      EXPECT_TRUE(fs::is_empty(tmp_)) << c.what << ", " << signal_number;
      EXPECT_EQ(Slurp(dir_ / "t.jsonl"), "old trace") << c.what << ", " << signal_number;
      EXPECT_EQ(Slurp(dir_ / "show.mkv"), "old video") << c.what << ", " << signal_number;
      // The three entries are t.jsonl, show.mkv and the FIFO. Since show.mkv is there in the
      // trace-only case too, the count is the same for both.
      EXPECT_EQ(Contents(dir_).size(), 3u)
          << c.what << ", " << signal_number << ": no temporary file left";
    }
  }
}

TEST_F(Hitakey, TwoShowsAtOnceInOneFolderBothPlayTheirSong) {
  // A show run alone gives the reference. Any mix-up between the two simultaneous shows, such as a
  // shared song file, would change a recording or an exit code.
  ASSERT_EQ(Run(std::string(kShow) + " --dro expected.dro").exit_code, 0);
  const std::string expected = Slurp(dir_ / "expected.dro");
  for (int round = 0; round < 10; ++round) {
    const std::string show = "'" + Program() + "' " + kShow;
    // The first show runs in the background and the second in the foreground. b=$? must come
    // before the wait, which replaces $? with the first show's status. Codes of 1 and 2 would come
    // out as 1 * 16 + 2 = 18.
    const int code = Shell("{ " + show + " --dro a.dro & " + show +
                           " --dro b.dro; b=$?; wait $!; a=$?; exit $((a * 16 + b)); }");
    ASSERT_EQ(code, 0) << "round " << round << ": both exit 0 (a * 16 + b)";
    EXPECT_EQ(Slurp(dir_ / "a.dro"), expected) << round;
    EXPECT_EQ(Slurp(dir_ / "b.dro"), expected) << round;
  }
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(Hitakey, ACaptureThatCannotBeWrittenIsReportedAndTheRunExits1) {
  struct Case {
    const char* option;
    const char* path;
  };
  // /dev/full opens without trouble but fails each write with "No space left on device", so these
  // captures pass the checks before the show and fail only when written. That is why the code is 1
  // and not 2.
  const Case cases[] = {
      {"--trace", "/dev/full"}, {"--screen", "/dev/full"}, {"--dro", "/dev/full"},
      {"--wav", "/dev/full"},   {"--png", "/dev/full"},
  };
  for (const Case& c : cases) {
    const Result r = Run(std::string(kShow) + " " + c.option + " " + c.path);
    EXPECT_EQ(r.exit_code, 1) << c.option;
    EXPECT_NE(r.err.find(std::string("hitakey: ") + c.option), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  }
  // The program's own code wins over a capture's failure.
  EXPECT_EQ(Run("--headless --keys 1000:ctrl-break --trace /dev/full").exit_code, 255);
}

// A run whose capture cannot be written gives no capture its name: each
// file named is left as it was, the others' too.
TEST_F(Hitakey, ACaptureOnAFullDiskLeavesThePreviousFile) {
  // Mounting needs rights the test may not have, so a failed mount skips the test instead of
  // failing it.
  if (!MountTmpfs(dir_ / "full", "size=8k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Case {
    const char* option;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"--trace", "t.jsonl",
       "hitakey: --trace: cannot write 'full/t.jsonl': No space left on device\n"},
      {"--video", "show.mkv",
       "hitakey: --video 'full/show.mkv': cannot write the video: No space left on device\n"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / "full" / c.name;
    Put(file, "old capture");
    Put(dir_ / "s.bin", "old screen");
    // The screen capture goes to dir_, outside the small disk, so it could be written. It must
    // keep its old bytes all the same, because captures get their names together or not at all.
    const Result r =
        Run(std::string(kShow) + " " + c.option + " full/" + c.name + " --screen s.bin");
    EXPECT_EQ(r.exit_code, 1) << c.option;
    EXPECT_EQ(r.err, c.message) << c.option;
    EXPECT_EQ(Slurp(file), "old capture") << c.option;
    EXPECT_EQ(Contents(dir_ / "full").size(), 1u) << c.option << ": no temporary file left";
    EXPECT_EQ(Slurp(dir_ / "s.bin"), "old screen") << c.option << ": the other capture too";
    // Temporary files start with ".hitakey-". The folder on the full disk was counted above, and
    // this looks for one left in the working folder, next to s.bin.
    for (const auto& [name, bytes] : Contents(dir_)) {
      EXPECT_FALSE(name.starts_with(".hitakey-")) << c.option << ": left " << name;
    }
    // Removing the file gives its space on the 8 KB disk back to the next case and keeps the count
    // of one correct there.
    fs::remove(file);
  }
}

TEST_F(Hitakey, ACaptureInAReadOnlyFolderIsRefusedBeforeTheShow) {
  // A read-only mount refuses even root, which permission bits alone would not do, so the result
  // does not depend on who runs the test.
  if (!MountTmpfs(dir_ / "ro", "size=64k", MS_RDONLY)) GTEST_SKIP() << "cannot mount a tmpfs here";
  const Result r = Run(std::string(kShow) + " --wav ro/show.wav");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "hitakey: --wav: cannot create 'ro/show.wav': Read-only file system\n");
}

TEST_F(Hitakey, AWavToAPipeGetsAStreamingHeader) {
  // Piping through cat makes standard output a pipe, which cannot be rewound to fill in the sizes
  // once the length is known. Bytes 4 to 7 (the RIFF size) and 40 to 43 (the data size) therefore
  // hold FFFFFFFFh.
  const Result r = RunShell(std::string(kShow) + " --wav -", " | cat");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_GT(r.out.size(), 44u);
  EXPECT_EQ(r.out.substr(0, 4), "RIFF");
  EXPECT_EQ(r.out.substr(4, 4), "\xff\xff\xff\xff") << "to the end";
  EXPECT_EQ(r.out.substr(40, 4), "\xff\xff\xff\xff") << "to the end";
}

TEST_F(Hitakey, RunningOutOfKeysSaysWhatTheKeyboardFlushesDropped) {
  // The space that ends page 1 is not read: the flush after page 2's fade-in
  // drops it, with the enter typed during that fade.
  const Result r = Run("--headless --keys 3000:space,3100:enter");
  EXPECT_EQ(r.exit_code, 124);
  EXPECT_EQ(r.err,
            "hitakey: the scripted keys ran out while the program waited; stopped after 10 "
            "minutes of machine time; the keyboard flushes dropped 2 scripted keys (2 at 3758 "
            "ms)\n");
  // With no keys scripted at all the end is the same, but the line has to say that no flush was to
  // blame.
  const Result none = Run("--headless");
  EXPECT_EQ(none.exit_code, 124);
  EXPECT_NE(none.err.find("; no scripted key was dropped by a keyboard flush\n"), std::string::npos)
      << none.err;
}

TEST_F(Hitakey, WithoutASoundDeviceItSaysSoInOneLineAndRunsSilent) {
  // The show needs a terminal when it is not headless, and script(1) supplies one. Without that
  // tool the test is skipped.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  // In a terminal of script(1)'s making; SIGTERM ends the show.
  // The inner script goes into a file: script(1) runs it in its terminal.
  Put(dir_ / "inner.sh", "SDL_AUDIODRIVER=no-such-driver '" + Program() +
                             "' </dev/tty 2>err.txt & p=$!; sleep 1; kill -TERM $p; wait $p; "
                             "echo $? >rc.txt\n");
  ASSERT_EQ(Shell("script -qec 'sh inner.sh' /dev/null"), 0);
  // A shell reports death by a signal as 128 plus its number, and SIGTERM is 15.
  EXPECT_EQ(Slurp(dir_ / "rc.txt"), "143\n");
  const std::string err = Slurp(dir_ / "err.txt");
  EXPECT_EQ(err.rfind("hitakey: no sound device (", 0), 0u) << err;
  EXPECT_TRUE(err.ends_with("); the show runs silent\n")) << err;
  // The first newline is also the last character, so there is exactly one line.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_TRUE(fs::is_empty(tmp_));
}

// The DOS faults the program reports, with --dos-dir pointing at a folder
// that has them: the program's own report on standard output, the host's
// line naming the folder on standard error.
TEST_F(Hitakey, DosFaultsInTheNamedFolderEndWithTheirCodes) {
  const fs::path dos = root_ / "dos";
  const std::string folder = dos.string();
  struct Case {
    const char* name;
    std::function<bool()> prepare;  // false: skipped here
    int exit_code;
    std::string err;
  };
  // A mounted folder cannot be removed, so the unmount has to come before remove_all. Each case
  // then starts from an empty folder, whatever the last one left.
  const auto fresh = [&] {
    scratch_.Unmount();
    fs::remove_all(dos);
    fs::create_directories(dos);
  };
  const Case cases[] = {
      {"a read-only song file, whoever runs it",
       [&] {
         Put(dos / "TALVOR.CHT", "kept");
         // Root can write to a file without write permission, so the program has to look at the
         // permission itself to report error 5 for every user.
         fs::permissions(dos / "TALVOR.CHT", fs::perms::owner_read | fs::perms::group_read);
         return true;
       },
       5, "hitakey: DOS error 5 (access denied) creating TALVOR.CHT in " + folder + "\n"},
      {"a folder of the song file's name", [&] { return fs::create_directory(dos / "TALVOR.CHT"); },
       5, "hitakey: DOS error 5 (access denied) creating TALVOR.CHT in " + folder + "\n"},
      {"a symbolic link under the song file's name",
       [&] {
         // The target lies in root_, beside the DOS folder, so fresh() does not delete it and its
         // bytes can still be checked after the loop.
         Put(root_ / "target", "kept");
         fs::create_symlink(root_ / "target", dos / "TALVOR.CHT");
         return true;
       },
       5, "hitakey: DOS error 5 (access denied) creating TALVOR.CHT in " + folder + "\n"},
      {"a full disk",
       [&] {
         fs::remove_all(dos);
         // 8 KB is less than the 14259-byte song, so the file can be created but its writing comes
         // up short. This gives 101, a different end from the refusals at creation.
         return MountTmpfs(dos, "size=8k");
       },
       101,
       "hitakey: run-time error 101 (a write came up short: the disk is full) writing "
       "TALVOR.CHT in " +
           folder + "\n"},
      {"a read-only disk",
       [&] {
         // The empty folder makes way for the mount. Nothing can be put on the disk afterwards,
         // and the song file's creation is what fails.
         fs::remove_all(dos);
         return MountTmpfs(dos, "size=64k", MS_RDONLY);
       },
       150, "hitakey: DOS error 150 (write-protected) creating TALVOR.CHT in " + folder + "\n"},
  };
  for (const Case& c : cases) {
    fresh();
    if (!c.prepare()) {
      std::printf("skipped '%s': cannot mount a tmpfs here\n", c.name);
      continue;
    }
    const Result r = Run(std::string(kShow) + " --dos-dir '" + folder + "'");
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    char report[64];
    // The code is padded to three digits, so 5 is expected as "Runtime error 005 at ". Only this
    // beginning is compared, and what follows "at " is left open.
    std::snprintf(report, sizeof report, "Runtime error %03d at ", c.exit_code);
    EXPECT_EQ(r.out.rfind(report, 0), 0u) << c.name << ": " << r.out;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
  // The last case may have left a read-only disk mounted here. The run below needs a folder it can
  // write to.
  fresh();
  EXPECT_EQ(Slurp(root_ / "target"), "kept") << "never written through a link";
  // Too little memory: the song file stays behind in the named folder, as
  // the program leaves it.
  const Result r =
      Run("--headless --heap 14258 --keys 3000:space,7000:enter --dos-dir '" + folder + "'");
  EXPECT_EQ(r.exit_code, 100);
  // All 14259 bytes are there: the file was written in full before the heap, one byte too small,
  // stopped the program.
  EXPECT_EQ(fs::file_size(dos / "TALVOR.CHT"), 14259u);
}

TEST_F(Hitakey, ASongFileNameThatIsAHardLinkIsReplacedNotWrittenThrough) {
  const fs::path dos = root_ / "dos";
  fs::create_directories(dos);
  // Both names lead to the same file, so opening TALVOR.CHT and writing into it would change
  // precious.txt. The old name has to be removed and a new file created.
  Put(dos / "precious.txt", "the user's data");
  fs::create_hard_link(dos / "precious.txt", dos / "TALVOR.CHT");
  const Result r = Run(std::string(kShow) + " --dos-dir " + dos.string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Slurp(dos / "precious.txt"), "the user's data");
  EXPECT_FALSE(fs::exists(dos / "TALVOR.CHT")) << "deleted at the normal end";
}

TEST(ManualPages, RenderWithoutAWarning) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "groff is not installed (setup.sh installs groff-base)";
  }
  for (const char* page : {"hitakey.1", "hitakey-play.1"}) {
    const fs::path path = fs::path(HITAKEY_SOURCE_DIR) / "doc" / page;
    const fs::path out = fs::temp_directory_path() / "hitakey-groff.txt";
    // -z suppresses the formatted page and -ww turns on all warnings, so the output file holds
    // only complaints and must be empty. The exit status is checked separately.
    const std::string command = "LC_ALL=C.UTF-8 groff -ww -man -Tutf8 -z '" + path.string() +
                                "' >'" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << page;
    EXPECT_EQ(Slurp(out), "") << page;
    fs::remove(out);
  }
  const std::string entry = Slurp(fs::path(HITAKEY_SOURCE_DIR) / "doc/hitakey.desktop");
  EXPECT_NE(entry.find("\nExec=hitakey --window\n"), std::string::npos);
}

TEST(KeyList, ParsesNamesCharactersAndTheCommaKey) {
  std::vector<host::ScriptedKey> keys;
  // The keys stay in the order they are listed, not sorted by time: the enter at 5 ms is still the
  // last entry.
  ASSERT_EQ(pc::ParseKeyList("10:a,20:,,30:ctrl-c,40:ctrl-break,5:enter", keys), "");
  ASSERT_EQ(keys.size(), 5u);
  // A code holds the scan code in its high byte and the character in its low byte: 1E61h is the A
  // key with "a" (61h).
  EXPECT_EQ(keys[0].code, 0x1E61);
  EXPECT_EQ(keys[1].code, 0x332C) << "a comma right after the colon is the key";
  EXPECT_EQ(keys[2].code, 0x2E03);
  // Ctrl-break is marked by a flag of its own, unlike ctrl-c, which is an ordinary key with code
  // 2E03h.
  EXPECT_TRUE(keys[3].ctrl_break);
  EXPECT_EQ(keys[4].code, 0x1C0D);
  EXPECT_EQ(keys[4].time, 5 * pc::kNanosPerMs);
}

}  // namespace

namespace {

// The delivered program carries the song as its last bytes.
TEST(DeliveredProgram, EndsWithTheSongModuleByteForByte) {
  const std::string program = Slurp(fs::path(HITAKEY_BINARY_DIR) / "hitakey");
  const std::string song = Slurp(fs::path(HITAKEY_BINARY_DIR) / "talvor.hsc");
  ASSERT_EQ(song.size(), 14259u);
  // Checked first because the subtraction below is unsigned: a program shorter than the song would
  // wrap around to a huge offset.
  ASSERT_GT(program.size(), song.size());
  EXPECT_EQ(program.substr(program.size() - song.size()), song);
  // The literal is split because "E" is a hex digit and would otherwise be taken into the escape.
  // These four bytes open an ELF file, so appending the song left the start of the executable in
  // place.
  EXPECT_EQ(program.substr(0, 4),
            "\x7f"
            "ELF");
}

}  // namespace
