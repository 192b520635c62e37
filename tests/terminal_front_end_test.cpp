// The front end on a pseudo-terminal of the test's own: the terminal given
// back as it was, keys into the PC, signals ending the run, the screen
// following a resize.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "host/terminal/front_end.h"
#include "pc/machine.h"
#include "tests/support/terminal_vt.h"

namespace {

using host::TerminalFrontEnd;

// A pseudo-terminal pair: the front end gets the slave side, the test
// plays the terminal emulator on the master side.
class Pty {
 public:
  // Runs the terminal front end on a pseudo-terminal pair, so that settings, key bytes and drawn
  // output can be checked without a real terminal. The front end is given the slave through
  // OptionsFor, while the test types, resizes and reads on the master. Start() takes the terminal
  // over, IdleUntil() handles typed keys and pending signals and draws the screen, and Stop() or
  // the destructor gives the terminal back. Output() drains the master, so each call returns just
  // the bytes written since the last one, usually to be fed to a VtScreen.
  Pty(int columns, int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("no pseudo-terminal slave");
    // Output() reads until nothing is left. On a blocking master its last read would wait for
    // bytes that never come, as the slave stays open in this object.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    Resize(columns, rows);
  }
  ~Pty() {
    close(slave_);
    close(master_);
  }
  int slave() const { return slave_; }
  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // Both sides are opened with O_NOCTTY, so a new size does not send SIGWINCH to the test by
    // itself; the tests raise it after a Resize().
    ioctl(master_, TIOCSWINSZ, &size);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the front end wrote so far.
  std::string Output() {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  termios Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

void ExpectSameSettings(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i) EXPECT_EQ(a.c_cc[i], b.c_cc[i]) << "c_cc " << i;
}

// Machine time that moves a millisecond each time it is read.
host::TerminalOptions OptionsFor(const Pty& pty) {
  host::TerminalOptions options;
  options.input_fd = pty.slave();
  options.output_fd = pty.slave();
  options.colour_mode = host::ColourMode::kTrueColour;
  // The count lives in the lambda's own t: the first reading gives 1 ms, the next 2 ms. A wait
  // measured on this clock ends after a bounded number of readings, however slow the computer is.
  options.clock = [t = pc::Nanos{0}]() mutable { return t += pc::kNanosPerMs; };
  return options;
}

// Walks the BIOS keyboard ring from head to tail without moving the head, so the keys stay queued.
// Equal head and tail mean an empty queue.
std::vector<std::uint16_t> QueuedKeys(const pc::Machine& machine) {
  std::vector<std::uint16_t> keys;
  std::uint16_t at = machine.PeekBiosWord(pc::kKeyboardHead);
  const std::uint16_t tail = machine.PeekBiosWord(pc::kKeyboardTail);
  while (at != tail) {
    keys.push_back(machine.PeekBiosWord(at));
    // The word that ends at kKeyboardBufferEnd is followed by the one at kKeyboardBufferStart, so
    // the walk wraps there and still meets a tail that lies below the head.
    at = static_cast<std::uint16_t>(at + 2 >= pc::kKeyboardBufferEnd ? pc::kKeyboardBufferStart
                                                                     : at + 2);
  }
  return keys;
}

// A started front end on its own pseudo-terminal, with a machine on it.
struct Running {
  explicit Running(int columns = 80, int rows = 25) : pty(columns, rows) { front_end.Start(); }
  void Idle(int ms) { front_end.IdleUntil(machine, front_end.Now() + ms * pc::kNanosPerMs); }

