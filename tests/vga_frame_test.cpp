// The VGA's picture in mode 3, drawn from the text buffer, palette, DAC and
// font: cells, the ninth column, blinking, the cursor, colours.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "pc/video.h"
#include "tests/support/screens.h"
#include "vga/vga_frame.h"

namespace {

using host::BlinkPhase;
using host::VgaFrame;
using Rgb = std::array<std::uint8_t, 3>;

// Bit patterns aside, these two move the cursor and the text together. Tests that must tell the
// two apart spell out a mixed phase in place.
constexpr BlinkPhase kShown{.cursor_shown = true, .blinking_text_shown = true};
constexpr BlinkPhase kHidden{.cursor_shown = false, .blinking_text_shown = false};

// A font in which every glyph line of code c is c itself, so each cell's
// pixels spell out its character code.
host::VgaFont CodeFont() {
  // Bit 7 is the leftmost pixel, so code A5h (1010 0101) lights pixels 0, 2, 5 and 7 on each of
  // its lines. A test picks a code for its bits, not for the character's usual shape.
  host::VgaFont font;
  for (int code = 0; code < 256; ++code)
    font.glyph_rows[code].fill(static_cast<std::uint8_t>(code));
  return font;
}

// A cell is two bytes, the character and then its attribute. Column 3 of row 2 is cell 2 * 80 + 3
// = 163, so its bytes are 326 and 327. Nothing checks the range: callers keep to columns 0-79 and
// rows 0-24.
void Put(pc::VideoState& video, int column, int row, std::uint8_t character, std::uint8_t attr) {
  const std::size_t at = static_cast<std::size_t>(row * pc::kTextColumns + column) * 2;
  video.text[at] = character;
  video.text[at + 1] = attr;
}

// Tests change `video_`, call Render and then read pixels back out of `frame_`. The glyphs are
// built once for each test, and a change to `video_` shows in the pixels only after another
// Render.
class FrameTest : public testing::Test {
 protected:
  // Returns `frame_` itself, so the next Render overwrites what an earlier reference shows. Copy
  // the result to compare two pictures.
  const VgaFrame& Render(BlinkPhase phase = kShown) {
    host::RenderVgaFrame(video_, glyphs_, phase, frame_);
    return frame_;
  }
  // Pixel `x` (0-8) of scan line `line` in the cell at `column`, `row`.
  Rgb CellPixel(int column, int row, int x, int line) const {
    // Cells are 9 pixels by 16 lines with no gap, so x = 8 is the ninth column and x = 9 would
    // already be the next cell.
    const std::uint8_t* p = frame_.Pixel(column * 9 + x, row * 16 + line);
    return {p[0], p[1], p[2]};
  }
  // Asks the current `video_`, so expected colours follow its palette and DAC. Tests that use it
  // check which colour number was chosen; the conversion to RGB is checked against plain numbers
  // in ColoursGoThroughTheAttributePaletteAndTheDacSixBitsToEight.
  Rgb Colour(int colour) const { return video_.ColourRgb(colour); }

