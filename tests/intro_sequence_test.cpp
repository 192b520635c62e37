// The show from start to farewell, in machine time.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/console.h"
#include "intro/pages.h"
#include "intro/prompt.h"
#include "intro/screen.h"
#include "tests/support/recorder.h"

namespace {

using test::Event;
using test::KeyAt;

// Page 1's wait begins after the blackout and page 1's fade-in.
constexpr double kPage1WaitMs = 2 * 25 * 15;

// Keeps the recorder's order. A page's wait draws the prompt once a tick, so the tests count these
// draws to count ticks and compare their times with the fades' DAC writes.
std::vector<Event> PromptDraws(const test::MachineRun& run) {
  std::vector<Event> draws;
  for (const Event& e : run.recorder.Of(Event::Kind::kConsole)) {
    if (e.text == PromptText) draws.push_back(e);
  }
  return draws;
}

TEST(IntroSequence, RunsToTheFarewellAndEndsWithZero) {
  test::MachineRun run({KeyAt(3000), KeyAt(7000, 0x1C0D)});
  ASSERT_EQ(run.Start(), 0);
  const pc::VideoState& video = run.machine.Video();
  // The name line is 19 characters and the apology below 70, so padding of 61 and 10 blanks fills
  // each row to its 80 columns.
  EXPECT_EQ(run.RowText(1), std::string("Code by Davrin 1997") + std::string(61, ' '));
  EXPECT_EQ(run.RowText(2), std::string(80, ' '));
  const std::string apology =
      "I know that the music stinks.. But i did'nt had the time to finish it!";
  EXPECT_EQ(run.RowText(3), apology + std::string(80 - apology.size(), ' '));
  // The attribute tells written cells from cleared ones: the farewell's text carries the start-up
  // 0x07, while the clear leaves 0x0F, also in the blanks to the right of the text.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool farewell = (row == 1 && column <= 19) || (row == 3 && column <= 70);
      EXPECT_EQ(run.AttrAt(column, row), farewell ? 0x07 : 0x0F) << column << "," << row;
    }
  }
  // The video state counts rows from 0 and RowText from 1, so row 3 is the line below the apology.
  EXPECT_EQ(video.cursor_row, 3);
  EXPECT_EQ(video.cursor_column, 0);
  EXPECT_TRUE(video.CursorVisible());
  // The BIOS keeps the cursor shape in this word, start line in the high byte and end line in the
  // low one. It must agree with the second shape event below, 6 and 7.
  EXPECT_EQ(run.machine.PeekBiosWord(0x60), 0x0607);
  // The last fade must end on the exact power-on palette, 64 entries of three components, or the
  // farewell would show in wrong colours.
  for (int n = 0; n < 64; ++n) {
    const auto rgb = pc::DefaultDacEntry(n);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(video.dac[static_cast<std::size_t>(n * 3 + c)], rgb[static_cast<std::size_t>(c)]);
  }
  EXPECT_FALSE(run.machine.KeyboardHasKey());
  EXPECT_FALSE(run.machine.HookOutlivedProgram());
  // Six fades of 25 writes, two cursor shapes, two flushes.
  EXPECT_EQ(run.recorder.Of(Event::Kind::kDac).size(), 150u);
  const auto shapes = run.recorder.Of(Event::Kind::kCursorShape);
  // The first shape hides the cursor for the show and the second brings the underline back. One
  // more or one fewer means the two calls no longer pair up.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].a, 0x14);
  EXPECT_EQ(shapes[0].b, 0x00);
  EXPECT_EQ(shapes[1].a, 0x06);
  EXPECT_EQ(shapes[1].b, 0x07);
  EXPECT_EQ(run.recorder.Of(Event::Kind::kFlush).size(), 2u);
}