  Pty pty;
  // The order of the members matters: they are built top down, so the settings are read before the
  // front end exists, and destroyed bottom up, so the terminal is still open when front_end goes.
  const termios before = pty.Settings();
  TerminalFrontEnd front_end{OptionsFor(pty)};
  pc::Machine machine{front_end};
};

TEST(TerminalFrontEnd, CheckRefusesWhatIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Pty pty(80, 25);
  EXPECT_EQ(TerminalFrontEnd::CheckTerminal(pty.slave(), pty.slave()), "");
  EXPECT_EQ(TerminalFrontEnd::CheckTerminal(fds[0], pty.slave()),
            "hitakey: a terminal is needed to show the show (or use --headless)");
  EXPECT_NE(TerminalFrontEnd::CheckTerminal(pty.slave(), fds[1]), "");
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalFrontEnd, StartTakesTheTerminalAndStopGivesItBackAsItWas) {
  Pty pty(80, 25);
  const termios before = pty.Settings();
  TerminalFrontEnd front_end(OptionsFor(pty));
  front_end.Start();
  const termios raw = pty.Settings();
  // With ISIG off Ctrl-C arrives as the byte 3 instead of raising SIGINT, which the Ctrl-Break
  // test below depends on.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw, no echo, no signals from keys";
  front_end.Stop();
  ExpectSameSettings(pty.Settings(), before);
  front_end.Stop();  // again: nothing more happens

  test::VtScreen vt(80, 25);
  const std::string out = pty.Output();
  vt.Feed(out);
  EXPECT_FALSE(vt.alternate_screen);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.cursor_style, 0);
  EXPECT_EQ(out.find("\x1b[?1049h"), 0u) << "the alternate screen first";
  // One unbroken run is expected: colours reset, cursor shape back to the default, cursor shown,
  // and last the switch to the normal screen.
  EXPECT_NE(out.find("\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l"), std::string::npos);
}

TEST(TerminalFrontEnd, EscapingExceptionStillGivesTheTerminalBack) {
  Pty pty(80, 25);
  const termios before = pty.Settings();
  // Stop() is not called here; the settings come back through the destructor, which runs as the
  // exception leaves this block.
  try {
    TerminalFrontEnd front_end(OptionsFor(pty));
    front_end.Start();
    throw std::runtime_error("a fault in the show");
  } catch (const std::runtime_error&) {
  }
  ExpectSameSettings(pty.Settings(), before);
}

struct CrashCase {
  const char* name;
  void (*crash)();
  int signal_number;  // what ends the process; 0 for an exit
};

TEST(TerminalFrontEnd, CrashOrExitWithoutStopStillGivesTheTerminalBack) {
  const CrashCase cases[] = {
      {"abort", [] { std::abort(); }, SIGABRT},
      {"segmentation fault", [] { raise(SIGSEGV); }, SIGSEGV},
      {"exit", [] { std::exit(3); }, 0},
  };
  for (const CrashCase& c : cases) {
    Pty pty(80, 25);
    const termios before = pty.Settings();
    // Each case ends its process, so it runs in a child. The pseudo-terminal is opened before the
    // fork, which lets the parent look at the same terminal afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      TerminalFrontEnd front_end(OptionsFor(pty));
      front_end.Start();
      c.crash();
      _exit(99);  // not reached
    }
    int status = 0;
    // The child has ended once this returns, so its last bytes are in the pseudo-terminal before
    // Output(), which does not wait, reads them.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.signal_number != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number)
          << c.name << ": the process still ends by its signal";
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.name;
    }
    ExpectSameSettings(pty.Settings(), before);
    test::VtScreen vt(80, 25);
    vt.Feed(pty.Output());
    EXPECT_FALSE(vt.alternate_screen) << c.name;
    EXPECT_TRUE(vt.cursor_visible) << c.name;
  }
}

TEST(TerminalFrontEnd, IdleShowsTheScreenAndTypesTheKeys) {
  Running run;
  run.machine.TextMemory()[0] = 'H';
  run.machine.TextMemory()[2] = 'i';
  run.pty.Type("a\x1b[A\r");
  run.Idle(5);
  // A keystroke word has the scan code in its high byte and the character in its low one: 0x1E61
  // is scan code 1Eh with 'a', while the arrow's 0x4800 has no character.
  EXPECT_EQ(QueuedKeys(run.machine), (std::vector<std::uint16_t>{0x1E61, 0x4800, 0x1C0D}));

  test::VtScreen vt(80, 25);
  vt.Feed(run.pty.Output());
  EXPECT_EQ(vt.RowText(0), "Hi");
  EXPECT_TRUE(vt.alternate_screen);

  // Nothing changed: nothing sent.
  run.Idle(2);
  EXPECT_EQ(run.pty.Output(), "");
}

TEST(TerminalFrontEnd, EachDacWriteIsOnTheScreenBeforeTheNextWait) {
  Running run;
  run.machine.TextMemory()[0] = 'F';
  run.Idle(1);
  run.pty.Output();
  for (std::uint8_t level = 0; level < 25; ++level) {
    const std::uint8_t grey[3] = {level, level, level};
    run.machine.VideoWriteDacBlock(7, 1, grey);
    run.Idle(1);  // the fader's 15 ms wait, shortened
    // A new model for each step: its cell gets a colour just from this step's bytes, so a step
    // that was not drawn in time cannot pass on an earlier one's colour.
    test::VtScreen vt(80, 25);
    vt.Feed(run.pty.Output());
    const std::uint32_t rgb = pc::DacTo8Bit(level);
    ASSERT_EQ(vt.At(0, 0).foreground, test::kVtRgb | rgb << 16 | rgb << 8 | rgb)
        << "step " << int{level};
  }
}

