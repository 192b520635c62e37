// The renderer: what a terminal shows after its bytes, and how few bytes
// it takes to get there.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/terminal/renderer.h"
#include "pc/cp437.h"
#include "pc/video.h"
#include "tests/support/screens.h"
#include "tests/support/terminal_vt.h"

namespace {

using host::ColourMode;
using host::TerminalRenderer;
using host::TerminalSize;
using test::VtScreen;

// Checks the renderer in two ways: small changes against the exact escape strings, and whole
// screens by feeding the bytes to a VtScreen and comparing it with the PC's video state cell by
// cell. Render() gets the full state each time and returns the bytes that lead from the picture it
// last sent to the new one, so a test typically renders once as a baseline, changes the state and
// renders again. Tests that alter the DAC between two renders raise video.generation with it. The
// final screen and the colour matching are tested without a renderer.
constexpr TerminalSize kExact = {80, 25};

void SetCell(pc::VideoState& video, int row, int column, std::uint8_t character,
             std::uint8_t attribute) {
  // Cells lie row by row, two bytes each: row 2, column 5 is cell 165, with its character at 330
  // and its attribute at 331.
  const auto i = static_cast<std::size_t>((row * 80 + column) * 2);
  video.text[i] = character;
  video.text[i + 1] = attribute;
}

std::uint8_t AttributeAt(const pc::VideoState& video, int row, int column) {
  return video.text[static_cast<std::size_t>((row * 80 + column) * 2 + 1)];
}

// A page that uses every character and every attribute.
pc::VideoState BusyPage() {
  pc::VideoState video = test::Mode3Screen();
  for (int i = 0; i < 2000; ++i) {
    // Both values wrap at 256. As 7 is odd, i * 7 runs through all 256 attributes before it
    // repeats, so 256 cells in a row hold each character and each attribute once.
    SetCell(video, i / 80, i % 80, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7));
  }
  return video;
}

std::uint32_t VtRgb(const std::array<std::uint8_t, 3>& rgb) {
  return test::kVtRgb | static_cast<std::uint32_t>(rgb[0]) << 16 |
         static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
}

// Every cell of the modelled screen as the terminal shows it, at (top, left).
void ExpectShows(const VtScreen& vt, const pc::VideoState& video, int top = 0, int left = 0) {
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const auto i = static_cast<std::size_t>((row * 80 + column) * 2);
      const std::uint8_t attribute = video.text[i + 1];
      const test::VtCell& cell = vt.At(top + row, left + column);
      // Attribute bit 7 means blink or a bright background, depending on the mode. 0xCE has
      // background 4 with blinking on and 12 with it off.
      const int background = video.blink_enabled ? (attribute >> 4) & 7 : attribute >> 4;
      ASSERT_EQ(cell.glyph, pc::kCp437[video.text[i]]) << "row " << row << " column " << column;
      ASSERT_EQ(cell.background, VtRgb(video.ColourRgb(background)))
          << "row " << row << " column " << column;
      if (host::IsBlank(video.text[i])) continue;  // nothing of the foreground shows
      ASSERT_EQ(cell.foreground, VtRgb(video.ColourRgb(attribute & 15)))
          << "row " << row << " column " << column;
      ASSERT_EQ(cell.blink, video.blink_enabled && (attribute & 0x80) != 0)
          << "row " << row << " column " << column;
    }
  }
}

TEST(TerminalRenderer, FirstFrameDrawsEveryCellInItsGlyphAndColours) {
  const pc::VideoState video = BusyPage();
  TerminalRenderer renderer;
  VtScreen vt(80, 25);
  vt.Feed(renderer.Render(video, kExact, ColourMode::kTrueColour));
  EXPECT_EQ(vt.WrittenCount(), 2000);
  ExpectShows(vt, video);
}

TEST(TerminalRenderer, FadeOfTheTextColoursLeavesBlanksAlone) {
  pc::VideoState video = test::Mode3Screen();
  SetCell(video, 3, 3, 'T', 0x07);
  TerminalRenderer renderer;
  renderer.Render(video, kExact, ColourMode::kTrueColour);
  // Register 7's red, green and blue. The blanks share the faded colour but show none of it, so
  // just the T at row 3, column 3 is sent, at 4;4 because the terminal counts from 1. The black
  // background is still set and is not repeated.
  video.dac[7 * 3] = video.dac[7 * 3 + 1] = video.dac[7 * 3 + 2] = 0x10;
  ++video.generation;
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour),
            "\x1b[4;4H\x1b[38;2;64;64;64mT");
}