TEST(IntroSequence, BracketsAreDrawnInTheDarkInThePageColours) {
  test::MachineRun run({KeyAt(3000), KeyAt(7000)});
  ASSERT_EQ(run.Start(), 0);
  std::vector<Event> frames;
  for (const Event& e : run.recorder.Of(Event::Kind::kConsole)) {
    if (e.text == FrameText) frames.push_back(e);
  }
  ASSERT_EQ(frames.size(), 2u);
  // Column and row, counted from 1. The attributes give page 1 a light red bracket and page 2 a
  // light green one, both on the black start-up background.
  EXPECT_EQ(frames[0].a, 27);
  EXPECT_EQ(frames[0].b, 25);
  EXPECT_EQ(frames[0].attr, 0x0C);
  EXPECT_EQ(frames[1].attr, 0x0A);
  // Each frame is written after a fade-out's last write and before the next
  // fade-in's first.
  const auto dac = run.recorder.Of(Event::Kind::kDac);
  // Each fade is 25 DAC writes, so the indexes run 0-24 for the blackout, 25-49 for page 1's
  // fade-in, 50-74 for its fade-out, 75-99 and 100-124 for page 2, and 125-149 for the last
  // fade-in. One write holds 64 entries of 3 bytes, 192 in all.
  EXPECT_EQ(dac[24].text, std::string(192, '\0'));
  EXPECT_LT(dac[24].t, frames[0].t);
  // A console write may share its machine time with the write that follows it, so equality is
  // allowed here. The fade-in's first step is itself black.
  EXPECT_GE(dac[25].t, frames[0].t);
  EXPECT_EQ(dac[25].text, std::string(192, '\0'));
}

TEST(IntroSequence, AKeyAlreadyWaitingEndsPage1AfterOneTickAndIsDroppedAtPage2) {
  // Page 1's wait begins at 750 ms, so the keys at 0 and 500 ms are both queued before it.
  test::MachineRun run({KeyAt(0), KeyAt(500), KeyAt(5000)});
  ASSERT_EQ(run.Start(), 0);
  const auto draws = PromptDraws(run);
  const auto flushes = run.recorder.Of(Event::Kind::kFlush);
  ASSERT_EQ(flushes.size(), 2u);
  EXPECT_EQ(flushes[0].a, 2) << "both early keys are dropped after page 2's fade-in";
  // Page 1: one tick, between its fade-in and fade-out. Page 2 waits for the
  // key at 5 s.
  const auto dac = run.recorder.Of(Event::Kind::kDac);
  ASSERT_GE(draws.size(), 2u);
  EXPECT_GT(draws[0].t, dac[49].t);
  EXPECT_LT(draws[0].t, dac[50].t);
  EXPECT_GT(draws[1].t, dac[99].t);
  EXPECT_LT(dac[50].t - dac[49].t, 60 * pc::kNanosPerMs) << "15 ms, one tick and its music";
  // The wait looks for a key once a tick, so the last prompt draw comes at most one tick before
  // the key: between 4970 and 5000 ms.
  const pc::Nanos last = draws.back().t;
  EXPECT_LT(last, 5000 * pc::kNanosPerMs);
  EXPECT_GE(last + 30 * pc::kNanosPerMs, 5000 * pc::kNanosPerMs);
}

TEST(IntroSequence, KeysDuringTheChangeOfPageDoNotEndPage2) {
  // Page 1 ends in its third tick; keys come during its fade-out, page 2's
  // set-up and fade-in; page 2 ends only on the key at 4 s.
  const double end1 = kPage1WaitMs + 75;
  // The keys come at 825, 1025, 1325, 1525 and 4000 ms. The first ends page 1 but stays in the
  // queue, so the flush after page 2's fade-in drops four.
  test::MachineRun run(
      {KeyAt(end1), KeyAt(end1 + 200), KeyAt(end1 + 500), KeyAt(end1 + 700), KeyAt(4000)});
  ASSERT_EQ(run.Start(), 0);
  const auto draws = PromptDraws(run);
  const auto dac = run.recorder.Of(Event::Kind::kDac);
  EXPECT_LT(draws[2].t, dac[50].t) << "three ticks on page 1";
  // Together with the line above this pins page 1 to exactly three draws: the third comes before
  // its fade-out, the fourth after page 2's fade-in.
  EXPECT_GT(draws[3].t, dac[99].t);
  EXPECT_GT(draws.back().t + 30 * pc::kNanosPerMs, 4000 * pc::kNanosPerMs);
  EXPECT_EQ(run.recorder.Of(Event::Kind::kFlush)[0].a, 4);
}