  host::CellGlyphs glyphs_ = host::MakeCellGlyphs(CodeFont());
  pc::VideoState video_ = test::Mode3Screen();
  VgaFrame frame_;
};

TEST(FrameGeometry, IsEightyNineByNineteenPixelCellsAcrossAndTwentyFiveSixteenLineRowsDown) {
  // 80 * 9 = 720 pixels across and 25 * 16 = 400 lines down.
  EXPECT_EQ(host::kFrameWidthPixels, 720);
  EXPECT_EQ(host::kFrameHeightPixels, 400);
  // A frame has its full size, three bytes a pixel, before anything is drawn into it.
  EXPECT_EQ(VgaFrame().rgb.size(), 720u * 400u * 3u);
}

TEST_F(FrameTest, GlyphBitsBecomeTheCellsFirstEightPixelsLeftmostBitFirst) {
  Put(video_, 3, 2, 0xA5, 0x1E);  // 1010 0101, yellow on blue
  Render();
  const Rgb fg = Colour(14);
  const Rgb bg = Colour(1);
  // The first eight entries are the bits of A5h from the left. The ninth is background, although
  // the eighth is lit, because A5h lies outside C0h-DFh.
  const Rgb expected[9] = {fg, bg, fg, bg, bg, fg, bg, fg, bg};
  for (int line = 0; line < 16; ++line) {
    for (int x = 0; x < 9; ++x) EXPECT_EQ(CellPixel(3, 2, x, line), expected[x]) << x;
  }
  // The neighbours keep their own colours.
  EXPECT_EQ(CellPixel(4, 2, 0, 0), Colour(0));
  // The last pixel of the cell to the left, on its bottom line: a cell drawn one pixel too early
  // would show here, as one drawn too wide would in the check above.
  EXPECT_EQ(CellPixel(2, 2, 8, 15), Colour(0));
}

struct NinthColumnCase {
  std::uint8_t code;
  bool repeats_eighth;
};

// FrameTest is already a testing::Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base.
class NinthColumnTest : public FrameTest, public testing::WithParamInterface<NinthColumnCase> {};

TEST_P(NinthColumnTest, RepeatsTheEighthForLineGraphicsC0hToDFhOnlyAndIsBackgroundOtherwise) {
  const NinthColumnCase& c = GetParam();
  Put(video_, 0, 0, c.code, 0x0F);
  Render();
  // Every code used here has its lowest bit set: the eighth pixel is lit.
  ASSERT_EQ(CellPixel(0, 0, 7, 5), Colour(15));
  EXPECT_EQ(CellPixel(0, 0, 8, 5), c.repeats_eighth ? Colour(15) : Colour(0));
}

// Both edges of the range are covered by the nearest codes with bit 0 set: BFh and C1h at the
// lower end, DFh and E1h at the upper. C0h and E0h are even, so their eighth pixel is dark and
// either rule would give the same ninth.
INSTANTIATE_TEST_SUITE_P(Codes, NinthColumnTest,
                         testing::Values(NinthColumnCase{0xBF, false}, NinthColumnCase{0xC1, true},
                                         NinthColumnCase{0xC5, true}, NinthColumnCase{0xDB, true},
                                         NinthColumnCase{0xDF, true}, NinthColumnCase{0xE1, false},
                                         NinthColumnCase{0xB3, false}, NinthColumnCase{0x41, false},
                                         NinthColumnCase{0xFF, false}),
                         [](const auto& test_case) {
                           // Names of parameterised tests may hold only letters, digits and
                           // underscores, and must differ within the suite. "xBF" and its
                           // terminator take four of the eight bytes.
                           char name[8];
                           std::snprintf(name, sizeof name, "x%02X", test_case.param.code);
                           return std::string(name);
                         });

TEST_F(FrameTest, NinthColumnOfLineGraphicsStaysBackgroundWhereTheEighthIsUnlit) {
  // C4h is in the repeating range, so the ninth column must copy the eighth pixel and not simply
  // be lit for line graphics.
  Put(video_, 0, 0, 0xC4, 0x0F);  // 1100 0100: the eighth pixel is dark
  Render();
  EXPECT_EQ(CellPixel(0, 0, 8, 0), Colour(0));
}

struct BlinkCase {
  // Becomes the test's name suffix, so it must be unique and hold no spaces.
  const char* name;
  bool blink_enabled;
  std::uint8_t attr;
  BlinkPhase phase;
  int glyph_colour;       // colour of the lit pixels
  int background_colour;  // colour of the others
};

class BlinkTest : public FrameTest, public testing::WithParamInterface<BlinkCase> {};

TEST_P(BlinkTest, CellTakesItsColoursFromTheAttributeAndPhase) {
  const BlinkCase& c = GetParam();
  video_.blink_enabled = c.blink_enabled;
  // F0h lights pixels 0-3 and leaves 4-7 dark, so pixel 0 samples the glyph's colour and pixel 6
  // the background's.
  Put(video_, 10, 5, 0xF0, c.attr);  // left half lit
  Render(c.phase);
  EXPECT_EQ(CellPixel(10, 5, 0, 8), Colour(c.glyph_colour));
  EXPECT_EQ(CellPixel(10, 5, 6, 8), Colour(c.background_colour));
}

// CEh is 1100 1110: the glyph is colour 14. With blinking on, bits 4-6 give background 4 and bit 7
// makes the glyph vanish into it in the hidden phase. With blinking off, all of bits 4-7 count and
// the background is 12. 4Eh differs only in bit 7, so it stays steady.
INSTANTIATE_TEST_SUITE_P(Attributes, BlinkTest,
                         testing::Values(
                             // Bit 7 blinks: the background uses colours 0-7 only.
                             BlinkCase{"BlinkingShown", true, 0xCE, kShown, 14, 4},
                             BlinkCase{"BlinkingHidden", true, 0xCE, kHidden, 4, 4},
                             BlinkCase{"BlinkingHiddenCursorPhaseShown",
                                       true,
                                       0xCE,
                                       {.cursor_shown = true, .blinking_text_shown = false},
                                       4,
                                       4},
                             BlinkCase{"SteadyInHiddenPhase", true, 0x4E, kHidden, 14, 4},
                             // Blinking off: bit 7 selects the bright backgrounds 8-15.
                             BlinkCase{"BrightBackground", false, 0xCE, kShown, 14, 12},
                             BlinkCase{"BrightBackgroundDoesNotBlink", false, 0xCE, kHidden, 14,
                                       12}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(FrameTest, ColoursGoThroughTheAttributePaletteAndTheDacSixBitsToEight) {
  // Colour 2 now leads to DAC register 40, whose three bytes, red, green and blue, start at 120.
  // The three levels differ, so swapped channels would fail too.
  video_.attribute_palette[2] = 40;
  video_.dac[40 * 3 + 0] = 63;
  video_.dac[40 * 3 + 1] = 32;
  video_.dac[40 * 3 + 2] = 1;
  Put(video_, 0, 24, 0xFF, 0x02);
  Render();
  // 63 * 255 / 63 = 255; 32 * 255 / 63 = 129.5, the DAC's level 129; 1 -> 4.
  EXPECT_EQ(CellPixel(0, 24, 0, 15), (Rgb{255, 129, 4}));
}

TEST_F(FrameTest, BlackDacShowsNothingWhateverTheText) {
  video_.dac.fill(0);
  for (int column = 0; column < 80; ++column) Put(video_, column, 12, 0xDB, 0x7F);
  Render();
  // ASSERT stops at the first lit byte; EXPECT could report up to 864,000 failures.
  for (std::uint8_t byte : frame_.rgb) ASSERT_EQ(byte, 0);
}

struct CursorCase {
  const char* name;
  std::uint8_t start;
  std::uint8_t end;
  bool disabled;
  BlinkPhase phase;
  int first_line;  // -1: no cursor
  int last_line;
};

class CursorTest : public FrameTest, public testing::WithParamInterface<CursorCase> {};

TEST_P(CursorTest, CoversTheCrtControllersScanLinesInTheCellsForeground) {
  const CursorCase& c = GetParam();
  video_.cursor_disabled = c.disabled;
  video_.cursor_start_line = c.start;
  video_.cursor_end_line = c.end;
  video_.cursor_row = 24;
  video_.cursor_column = 79;
  // Code 0 has no lit pixel in this font, so whatever shows in colour 10 comes from the cursor.
  Put(video_, 79, 24, 0x00, 0x3A);  // blank, light green on cyan
  Render(c.phase);
  for (int line = 0; line < 16; ++line) {
    // With -1 for both ends no line from 0 to 15 is covered, so the cases without a cursor need no
    // branch of their own.
    const bool covered = line >= c.first_line && line <= c.last_line;
    for (int x = 0; x < 9; ++x) {
      ASSERT_EQ(CellPixel(79, 24, x, line), covered ? Colour(10) : Colour(3))
          << "line " << line << " pixel " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CursorTest,
    testing::Values(CursorCase{"Underline", 13, 14, false, kShown, 13, 14},
                    CursorCase{"Block", 0, 15, false, kShown, 0, 15},
                    CursorCase{"EndBelowCellIsCut", 14, 31, false, kShown, 14, 15},
                    CursorCase{"OffPhase", 13, 14, false, kHidden, -1, -1},
                    CursorCase{"StartAfterEnd", 20, 0, false, kShown, -1, -1},
                    CursorCase{"StartBelowCell", 16, 17, false, kShown, -1, -1},
                    CursorCase{"Disabled", 13, 14, true, kShown, -1, -1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(FrameTest, CursorBelowTheScreenIsNotDrawn) {
  video_.cursor_disabled = false;
  // Rows run from 0 to 24, so 25 is the first one off the screen.
  video_.cursor_row = 25;
  // Must be a copy: Render returns a reference to `frame_`, and with a reference the comparison
  // below would set the second picture against itself.
  const VgaFrame before = Render();
  video_.cursor_disabled = true;
  EXPECT_EQ(Render().rgb, before.rgb);
}

TEST_F(FrameTest, CursorOnABlinkingCellKeepsTheForegroundInTheTextsHiddenPhase) {
  video_.cursor_disabled = false;
  video_.cursor_row = 0;
  video_.cursor_column = 0;
  // 9Eh has the blink bit, background 1 and glyph colour 14. A space is not blank in this font:
  // 20h lights pixel 2, so the checks read pixel 4, which only the cursor can light.
  Put(video_, 0, 0, ' ', 0x9E);
  Render({.cursor_shown = true, .blinking_text_shown = false});
  EXPECT_EQ(CellPixel(0, 0, 4, 14), Colour(14));
  EXPECT_EQ(CellPixel(0, 0, 4, 0), Colour(1));
}

// ---- Blink timing ---------------------------------------------------------------

constexpr pc::Nanos FrameStart(std::int64_t frame) {
  // frame x 404,100 dots / 28,322,000 Hz, rounded up to whole nanoseconds
  return (frame * 404'100 * 1'000'000 + 28'322 - 1) / 28'322;
}

TEST(BlinkTiming, VerticalRefreshRunsAtSeventyPointZeroNineHertz) {
  // 28,322,000 / 404,100 is 70.0866 frames a second, and only finished frames count: 3,600 seconds
  // make 252,311.8, so 252,311. An hour in nanoseconds times 28,322,000 would not fit in a signed
  // 64-bit number.
  EXPECT_EQ(host::FrameCountAt(pc::kNanosPerSecond), 70);
  EXPECT_EQ(host::FrameCountAt(1000 * pc::kNanosPerSecond), 70'086);
  // An hour in, the count has not overflowed.
  EXPECT_EQ(host::FrameCountAt(3600 * pc::kNanosPerSecond), 252'311);
}

struct PhaseCase {
  std::int64_t frame;
  bool cursor_shown;
  bool text_shown;
};

class BlinkPhaseTest : public testing::TestWithParam<PhaseCase> {};

TEST_P(BlinkPhaseTest, CursorFollowsBitThreeAndTextBitFourOfTheFrameCount) {
  const PhaseCase& c = GetParam();
  // FrameStart rounds up, so this time already belongs to the frame. Rounded down it could fall in
  // the frame before and give the wrong phase at 8, 16 or 24.
  const BlinkPhase phase = host::BlinkPhaseAt(FrameStart(c.frame));
  EXPECT_EQ(phase.cursor_shown, c.cursor_shown);
  EXPECT_EQ(phase.blinking_text_shown, c.text_shown);
}

// A clear bit means shown. Frame 16 has bit 4 set and bit 3 clear: cursor on, text off. Frame 24
// has both set, and at 32 both are clear again, so the whole pattern repeats every 32 frames.
INSTANTIATE_TEST_SUITE_P(Frames, BlinkPhaseTest,
                         testing::Values(PhaseCase{0, true, true}, PhaseCase{7, true, true},
                                         PhaseCase{8, false, true}, PhaseCase{15, false, true},
                                         PhaseCase{16, true, false}, PhaseCase{24, false, false},
                                         PhaseCase{32, true, true}, PhaseCase{40, false, true}));

TEST(BlinkTiming, NextChangeIsTheFirstNanosecondOfTheNextEighthFrame) {
  for (std::int64_t frame : {0, 5, 8, 15, 16, 70'000, 252'311}) {
    const pc::Nanos t = FrameStart(frame);
    const pc::Nanos next = host::NextBlinkChangeAfter(t);
    // The change comes strictly after `t`: frame 5 gives 8, but frame 8 gives 16.
    const std::int64_t expected_frame = (frame / 8 + 1) * 8;
    EXPECT_EQ(host::FrameCountAt(next), expected_frame) << frame;
    // Together with the line above, this pins `next` to the exact nanosecond at which the count
    // steps.
    EXPECT_EQ(host::FrameCountAt(next - 1), expected_frame - 1) << frame;
    EXPECT_NE(host::BlinkPhaseAt(next), host::BlinkPhaseAt(next - 1)) << frame;
  }
  // 8 frames = 3,232,800 dots = 114.144 ms.
  EXPECT_EQ(host::NextBlinkChangeAfter(0), 114'144'482);
}

TEST(BlinkTiming, OnlyWhatIsOnScreenCountsInThePhase) {
  pc::VideoState video = test::Mode3Screen();
  EXPECT_FALSE(host::BlinksOnScreen(video));
  // This screen has neither a visible cursor nor a blinking cell, so a hidden phase counts as
  // shown. The phases in which the picture looks the same thus compare equal.
  EXPECT_EQ(host::PhaseShown(video, kHidden), kShown);
  // Byte 1 is the first cell's attribute, and 87h sets its blink bit. The cursor is still off, so
  // only the text's half of the phase comes through below.
  video.text[1] = 0x87;
  EXPECT_TRUE(host::BlinksOnScreen(video));
  EXPECT_EQ(host::PhaseShown(video, kHidden),
            (BlinkPhase{.cursor_shown = true, .blinking_text_shown = false}));
  // The cell keeps its 87h, but bit 7 now picks a bright background and nothing blinks.
  video.blink_enabled = false;
  EXPECT_FALSE(host::BlinksOnScreen(video));
  video.cursor_disabled = false;
  EXPECT_TRUE(host::BlinksOnScreen(video));
  EXPECT_EQ(host::PhaseShown(video, kHidden),
            (BlinkPhase{.cursor_shown = false, .blinking_text_shown = true}));
}

}  // namespace

// ---- What to draw again -------------------------------------------------------

struct RedrawCase {
  const char* name;
  // A plain function pointer: the lambdas in the table must not capture anything.
  void (*change)(pc::VideoState& video);
  BlinkPhase phase;
  // Half open: `end` is the row after the last one to draw, so {24, 25} is row 24 alone.
  host::RowSpan rows;
};

class RowsToRedrawTest : public testing::TestWithParam<RedrawCase> {};

TEST_P(RowsToRedrawTest, AreTheRowsThatLookDifferent) {
  const RedrawCase& c = GetParam();
  pc::VideoState video = test::Mode3Screen();
  video.cursor_row = 3;
  host::DrawnScreen drawn;
  // Records the screen and phase as last drawn; the change below is then measured against this
  // record.
  drawn.Take(video, kShown);
  c.change(video);
  const host::RowSpan rows = host::RowsToRedraw(drawn, video, c.phase);
  // An empty span may come back with any numbers as long as `first` is not below `end`, so only
  // its emptiness is checked.
  if (c.rows.first >= c.rows.end) {
    EXPECT_GE(rows.first, rows.end) << "expected nothing, got " << rows.first << "-" << rows.end;
  } else {
    EXPECT_EQ(rows, c.rows);
  }
}

// One span covers all changes, so edits in rows 2 and 9 also redraw the rows between. A changed
// colour register or palette entry redraws the whole screen, while a DAC register no colour leads
// to (64) redraws nothing. A new text phase gives all 25 rows even though this screen has no
// blinking cell: RowsToRedraw does not look for one.
INSTANTIATE_TEST_SUITE_P(
    Changes, RowsToRedrawTest,
    testing::Values(
        RedrawCase{"Nothing", [](pc::VideoState&) {}, kShown, {0, 0}},
        RedrawCase{"OneCell",
                   [](pc::VideoState& v) { v.text[(24 * 80 + 30) * 2] = 'H'; },
                   kShown,
                   {24, 25}},
        RedrawCase{"TwoRowsApart",
                   [](pc::VideoState& v) {
                     v.text[(2 * 80) * 2 + 1] = 0x0C;
                     v.text[(9 * 80 + 79) * 2] = 'x';
                   },
                   kShown,
                   {2, 10}},
        RedrawCase{"TextBeyondPageZero",
                   [](pc::VideoState& v) { v.text[pc::kPageBytes] = 'x'; },
                   kShown,
                   {0, 0}},
        RedrawCase{
            "DacRegisterShown", [](pc::VideoState& v) { v.dac[63 * 3 + 2] = 1; }, kShown, {0, 25}},
        RedrawCase{
            "DacRegisterNeverShown", [](pc::VideoState& v) { v.dac[64 * 3] = 1; }, kShown, {0, 0}},
        RedrawCase{"AttributePalette",
                   [](pc::VideoState& v) { v.attribute_palette[3] = 9; },
                   kShown,
                   {0, 25}},
        RedrawCase{"BlinkSwitchedOff",
                   [](pc::VideoState& v) { v.blink_enabled = false; },
                   kShown,
                   {0, 25}},
        RedrawCase{"TextBlinkPhase",
                   [](pc::VideoState&) {},
                   {.cursor_shown = true, .blinking_text_shown = false},
                   {0, 25}},
        // The prompt moves the hidden cursor on every step: nothing to draw.
        RedrawCase{
            "HiddenCursorMoved", [](pc::VideoState& v) { v.cursor_row = 24; }, kShown, {0, 0}},
        RedrawCase{"CursorShownOnItsRow",
                   [](pc::VideoState& v) { v.cursor_disabled = false; },
                   kShown,
                   {3, 4}},
        RedrawCase{"CursorShownButInItsOffPhase",
                   [](pc::VideoState& v) { v.cursor_disabled = false; },
                   {.cursor_shown = false, .blinking_text_shown = true},
                   {0, 0}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(RowsToRedraw, AVisibleCursorThatMovesRedrawsItsOldAndNewRows) {
  pc::VideoState video = test::Mode3Screen();
  video.cursor_disabled = false;
  video.cursor_row = 3;
  host::DrawnScreen drawn;
  drawn.Take(video, kShown);
  video.cursor_row = 7;
  // Row 3 must lose its cursor and row 7 gain one; the single span from 3 to 7 takes the rows
  // between along.
  EXPECT_EQ(host::RowsToRedraw(drawn, video, kShown), (host::RowSpan{3, 8}));
  // And its blinking off phase clears its row.
  drawn.Take(video, kShown);
  // The second Take moved the record to row 7, so row 3 no longer counts.
  EXPECT_EQ(host::RowsToRedraw(drawn, video, {.cursor_shown = false, .blinking_text_shown = true}),
            (host::RowSpan{7, 8}));
}

TEST(RowsToRedraw, NothingDrawnYetMeansEverything) {
  EXPECT_EQ(host::RowsToRedraw(host::DrawnScreen{}, test::Mode3Screen(), kShown),
            (host::RowSpan{0, 25}));
}

TEST_F(FrameTest, RedrawingChangedRowsGivesTheSameFrameAsDrawingAll) {
  // Fills `frame_` with the old picture. The rows outside 11-12 are not drawn again, so they must
  // survive from here for the comparison to hold.
  Render();
  Put(video_, 5, 11, 0xB2, 0x1C);
  Put(video_, 70, 12, 'A', 0x0A);
  // The end row is not drawn: 11 to 13 covers the two changed rows, 11 and 12.
  host::RenderVgaRows(video_, glyphs_, kShown, 11, 13, frame_);
  host::VgaFrame whole;
  host::RenderVgaFrame(video_, glyphs_, kShown, whole);
  EXPECT_EQ(frame_.rgb, whole.rgb);
}