TEST(TerminalRenderer, UniformScreenSetsItsStyleOnceAndMovesOnlyAtRowEnds) {
  pc::VideoState video = test::Mode3Screen();
  video.cursor_disabled = false;  // 13-14 at the top left: an underline
  video.cursor_start_line = 13;
  video.cursor_end_line = 14;
  TerminalRenderer renderer;
  std::string expected = "\x1b[0m\x1b[2J";
  for (int row = 1; row <= 25; ++row) {
    // Each row is reached by an absolute move. The style carries over from row to row, so it
    // appears in the first one alone.
    expected += "\x1b[" + std::to_string(row) + ";1H";
    if (row == 1) expected += "\x1b[48;2;0;0;0m";  // blanks: the background alone
    expected += std::string(80, ' ');
  }
  // The cursor comes last, after the cells: first its shape, a steady underline, then its place,
  // then it is made visible.
  expected += "\x1b[4 q\x1b[1;1H\x1b[?25h";
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour), expected);
}

TEST(TerminalRenderer, UnchangedScreenSendsNothing) {
  pc::VideoState video = BusyPage();
  TerminalRenderer renderer;
  renderer.Render(video, kExact, ColourMode::kTrueColour);
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour), "");
  // The BIOS wrote the DAC, but with the values it had.
  ++video.generation;
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour), "");
}

// The change is made at row 2, column 5, which the terminal calls 3;6. A space whose foreground
// alone differs looks the same as before, so its expected output is empty.
struct OneCellCase {
  const char* name;
  std::uint8_t character;
  std::uint8_t attribute;
  std::string expected;
};

TEST(TerminalRenderer, OneChangedCellSendsOnlyThatCell) {
  // After the blank page the pen has a black background and no foreground.
  const OneCellCase cases[] = {
      {"first text", 'x', 0x07, "\x1b[3;6H\x1b[38;2;170;170;170mx"},
      {"blank on the same background", ' ', 0x0F, ""},
      {"blank on a new background", 0xFF, 0x1F, "\x1b[3;6H\x1b[48;2;0;0;170m\xc2\xa0"},
      {"new foreground and background", 'x', 0x1F, "\x1b[3;6H\x1b[38;2;255;255;255;48;2;0;0;170mx"},
      {"both and blink", 0xDB, 0x9E, "\x1b[3;6H\x1b[5;38;2;255;255;85;48;2;0;0;170m\xe2\x96\x88"},
  };
  // 0x9E shows how an attribute comes apart: bit 7 is blink (5), the next three bits are
  // background 1 (0;0;170) and the low four are foreground 14 (255;255;85). The three go out in
  // one sequence.
  for (const OneCellCase& c : cases) {
    pc::VideoState video = test::Mode3Screen();
    TerminalRenderer renderer;
    renderer.Render(video, kExact, ColourMode::kTrueColour);
    SetCell(video, 2, 5, c.character, c.attribute);
    EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour), c.expected) << c.name;
  }
}

// Going over a gap costs either its cells again or a cursor jump. Two spaces are 2 bytes against 4
// for ESC [2C, so they are rewritten; ten are more than the 5 bytes of ESC [10C, so they are
// jumped. In another style the rewrite would also need colour codes. The gap is second_column - 1
// cells wide, and a gap of one is rewritten too.
struct GapCase {
  const char* name;
  int second_column;
  std::uint8_t gap_attribute;
  std::string expected;
};

TEST(TerminalRenderer, ShortGapInTheSameStyleIsRewrittenLongerOnesJumped) {
  const GapCase cases[] = {
      {"two cells rewritten", 3, 0x07, "\x1b[1;1Ha  b"},
      {"ten cells jumped", 11, 0x07, "\x1b[1;1Ha\x1b[10Cb"},
      {"one cell jumped", 2, 0x07, "\x1b[1;1Ha b"},
      {"gap in another style jumped", 3, 0x1F, "\x1b[1;1Ha\x1b[2Cb"},
  };
  for (const GapCase& c : cases) {
    pc::VideoState video = test::Mode3Screen();
    for (int column = 1; column < c.second_column; ++column)
      SetCell(video, 0, column, ' ', c.gap_attribute);
    TerminalRenderer renderer;
    renderer.Render(video, kExact, ColourMode::kTrueColour);
    // Leave the pen grey on black, as after the blank page.
    SetCell(video, 24, 79, 'z', 0x07);
    // The z makes the terminal's current colours those of attribute 07h, which a and b use too, so
    // the expected strings hold no colour codes.
    renderer.Render(video, kExact, ColourMode::kTrueColour);
    SetCell(video, 0, 0, 'a', 0x07);
    SetCell(video, 0, c.second_column, 'b', 0x07);
    EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour), c.expected) << c.name;
  }
}