TEST(IntroSequence, TheFarewellUsesTheStartUpAttributeWithoutBlink) {
  struct Case {
    std::uint8_t power_on_attr;
    std::uint8_t frame_attr;
    std::uint8_t prompt_attr;
    std::uint8_t farewell_attr;
  };
  // The show replaces only the foreground and keeps the background bits: 0x9E & 0x70 is 0x10,
  // which gives 0x1C for the bracket and 0x13 for the prompt. The farewell keeps the foreground
  // too and loses only bit 7, so 0x9E becomes 0x1E.
  const Case cases[] = {
      {0x07, 0x0C, 0x03, 0x07},
      {0x9E, 0x1C, 0x13, 0x1E},  // blue background, blink cleared
      {0x00, 0x0C, 0x03, 0x00},  // black on black: an invisible farewell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.power_on_attr);
    test::MachineRun run({KeyAt(2000), KeyAt(6000)}, pc::PowerOnState{c.power_on_attr, 0, 0});
    ASSERT_EQ(run.Start(), 0);
    // The bracket stood in this cell. The clear uses 0x0F whatever the start-up attribute was.
    EXPECT_EQ(run.AttrAt(27, 25), 0x0F) << "the page is gone";
    const auto writes = run.recorder.Of(Event::Kind::kConsole);
    EXPECT_EQ(writes[0].attr, c.frame_attr);
    EXPECT_EQ(writes[1].attr, c.prompt_attr);
    EXPECT_EQ(run.AttrAt(1, 1), c.farewell_attr);
    EXPECT_EQ(writes.back().attr, c.farewell_attr);
  }
}