TEST(TerminalFrontEnd, CtrlCIsTheMachinesCtrlBreak) {
  Running run;
  run.pty.Type("x\x03");
  run.Idle(5);
  constexpr std::uint16_t kBreakFlagWord = 0x70;  // the flag is bit 7 of 0040:0071
  // Words are little-endian, so the byte at 0x71 is the high half of the word at 0x70 and its bit
  // 7 is 0x8000 here.
  EXPECT_NE(run.machine.PeekBiosWord(kBreakFlagWord) & 0x8000, 0);
  EXPECT_EQ(QueuedKeys(run.machine), (std::vector<std::uint16_t>{0x0000}))
      << "the BIOS's break empties the queue and stores a zero word";
}

struct EndSignalCase {
  int signal_number;
  const char* name;
};

TEST(TerminalFrontEnd, EndingSignalPowersTheMachineOffWithItsCode) {
  const EndSignalCase cases[] = {
      {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}};
  for (const EndSignalCase& c : cases) {
    Running run;
    // The front end's handler has run by the time raise() returns. Without one, the signal's
    // default action would end the test program.
    raise(c.signal_number);
    int code = -1;
    try {
      run.Idle(1000);
    } catch (const pc::PowerOff& off) {
      code = off.exit_code;
    }
    // 128 plus the signal's number is what a shell reports for a process ended by it: 143 for
    // SIGTERM, 15. Without a PowerOff, code would still be -1.
    EXPECT_EQ(code, 128 + c.signal_number) << c.name;
    run.front_end.Stop();
    ExpectSameSettings(run.pty.Settings(), run.before);
  }
}

TEST(TerminalFrontEnd, ResizeRedrawsCentredAndTooSmallShowsTheMessage) {
  Running run;
  run.machine.TextMemory()[0] = 'Q';
  run.Idle(1);
  run.pty.Output();

  run.pty.Resize(100, 30);
  raise(SIGWINCH);
  run.Idle(1);
  test::VtScreen big(100, 30);
  big.Feed(run.pty.Output());
  // The margins are half of what is left over: (30 - 25) / 2 = 2 rows and (100 - 80) / 2 = 10
  // columns.
  EXPECT_EQ(big.At(2, 10).glyph, U'Q');
  EXPECT_EQ(big.WrittenCount(), 2000);

  run.pty.Resize(60, 20);
  raise(SIGWINCH);
  run.pty.Type("k");
  run.Idle(2);
  test::VtScreen small(60, 20);
  small.Feed(run.pty.Output());
  // The message reaches exactly column 60 with its number 60, so the height that follows is not on
  // this row.
  EXPECT_EQ(small.RowText(0), "hitakey needs a terminal of at least 80 x 25; this one is 60");
  EXPECT_EQ(QueuedKeys(run.machine), (std::vector<std::uint16_t>{0x256B})) << "the PC runs on";
}

TEST(TerminalFrontEnd, NormalEndLeavesTheFinalScreenAboveThePrompt) {
  Running run;
  run.Idle(1);
  run.machine.TextMemory()[0] = 'B';
  run.machine.TextMemory()[2] = 'y';
  run.machine.TextMemory()[4] = 'e';
  // The farewell goes down to the cursor. At row 1, column 0 that is the whole of row 0 and
  // nothing after it.
  run.machine.VideoSetCursorPosition(0, 1, 0);
  run.pty.Output();
  run.front_end.Stop(&run.machine.Video());
  run.front_end.WriteStandardOutput("Runtime error 002 at 0001:0000.\r\n");
  const std::string out = run.pty.Output();
  const std::size_t normal_screen = out.find("\x1b[?1049l");
  ASSERT_NE(normal_screen, std::string::npos);
  const std::string_view farewell = "\x1b[38;2;170;170;170;48;2;0;0;0mBye\x1b[0m\r\n\x1b[0m";
  // The sequence that leaves the alternate screen is 8 bytes long, so the farewell is expected
  // directly behind it, on the normal screen.
  EXPECT_EQ(out.substr(normal_screen + 8, farewell.size()), farewell);
  EXPECT_NE(out.find("Runtime error 002 at 0001:0000.", normal_screen), std::string::npos)
      << "standard output after the farewell";
}

// ---- The Linux console's palette ---------------------------------------------

host::TerminalOptions ConsoleOptionsFor(const Pty& pty) {
  host::TerminalOptions options = OptionsFor(pty);
  // In this mode cells are sent with the sixteen colour numbers, and a fade changes the palette
  // behind those numbers instead of the cells.
  options.colour_mode = host::ColourMode::kConsolePalette;
  return options;
}