// The cells the terminal was sent are the ones whose look changed, but for
// short runs of unchanged cells written again between two changed ones on
// a row (cheaper than a cursor jump).
void ExpectSentOnlyChangedCells(const VtScreen& vt, const std::array<bool, 2000>& changed,
                                const std::string& what) {
  // A jump over up to nine cells takes four bytes, as many as four one-byte characters.
  constexpr int kLongestRewrite = 4;
  for (int row = 0; row < 25; ++row) {
    // -1 means that no changed cell has been met on this row yet, so an unchanged cell sent ahead
    // of the first changed one fails. It starts anew on each row, as a gap may not run over a
    // row's end.
    int last_changed = -1;
    for (int column = 0; column < 80; ++column) {
      const int i = row * 80 + column;
      const bool written = vt.At(row, column).written;
      if (changed[static_cast<std::size_t>(i)]) {
        ASSERT_TRUE(written) << what << ": changed cell not sent, row " << row << " column "
                             << column;
        last_changed = column;
        continue;
      }
      if (!written) continue;
      // An unchanged cell sent: only inside a short gap that a changed cell ends.
      int next_changed = column;
      while (next_changed < 80 && !changed[static_cast<std::size_t>(row * 80 + next_changed)]) {
        ++next_changed;
      }
      // With changed cells at columns 3 and 8 the gap is 8 - 3 - 1 = 4 cells and may be rewritten;
      // with 3 and 9 it is 5 and must be jumped.
      ASSERT_TRUE(last_changed >= 0 && next_changed < 80 &&
                  next_changed - last_changed - 1 <= kLongestRewrite)
          << what << ": unchanged cell sent, row " << row << " column " << column;
    }
  }
}

// Whether the cell's look depends on text colour `colour`.
bool UsesColour(std::uint8_t character, std::uint8_t attribute, int colour) {
  // A blank depends on its background alone. The background is masked to three bits because bit 7
  // is blink here, so colours 8 to 15 can match as foreground only.
  return (!host::IsBlank(character) && (attribute & 15) == colour) ||
         ((attribute >> 4) & 7) == colour;
}

std::uint8_t CharacterAt(const pc::VideoState& video, int row, int column) {
  return video.text[static_cast<std::size_t>((row * 80 + column) * 2)];
}

TEST(TerminalRenderer, DacChangeResendsExactlyTheCellsInThatColour) {
  pc::VideoState video = BusyPage();
  TerminalRenderer renderer;
  VtScreen vt(80, 25);
  vt.Feed(renderer.Render(video, kExact, ColourMode::kTrueColour));
  // Drops the marks of the first frame, so that the cells marked as written from here on are those
  // of the next one.
  vt.ForgetWrites();

  video.dac[1 * 3 + 2] = 0x20;  // blue a little darker
  ++video.generation;
  vt.Feed(renderer.Render(video, kExact, ColourMode::kTrueColour));

  std::array<bool, 2000> changed{};
  for (int i = 0; i < 2000; ++i) {
    // Text colour 1 (blue) lives in DAC register 1.
    changed[static_cast<std::size_t>(i)] =
        UsesColour(CharacterAt(video, i / 80, i % 80), AttributeAt(video, i / 80, i % 80), 1);
  }
  ExpectSentOnlyChangedCells(vt, changed, "DAC 1");
  ExpectShows(vt, video);
}