TEST(IntroSequence, CtrlBreakEndsTheShowAtTheNextConsoleWrite) {
  struct Case {
    const char* when;
    double break_ms;
    std::size_t dac_writes;  // how far the show got
    int caret_row;
  };
  // The DAC count shows which fades were complete. A break at 600 ms falls in page 1's fade-in,
  // between 375 and 750 ms, yet all 50 writes are made, because only a console write notices it.
  const Case cases[] = {
      {"in the blackout: noticed at page 1's bracket", 100, 25, 25},
      {"in page 1's fade-in: at the first prompt write", 600, 50, 25},
      // The BIOS's zero keystroke ends the wait first, so page 1 fades out.
      {"in page 1's wait: at page 2's bracket", 1000, 75, 25},
      {"after page 2's key: at the first farewell line", 3300, 150, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    test::MachineRun run({KeyAt(1500), KeyAt(3000), test::BreakAt(c.break_ms)});
    EXPECT_EQ(run.Start(), 255);
    EXPECT_EQ(run.recorder.Of(Event::Kind::kDac).size(), c.dac_writes);
    const auto writes = run.recorder.Of(Event::Kind::kConsole);
    EXPECT_EQ(writes.back().text, "^C\r\n");
    // In the last case row 2, not 1, shows that the first farewell line went out with its line end
    // before the ^C.
    EXPECT_EQ(writes.back().b, c.caret_row);
    EXPECT_FALSE(run.machine.HookOutlivedProgram());
  }
}

TEST(IntroSequence, ShowPageReplacesEveryCellAndNothingElse) {
  test::MachineRun run({KeyAt(800), KeyAt(3000)});
  // The page is on the screen only while the show runs, so an observer has to compare the memory
  // from inside it.
  struct Spy : pc::Observer {
    const pc::Machine* machine = nullptr;
    bool checked = false;
    void OnConsoleWrite(pc::Nanos, int, int, std::uint8_t, std::string_view text) override {
      // Page 2 writes the same bracket text, and by then the screen holds another page, so only
      // the first match is compared.
      if (checked || text != FrameText) return;
      checked = true;
      // At page 1's bracket: page 1 is in place, the rest of the buffer is
      // as the mode set left it.
      const auto& text_memory = machine->Video().text;
      // The last 160 bytes are row 25, 80 cells of two bytes, where the bracket is drawn.
      EXPECT_TRUE(std::equal(InfoPage.begin(), InfoPage.end() - 160, text_memory.begin()));
      for (std::size_t i = pc::kPageBytes; i < pc::kTextBufferBytes; i += 2) {
        // A failed ASSERT leaves only this callback, so the show itself runs on.
        ASSERT_EQ(text_memory[i], ' ') << "offset " << i;
        ASSERT_EQ(text_memory[i + 1], 0x07);
      }
    }
  } spy;
  spy.machine = &run.machine;
  run.machine.AddObserver(&spy);
  ASSERT_EQ(run.Start(), 0);
  // Without this the test would pass even if the bracket never came and nothing was compared.
  EXPECT_TRUE(spy.checked);
}

TEST(ShowPage, ReplacesEveryCellWhateverTheScreenHeldAndParksTheCursor) {
  test::MachineRun run({});
  run.Start([] {
    LoadConsoleData();
    StartConsole();
    // An odd attribute and stray text make leftovers visible. The second ShowPage starts from a
    // finished page and a parked cursor, and must give the same result.
    CurrentAttr = 0x5A;
    ClearScreen();
    WriteText("noise");
    ShowPage(ContactPage);
    ShowPage(ContactPage);
  });
  const auto& text = run.machine.Video().text;
  EXPECT_TRUE(std::equal(ContactPage.begin(), ContactPage.end(), text.begin()));
  EXPECT_EQ(run.machine.Video().cursor_row, 25);
  EXPECT_EQ(run.machine.Video().cursor_column, 0);
  EXPECT_FALSE(run.machine.Video().CursorVisible()) << "below the screen";
  EXPECT_EQ(run.RowText(25), std::string(80, ' '));
}

TEST(FlushKeyboard, EmptiesAFullQueueAndTheNextKeyIsQueued) {
  test::MachineRun run({});
  run.Start([] {
    pc::Machine& pc = pc::ThePC();
    FlushKeyboard();  // empty: nothing changes
    EXPECT_FALSE(pc.KeyboardHasKey());
    // The BIOS queue is a ring of 16 words with one kept empty to tell full from empty, so 15 of
    // the 20 keys fit and 5 are refused.
    for (int i = 0; i < 20; ++i) pc.TypeKey(static_cast<std::uint16_t>(0x1E61 + i));
    FlushKeyboard();
    EXPECT_FALSE(pc.KeyboardHasKey());
    pc.TypeKey(0x1C0D);
    EXPECT_TRUE(pc.KeyboardHasKey());
    EXPECT_EQ(pc.KeyboardReadKey(), 0x1C0D);
  });
  const auto flushes = run.recorder.Of(Event::Kind::kFlush);
  ASSERT_EQ(flushes.size(), 2u);
  EXPECT_EQ(flushes[0].a, 0);
  EXPECT_EQ(flushes[1].a, 15) << "a full queue holds 15 keystrokes";
  int refused = 0;
  // A key event with b at 0 is a refused keystroke. The Enter typed after the flush is accepted
  // and adds nothing.
  for (const Event& key : run.recorder.Of(Event::Kind::kKey)) refused += key.b == 0;
  EXPECT_EQ(refused, 5);
}

TEST(CursorShape, HideThenRestoreGivesTheUnderlineWhateverCameBefore) {
  test::MachineRun run({});
  run.Start([] {
    // A full block comes first and the cursor is hidden twice, so a RestoreCursor that put back a
    // remembered shape would fail here.
    pc::ThePC().VideoSetCursorShape(0, 15);
    HideCursor();
    HideCursor();
    EXPECT_FALSE(pc::ThePC().Video().CursorVisible());
    RestoreCursor();
  });
  EXPECT_EQ(run.machine.PeekBiosWord(0x60), 0x0607);
  EXPECT_TRUE(run.machine.Video().CursorVisible());
  // The BIOS scales shapes given for an 8-line cell to the 16-line one: 6 and 7 become 13 and 14,
  // while its data word keeps the 0x0607 it was given.
  EXPECT_EQ(run.machine.Video().cursor_start_line, 13) << "the underline at the cell's bottom";
  EXPECT_EQ(run.machine.Video().cursor_end_line, 14);
}

}  // namespace
