// The console: attributes, cursor, writes, scrolling, break and error ends.
#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/support/recorder.h"

namespace {

using test::Event;
using test::MachineRun;

// Programs are plain procedures; a test hands one to the machine.
template <typename F>
int RunProgram(MachineRun& run, F) {
  // The program travels as its type alone and F{} builds it afresh inside, so it must be a lambda
  // without captures. A test that needs a value back uses a static, or looks at the machine
  // afterwards. The result is the program's exit code.
  return run.Start([] {
    LoadConsoleData();
    StartConsole();
    F{}();
  });
}

// The cell starts as 9Eh. Dropping bit 7, the blink bit, leaves 1Eh.
TEST(Console, StartupAttrIsTheCellUnderTheCursorWithoutBlink) {
  MachineRun run({}, pc::PowerOnState{0x9E, 12, 40});
  RunProgram(run, [] {
    EXPECT_EQ(StartupAttr, 0x1E);
    EXPECT_EQ(CurrentAttr, 0x1E);
    // Moves the attribute away from 1Eh first, since otherwise the check after SetTextMode would
    // pass even if the mode change left it alone.
    SetForeground(4);
    SetTextMode(3);
    EXPECT_EQ(CurrentAttr, 0x1E) << "setting the mode gives back the start-up attribute";
  });
}

TEST(Console, SetForegroundAndSetBackground) {
  struct Case {
    const char* name;
    std::uint8_t start;
    bool foreground;
    std::uint8_t colour;
    std::uint8_t expected;
  };
  // The low four bits are the foreground, the next three the background, and bit 7 is blink.
  // Colour 20 is 16 + 4, which gives foreground 4 with blink: 07h becomes 84h. Background 5 on 8Ah
  // keeps 80h and 0Ah and puts in 50h, giving DAh. Background 0Bh is cut to 3, giving 37h.
  const Case cases[] = {
      {"colour above 15 blinks", 0x07, true, 20, 0x84},
      {"15 clears blink", 0x84, true, 15, 0x0F},
      {"keeps the background", 0x47, true, 3, 0x43},
      {"background keeps blink and foreground", 0x8A, false, 5, 0xDA},
      {"background takes 3 bits", 0x07, false, 0x0B, 0x37},
  };
  for (const Case& c : cases) {
    // The attribute is a global, so every case sets its own start and doesn't depend on the one
    // before.
    CurrentAttr = c.start;
    if (c.foreground) {
      SetForeground(c.colour);
    } else {
      SetBackground(c.colour);
    }
    EXPECT_EQ(CurrentAttr, c.expected) << c.name;
  }
}

TEST(Console, MoveCursorOutsideTheScreenDoesNothing) {
  MachineRun run({});
  RunProgram(run, [] {
    MoveCursor(10, 5);
    // Each try is one step past a different edge of the 80 by 25 screen, with the other coordinate
    // valid.
    const std::uint8_t tries[][2] = {{0, 5}, {81, 5}, {10, 0}, {10, 26}};
    for (const auto& t : tries) {
      MoveCursor(t[0], t[1]);
      // The machine counts rows and columns from 0 and MoveCursor from 1, so (10, 5) reads back as
      // row 4, column 9. Starting from 0 keeps an unfilled result from passing.
      std::uint8_t row = 0;
      std::uint8_t column = 0;
      pc::ThePC().VideoGetCursorPosition(0, row, column);
      EXPECT_EQ(row, 4);
      EXPECT_EQ(column, 9);
    }
  });
}

// Writing B into the last cell scrolls straight away, without waiting for another byte. That is
// why both letters are found in row 24 and the cursor is at the start of the new row 25, which the
// machine numbers 24.
TEST(Console, ByteInColumn80OfRow25ScrollsAtOnce) {
  MachineRun run({});
  RunProgram(run, [] {
    CurrentAttr = 0x1F;
    MoveCursor(79, 25);
    WriteText("AB");
  });
  EXPECT_EQ(run.CharAt(79, 24), 'A');
  EXPECT_EQ(run.CharAt(80, 24), 'B');
  EXPECT_EQ(run.AttrAt(80, 24), 0x1F);
  EXPECT_EQ(run.CharAt(1, 25), ' ');
  EXPECT_EQ(run.AttrAt(1, 25), 0x1F) << "the new row is spaces in the current attribute";
  EXPECT_EQ(run.machine.Video().cursor_row, 24);
  EXPECT_EQ(run.machine.Video().cursor_column, 0);
}

TEST(Console, ControlBytesActInsteadOfBeingStored) {
  MachineRun run({});
  RunProgram(run, [] {
    MoveCursor(1, 1);
    // After abc, two backspaces lead to column 2 without erasing, and X replaces b. The return
    // leads to column 1, where Y replaces a. The line feed goes down but keeps column 2, so Z
    // lands there, and the bell fills no cell.
    WriteText("abc\b\bX\rY\nZ\a");
    WriteText("\b\b\b\b");  // not past column 1
    WriteText("!");
  });
  EXPECT_EQ(run.RowText(1).substr(0, 3), "YXc");
  EXPECT_EQ(run.RowText(2).substr(0, 3), "!Z ");
  // The three WriteText calls leave three console events, so a call is recorded as one piece and
  // not byte by byte.
  ASSERT_EQ(run.recorder.Of(Event::Kind::kConsole).size(), 3u);
}

TEST(Console, WriteLineAndClearScreenUseCurrentAttr) {
  MachineRun run({});
  RunProgram(run, [] {
    CurrentAttr = 0x2E;
    ClearScreen();
    WriteLine("hi");
    WriteLine();
  });
  EXPECT_EQ(run.CharAt(1, 1), 'h');
  EXPECT_EQ(run.AttrAt(80, 25), 0x2E);
  // Counted from 0: the line with text and the empty line each moved the cursor down one row from
  // the top.
  EXPECT_EQ(run.machine.Video().cursor_row, 2);
  EXPECT_EQ(run.machine.Video().cursor_column, 0);
}

TEST(Console, RuntimeErrorReportGoesToStandardOutputWithThreeDigits) {
  MachineRun run({});
  // Static because the program lambda can't capture; it carries the line number out to the check
  // below.
  static unsigned check_line = 0;
  const int code = RunProgram(run, [] {
    PendingIOResult = 2;
    // Must stay directly above CheckIO, as the + 1 stands for the very next line.
    check_line = __LINE__ + 1;
    CheckIO();
    ADD_FAILURE() << "CheckIO returned";
  });
  EXPECT_EQ(code, 2);
  const auto out = run.recorder.Of(Event::Kind::kStdout);
  ASSERT_EQ(out.size(), 1u);
  const std::string& report = out[0].text;
  EXPECT_EQ(report.rfind("Runtime error 002 at ", 0), 0u) << report;
  ASSERT_GE(report.size(), 3u);
  EXPECT_EQ(report.substr(report.size() - 3), ".\r\n") << report;
  // The text before the place is 21 characters long and the ending is 3, so 24 characters come off
  // the length.
  const std::string place = report.substr(21, report.size() - 24);
  // The place is the procedure that made the check and the line of the check.
  EXPECT_EQ(place, "operator():" + std::to_string(check_line));
  EXPECT_FALSE(run.machine.HookOutlivedProgram());
}

// Reading the result also resets it, so the second call gives 0. No machine is needed for this.
TEST(Console, TakeIOResultClearsIt) {
  PendingIOResult = 5;
  EXPECT_EQ(TakeIOResult(), 5);
  EXPECT_EQ(TakeIOResult(), 0);
}

// The key, the break and the second key all arrive during the 10 ms wait, which runs to its end.
// The next write still puts out its whole text, then ^C and a new line, and the program ends with
// code 255 without returning from WriteText.
TEST(Console, CtrlBreakTakesEffectAtTheNextConsoleWrite) {
  MachineRun run({test::KeyAt(1, 0x1E61), test::BreakAt(2), test::KeyAt(3, 0x1E61)});
  const int code = RunProgram(run, [] {
    WaitMs(10);  // ignores the break
    MoveCursor(1, 5);
    WriteText("dots");
    ADD_FAILURE() << "the write returned";
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(run.RowText(5).substr(0, 4), "dots");
  EXPECT_EQ(run.RowText(5).substr(4, 2), "^C");
  EXPECT_EQ(run.machine.Video().cursor_row, 5);
  EXPECT_FALSE(run.machine.KeyboardHasKey()) << "the waiting keystrokes are dropped";
  EXPECT_FALSE(run.machine.HookOutlivedProgram()) << "the break vector is put back";
}

// No console write follows the break, so only EndProgram can notice it. The break wins over the
// code 0 that was asked for.
TEST(Console, EndProgramMakesALastBreakTest) {
  MachineRun run({test::BreakAt(1)});
  const int code = RunProgram(run, [] {
    WaitMs(5);
    EndProgram(0);
  });
  EXPECT_EQ(code, 255);
}

TEST(Console, WaitMsZeroReturnsAtOnce) {
  MachineRun run({});
  RunProgram(run, [] {
    WaitMs(0);
    EXPECT_EQ(pc::ThePC().Now(), 0);
    // The largest 16-bit wait. Now moves by exactly that much, so the clock is the machine's own
    // and the test doesn't really wait a minute.
    WaitMs(65535);
    EXPECT_EQ(pc::ThePC().Now(), 65535 * pc::kNanosPerMs);
  });
  // Two calls but one wait event: the wait of 0 doesn't reach the machine at all.
  EXPECT_EQ(run.recorder.Of(Event::Kind::kWait).size(), 1u);
}

}  // namespace