TEST(TerminalRenderer, EveryFadeStepShowsItsColoursAndResendsOnlyChangedCells) {
  pc::VideoState video = BusyPage();
  // Each step is scaled from this copy. Scaling the already scaled values would add up their
  // rounding and fade too fast.
  const auto full = video.dac;
  TerminalRenderer renderer;
  VtScreen vt(80, 25);
  vt.Feed(renderer.Render(video, kExact, ColourMode::kTrueColour));
  for (int step = 24; step >= 0; --step) {
    const pc::VideoState before = video;
    for (std::size_t k = 0; k < 64 * 3; ++k) {
      video.dac[k] = static_cast<std::uint8_t>(full[k] * step / 25);
    }
    ++video.generation;
    vt.ForgetWrites();
    vt.Feed(renderer.Render(video, kExact, ColourMode::kTrueColour));
    ExpectShows(vt, video);
    std::array<bool, 2000> changed{};
    for (int i = 0; i < 2000; ++i) {
      const std::uint8_t a = AttributeAt(video, i / 80, i % 80);
      const bool blank = host::IsBlank(CharacterAt(video, i / 80, i % 80));
      // The looks are compared by their resolved colours, since a step need not change a colour: a
      // DAC value of 21 gives 21 * 1 / 25 = 0 at step 1 and 0 again at step 0, and such cells must
      // not be sent.
      changed[static_cast<std::size_t>(i)] =
          (!blank && before.ColourRgb(a & 15) != video.ColourRgb(a & 15)) ||
          before.ColourRgb((a >> 4) & 7) != video.ColourRgb((a >> 4) & 7);
    }
    ExpectSentOnlyChangedCells(vt, changed, "step " + std::to_string(step));
  }
}

TEST(TerminalRenderer, BlinkBitIsBrightBackgroundWhenBlinkingIsOff) {
  pc::VideoState video = test::Mode3Screen();
  SetCell(video, 0, 0, 'B', 0xCE);  // yellow on red, blinking; or on light red
  video.blink_enabled = false;
  TerminalRenderer renderer;
  VtScreen vt(80, 25);
  vt.Feed(renderer.Render(video, kExact, ColourMode::kTrueColour));
  EXPECT_FALSE(vt.At(0, 0).blink);
  EXPECT_EQ(vt.At(0, 0).background, test::kVtRgb | 0xFF5555);

  // Just the blink switch changes, no byte of the text and not the generation, and the cell still
  // has to be drawn again.
  video.blink_enabled = true;
  vt.Feed(renderer.Render(video, kExact, ColourMode::kTrueColour));
  EXPECT_TRUE(vt.At(0, 0).blink);
  EXPECT_EQ(vt.At(0, 0).background, test::kVtRgb | 0xAA0000);
}

struct XtermCase {
  const char* name;
  std::array<std::uint8_t, 3> rgb;
  int expected;
};

TEST(TerminalRenderer, NearestXtermColourTakesTheCubeOrTheGreyRamp) {
  // The cube's number is 16 + 36 * red + 6 * green + blue, with steps at 0, 95, 135, 175, 215 and
  // 255; the grey ramp starts at 232 and goes up by ten from 8. Brown, 170 85 0, is nearest to
  // steps 3, 1 and 0: 16 + 108 + 6 = 130. Light grey is 2 away from the ramp's 168 but 5 from the
  // cube's 175, so it becomes 232 + 16 = 248.
  const XtermCase cases[] = {
      {"black", {0, 0, 0}, 16},
      {"white", {255, 255, 255}, 231},
      {"light grey is a ramp grey", {170, 170, 170}, 248},
      {"mid grey exactly on the ramp", {128, 128, 128}, 244},
      {"dark grey 85", {85, 85, 85}, 240},
      {"blue", {0, 0, 170}, 19},
      {"light blue", {85, 85, 255}, 63},
      {"light red", {255, 85, 85}, 203},
      {"brown", {170, 85, 0}, 130},
      {"yellow", {255, 255, 85}, 227},
      {"a fade step of cyan", {0, 61, 61}, 23},
  };
  for (const XtermCase& c : cases) {
    EXPECT_EQ(host::NearestXterm256(c.rgb[0], c.rgb[1], c.rgb[2]), c.expected) << c.name;
  }
}