TEST(TerminalFrontEnd, ConsolePaletteFollowsEachDacWriteWithoutSendingACellAgain) {
  Pty pty(80, 25);
  TerminalFrontEnd front_end(ConsoleOptionsFor(pty));
  pc::Machine machine(front_end);
  front_end.Start();
  machine.VideoSetMode(3);
  machine.TextMemory()[0] = 'F';
  machine.TextMemory()[1] = 0x0C;  // light red
  front_end.IdleUntil(machine, front_end.Now() + pc::kNanosPerMs);
  test::VtScreen vt(80, 25);
  vt.Feed(pty.Output());
  // The PC has red as bit 2 and blue as bit 0, the terminal the other way round: 12 is 8 + 4 and
  // becomes 8 + 1 = 9.
  EXPECT_EQ(vt.At(0, 0).foreground, test::kVtStandard | 9) << "light red is the terminal's 9";
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(vt.palette_set[n]) << "all sixteen set at first";

  // One step of a fade: DAC registers 0-63 at 14/24 of the mode's values.
  std::uint8_t dac[192];
  // Adding 12, half of 24, rounds to the nearest: 63 gives 882 + 12 = 894, and 894 / 24 = 37. At
  // three bytes a register, 64 registers fill the 192.
  for (int reg = 0; reg < 64; ++reg) {
    const auto rgb = pc::DefaultDacEntry(reg);
    for (int i = 0; i < 3; ++i)
      dac[reg * 3 + i] = static_cast<std::uint8_t>((rgb[i] * 14 + 12) / 24);
  }
  machine.VideoWriteDacBlock(0, 64, dac);
  front_end.IdleUntil(machine, front_end.Now() + pc::kNanosPerMs);
  vt.ForgetWrites();
  vt.Feed(pty.Output());
  EXPECT_EQ(vt.WrittenCount(), 0) << "no cell sent again";
  for (int colour = 0; colour < 16; ++colour) {
    // A text colour reaches the DAC through the attribute palette, so the register is looked up
    // rather than taken to be the colour's own number.
    const std::size_t reg = pc::kDefaultAttributePalette[static_cast<std::size_t>(colour)];
    std::uint32_t want = 0;
    for (int i = 0; i < 3; ++i) want = want << 8 | pc::DacTo8Bit(dac[reg * 3 + i]);
    EXPECT_EQ(vt.palette[static_cast<std::size_t>(host::TerminalColourNumber(colour))], want)
        << "colour " << colour;
  }
  EXPECT_EQ(vt.palette[9] >> 16, pc::DacTo8Bit((63 * 14 + 12) / 24)) << "light red's red";

  // A write that changes nothing sends nothing.
  machine.VideoWriteDacBlock(0, 64, dac);
  front_end.IdleUntil(machine, front_end.Now() + pc::kNanosPerMs);
  EXPECT_EQ(pty.Output().find("\x1b]P"), std::string::npos);

  // Too small a terminal shows its message in the console's own colours,
  // and the DAC's come back with the screen.
  pty.Resize(60, 20);
  raise(SIGWINCH);
  front_end.IdleUntil(machine, front_end.Now() + pc::kNanosPerMs);
  test::VtScreen small(60, 20);
  small.Feed(pty.Output());
  EXPECT_EQ(small.palette_resets, 1);
  pty.Resize(80, 25);
  raise(SIGWINCH);
  front_end.IdleUntil(machine, front_end.Now() + pc::kNanosPerMs);
  vt.Feed(pty.Output());
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(vt.palette_set[n]) << "all sixteen set again";

  front_end.Stop();
  vt.Feed(pty.Output());
  // The reset sent for the 60 x 20 terminal went to the model small, so vt counts just the one
  // from Stop().
  EXPECT_EQ(vt.palette_resets, 1) << "the palette put back at the end";
}

TEST(TerminalFrontEnd, ConsolePaletteIsPutBackAfterASignalAndACrash) {
  {
    // This block ends the first front end's life before the fork below, so the child starts
    // without it.
    Pty pty(80, 25);
    TerminalFrontEnd front_end(ConsoleOptionsFor(pty));
    pc::Machine machine(front_end);
    front_end.Start();
    raise(SIGTERM);
    EXPECT_THROW(front_end.IdleUntil(machine, front_end.Now() + 1000 * pc::kNanosPerMs),
                 pc::PowerOff);
    front_end.Stop();
    test::VtScreen vt(80, 25);
    vt.Feed(pty.Output());
    EXPECT_EQ(vt.palette_resets, 1) << "after SIGTERM";
  }
  Pty pty(80, 25);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    TerminalFrontEnd front_end(ConsoleOptionsFor(pty));
    pc::Machine machine(front_end);
    front_end.Start();
    // One frame is drawn first, so that the palette has been changed by the time of the crash.
    front_end.IdleUntil(machine, front_end.Now() + pc::kNanosPerMs);
    std::abort();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  test::VtScreen vt(80, 25);
  vt.Feed(pty.Output());
  EXPECT_EQ(vt.palette_resets, 1) << "the crash handler put the palette back";
  EXPECT_FALSE(vt.alternate_screen);
}

}  // namespace