TEST(TerminalRenderer, PaletteModeSendsXtermColourNumbers) {
  pc::VideoState video = test::Mode3Screen();
  TerminalRenderer renderer;
  renderer.Render(video, kExact, ColourMode::kPalette256);
  SetCell(video, 0, 0, 'x', 0x1E);
  // 0x1E is yellow on blue: foreground 14 becomes 16 + 180 + 30 + 1 = 227 and background 1 becomes
  // 16 + 3 = 19.
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kPalette256),
            "\x1b[1;1H\x1b[38;5;227;48;5;19mx");

  VtScreen vt(80, 25);
  TerminalRenderer fresh;
  vt.Feed(fresh.Render(video, kExact, ColourMode::kPalette256));
  EXPECT_EQ(vt.At(0, 0).foreground, test::kVtIndexed | 227);
  // Black is sent as the cube's 16 and not as colour 0, which a terminal's own theme may change.
  EXPECT_EQ(vt.At(0, 1).background, test::kVtIndexed | 16);
}

TEST(TerminalRenderer, PaletteModeSendsNothingWhenAFadeStepLandsOnTheSameColours) {
  pc::VideoState video = test::Mode3Screen();
  SetCell(video, 0, 0, 'x', 0x07);
  TerminalRenderer renderer;
  renderer.Render(video, kExact, ColourMode::kPalette256);
  // The comparison has to be made on the colour number that would be sent, not on the DAC value,
  // or each step of a slow fade would send cells that look the same.
  video.dac[7 * 3] = 0x29;  // grey 170 -> 166: still xterm 248
  ++video.generation;
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kPalette256), "");
}

struct CursorCase {
  const char* name;
  std::uint8_t start_line;
  std::uint8_t end_line;
  bool disabled;
  std::uint8_t row;
  std::uint8_t column;
  bool visible;
  int style;  // DECSCUSR
};

TEST(TerminalRenderer, CursorShowsTheShapeAndPlaceTheCrtControllerDraws) {
  // The scan lines pick the shape: the low one or two lines become a steady underline (4), half
  // the cell or more a steady block (2). No cursor shows if it is switched off, starts after its
  // end or below the 16 lines of the cell, or stands outside the 80 x 25 cells.
  const CursorCase cases[] = {
      {"underline 13-14", 13, 14, false, 4, 9, true, 4},
      {"bottom line 15", 15, 15, false, 24, 79, true, 4},
      {"full block 0-15", 0, 15, false, 4, 9, true, 2},
      {"half block 8-15", 8, 15, false, 4, 9, true, 2},
      {"switched off", 13, 14, true, 4, 9, false, 0},
      {"start after end", 14, 13, false, 4, 9, false, 0},
      {"start below the cell", 16, 17, false, 4, 9, false, 0},
      {"below the screen", 13, 14, false, 25, 0, false, 0},
      {"right of the screen", 13, 14, false, 0, 80, false, 0},
  };
  for (const CursorCase& c : cases) {
    pc::VideoState video = test::Mode3Screen();
    video.cursor_start_line = c.start_line;
    video.cursor_end_line = c.end_line;
    video.cursor_disabled = c.disabled;
    video.cursor_row = c.row;
    video.cursor_column = c.column;
    TerminalRenderer renderer;
    VtScreen vt(100, 30);
    vt.Feed(renderer.Render(video, {100, 30}, ColourMode::kTrueColour));
    EXPECT_EQ(vt.cursor_visible, c.visible) << c.name;
    if (!c.visible) continue;
    EXPECT_EQ(vt.cursor_style, c.style) << c.name;
    // The 100 x 30 terminal leaves a margin of 2 rows and 10 columns, and the cursor has to move
    // with the centred screen.
    EXPECT_EQ(vt.cursor_row, c.row + 2) << c.name;
    EXPECT_EQ(vt.cursor_column, c.column + 10) << c.name;
  }
}

TEST(TerminalRenderer, CursorChangesSendOnlyWhatChanged) {
  pc::VideoState video = test::Mode3Screen();
  video.cursor_disabled = false;
  TerminalRenderer renderer;
  renderer.Render(video, kExact, ColourMode::kTrueColour);

  video.cursor_row = 4;
  video.cursor_column = 9;
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour), "\x1b[5;10H") << "moved";
  video.cursor_start_line = 0;
  video.cursor_end_line = 15;
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour), "\x1b[2 q") << "reshaped";
  video.cursor_disabled = true;
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour), "\x1b[?25l") << "hidden";
  video.cursor_disabled = false;
  // Shape and place are sent again although neither differs from before the cursor was hidden, and
  // both come ahead of the sequence that shows it.
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour), "\x1b[2 q\x1b[5;10H\x1b[?25h")
      << "shown again";
  SetCell(video, 0, 0, 'x', 0x07);
  // Writing the cell leaves the terminal's cursor behind the x, so it is moved back to row 4,
  // column 9, even though the PC's cursor did not move.
  EXPECT_EQ(renderer.Render(video, kExact, ColourMode::kTrueColour),
            "\x1b[1;1H\x1b[38;2;170;170;170mx\x1b[5;10H")
      << "a cell written: the cursor goes back";
}

TEST(TerminalRenderer, BiggerTerminalShowsTheScreenCentred) {
  const pc::VideoState video = BusyPage();
  TerminalRenderer renderer;
  VtScreen vt(101, 30);
  // An odd width: 21 columns are left over, 10 go to the left and 11 to the right.
  vt.Feed(renderer.Render(video, {101, 30}, ColourMode::kTrueColour));
  ExpectShows(vt, video, 2, 10);
  EXPECT_EQ(vt.WrittenCount(), 2000) << "nothing outside the screen";
}

TEST(TerminalRenderer, SmallTerminalShowsAMessageInsteadAndRedrawsWhenBigEnough) {
  const pc::VideoState video = BusyPage();
  TerminalRenderer renderer;
  VtScreen vt(40, 25);
  vt.Feed(renderer.Render(video, {40, 25}, ColourMode::kTrueColour));
  // The fortieth character of the message is the space after 80, so the break falls between two
  // words and the rows joined with a space give the message back.
  EXPECT_EQ(vt.RowText(0) + " " + vt.RowText(1),
            "hitakey needs a terminal of at least 80 x 25; this one is 40 x 25");
  EXPECT_EQ(vt.RowText(2), "");
  EXPECT_FALSE(vt.cursor_visible);
  EXPECT_EQ(renderer.Render(video, {40, 25}, ColourMode::kTrueColour), "")
      << "the message is sent once";

  // The new model starts empty, so it matches only if the whole screen is sent again. The one
  // clear is what takes the message off a real terminal.
  VtScreen bigger(80, 25);
  bigger.Feed(renderer.Render(video, kExact, ColourMode::kTrueColour));
  EXPECT_EQ(bigger.clears, 1);
  ExpectShows(bigger, video);
}

TEST(TerminalRenderer, TooSmallMessageNamesTheSize) {
  EXPECT_EQ(host::TooSmallMessage({79, 24}),
            "hitakey needs a terminal of at least 80 x 25; this one is 79 x 24");
}

TEST(TerminalRenderer, ResizeOrInvalidateRedrawsEverything) {
  const pc::VideoState video = BusyPage();
  TerminalRenderer renderer;
  renderer.Render(video, kExact, ColourMode::kTrueColour);

  VtScreen resized(90, 27);
  // Margins here are (27 - 25) / 2 = 1 row and (90 - 80) / 2 = 5 columns.
  resized.Feed(renderer.Render(video, {90, 27}, ColourMode::kTrueColour));
  EXPECT_EQ(resized.clears, 1);
  ExpectShows(resized, video, 1, 5);

  // Size and state stay as they were, so without this call the next Render() would return nothing.
  renderer.Invalidate();
  VtScreen again(90, 27);
  again.Feed(renderer.Render(video, {90, 27}, ColourMode::kTrueColour));
  EXPECT_EQ(again.WrittenCount(), 2000);
  ExpectShows(again, video, 1, 5);
}

void WriteText(pc::VideoState& video, int row, std::string_view text, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bytes are used as character codes directly, which holds for ASCII. Text longer than 80
    // would run on into the next row, as nothing here stops at the row's end.
    SetCell(video, row, static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attribute);
  }
}

TEST(TerminalRenderer, FinalScreenPrintsRowsDownToTheCursorTrimmed) {
  pc::VideoState video = test::Mode3Screen();
  WriteText(video, 0, "Code by Davrin 1997", 0x07);
  WriteText(video, 2, "I know", 0x0F);
  WriteText(video, 5, "below the cursor", 0x07);
  // With the cursor at row 3, column 0, rows 0 to 2 are printed and nothing of row 3. The empty
  // row 1 is a bare line end without colours, and the text on row 5 is left out.
  video.cursor_row = 3;
  video.cursor_column = 0;
  std::string out;
  host::AppendFinalScreen(video, ColourMode::kTrueColour, out);
  EXPECT_EQ(out,
            "\x1b[38;2;170;170;170;48;2;0;0;0mCode by Davrin 1997\x1b[0m\r\n"
            "\r\n"
            "\x1b[38;2;255;255;255;48;2;0;0;0mI know\x1b[0m\r\n"
            "\x1b[0m");
}

TEST(TerminalRenderer, FinalScreenStopsAtTheCursorColumnOnItsRow) {
  pc::VideoState video = test::Mode3Screen();
  WriteText(video, 0, "A>tail", 0x07);
  video.cursor_row = 0;
  video.cursor_column = 2;
  std::string out;
  host::AppendFinalScreen(video, ColourMode::kPalette256, out);
  // Column 2 cuts the row after A>, and no line end follows, so later output goes on right behind
  // it. The first reset closes the row's colours, the second closes the whole screen.
  EXPECT_EQ(out, "\x1b[38;5;248;48;5;16mA>\x1b[0m\x1b[0m");
}

// ---- Sixteen colours and none ------------------------------------------------

struct SixteenCase {
  const char* name;
  ColourMode mode;
  std::uint8_t fade_percent;  // of the mode's DAC values
  const char* expected;       // the bytes up to "A" in 0Ch, "b" in 07h, "C" in 1Fh
};

TEST(TerminalRenderer, SixteenColoursAreTheStandardOnesAndNoneIsBoldOnly) {
  const SixteenCase cases[] = {
      // Light red is bright red (91), light grey white (37) after bold ends,
      // white on blue 97;44.
      {"16 at full strength", ColourMode::kPalette16, 100,
       "\x1b[0m\x1b[2J\x1b[1;1H\x1b[91;40mA\x1b[22;37mb\x1b[97;44mC"},
      // Half way the colours fall to the nearest standard ones: light red to
      // red, light grey and white to dark grey, the blue to black.
      {"16 half faded", ColourMode::kPalette16, 50,
       "\x1b[0m\x1b[2J\x1b[1;1H\x1b[31;40mA\x1b[90mbC"},
      // On the console the numbers stay while the palette fades.
      {"console half faded", ColourMode::kConsolePalette, 50,
       "\x1b[0m\x1b[2J\x1b[1;1H\x1b[91;40mA\x1b[22;37mb\x1b[97;44mC"},
      // No colour at all, not even the background's.
      {"none", ColourMode::kNone, 100, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[1mA\x1b[22mb\x1b[1mC"},
  };
  for (const SixteenCase& c : cases) {
    pc::VideoState video = test::Mode3Screen();
    for (std::size_t i = 0; i < video.dac.size(); ++i) {
      // Whole-number scaling: at 50 percent 63 becomes 31 and 42 becomes 21, which is dark grey's
      // own value, so faded light grey lands exactly on dark grey.
      video.dac[i] = static_cast<std::uint8_t>(video.dac[i] * c.fade_percent / 100);
    }
    for (std::size_t i = 0; i < pc::kPageBytes; i += 2) video.text[i + 1] = 0x00;
    SetCell(video, 0, 0, 'A', 0x0C);
    SetCell(video, 0, 1, 'b', 0x07);
    SetCell(video, 0, 2, 'C', 0x1F);
    TerminalRenderer renderer;
    const std::string out(renderer.Render(video, kExact, c.mode));
    // The three cells are neighbours, so no cursor jump, which would end in a C of its own, comes
    // before the letter C.
    EXPECT_EQ(out.substr(0, out.find('C') + 1), c.expected) << c.name;
    if (c.mode == ColourMode::kNone) {
      // Only 0, 1 and 22 among the SGR codes.
      for (std::size_t at = out.find("\x1b["); at != std::string::npos;
           at = out.find("\x1b[", at + 1)) {
        // The codes run up to the first character that is neither digit nor semicolon. An m there
        // makes it a colour or style sequence; others, such as a cursor move or ESC [?25l, which
        // stops at its question mark, are passed over. The allowed codes are reset, bold and bold
        // off.
        const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
        if (out[end] != 'm') continue;
        const std::string codes = out.substr(at + 2, end - at - 2);
        EXPECT_TRUE(codes == "0" || codes == "1" || codes == "22") << codes;
      }
    }
  }
}

}  // namespace
