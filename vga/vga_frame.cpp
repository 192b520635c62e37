/*
 * Turns a text page into pixels and works out how little of it must be drawn again. MakeCellGlyphs
 * widens the font once; RenderVgaRows then resolves a row's cells to colours and writes their scan
 * lines straight into the frame. The blink phase comes from machine time alone, so equal times
 * give equal phases. For incremental drawing the order matters: RowsToRedraw compares the new
 * state with the DrawnScreen, the rows are rendered, and then Take records that same state and
 * phase. Calling Take before the comparison would hide the changes.
 */
#include "vga/vga_frame.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
// Nine set bits, put in place of a glyph line so that the cursor fills the cell's full width.
constexpr std::uint16_t kWholeCellLine = 0x1FF;
constexpr std::uint8_t kLineGraphicsFirst = 0xC0;
constexpr std::uint8_t kLineGraphicsLast = 0xDF;

using Rgb = std::array<std::uint8_t, 3>;

// One cell of a text row, resolved once for all 16 of its scan lines.
struct CellLook {
  // Points into the CellGlyphs passed to RenderVgaRows, so a look must not outlive that call.
  const std::uint16_t* glyph_rows = nullptr;
  Rgb foreground{};  // as shown in this blink phase
  Rgb background{};
  Rgb text_colour{};  // the attribute's foreground, which the cursor takes
};

}  // namespace

CellGlyphs MakeCellGlyphs(const VgaFont& font) {
  CellGlyphs glyphs;
  for (int code = 0; code < 256; ++code) {
    const bool line_graphics = code >= kLineGraphicsFirst && code <= kLineGraphicsLast;
    for (int line = 0; line < kGlyphHeightLines; ++line) {
      const std::uint8_t eight = font.glyph_rows[code][line];
      // A scan line of FFh becomes 1FFh for character C4h, but 1FEh for a letter, whose ninth
      // pixel stays background.
      const auto ninth = static_cast<std::uint16_t>(line_graphics ? (eight & 1) : 0);
      glyphs.rows[code][line] = static_cast<std::uint16_t>(eight << 1 | ninth);
    }
  }
  return glyphs;
}

std::int64_t FrameCountAt(pc::Nanos t) {
  // Split into whole seconds so that the product cannot overflow.
  const std::int64_t seconds = t / pc::kNanosPerSecond;
  // The remainder is below one second, so its product with the dot clock stays under 2.9 x 10^16
  // and fits in 64 bits. At exactly 1 s there are 28,322,000 dots, which is 70 whole frames of
  // 404,100.
  const std::int64_t rest_ns = t % pc::kNanosPerSecond;
  const std::int64_t dots = seconds * kDotClockHz + rest_ns * kDotClockHz / pc::kNanosPerSecond;
  return dots / kDotsPerFrame;
}

// Even half-cycles are the visible ones. At frame 20 the cursor shows, as 20 / 8 = 2, and blinking
// text is hidden, as 20 / 16 = 1.
BlinkPhase BlinkPhaseAt(pc::Nanos t) {
  const std::int64_t frames = FrameCountAt(t);
  return {.cursor_shown = (frames / kCursorBlinkFrames) % 2 == 0,
          .blinking_text_shown = (frames / kTextBlinkFrames) % 2 == 0};
}

pc::Nanos NextBlinkChangeAfter(pc::Nanos t) {
  // Every text blink change is also a cursor change (16 is a multiple of 8).
  const std::int64_t next_frame = (FrameCountAt(t) / kCursorBlinkFrames + 1) * kCursorBlinkFrames;
  // From frame 20 the next change is at frame (20 / 8 + 1) x 8 = 24. The nanoseconds are rounded
  // up below: rounded down, FrameCountAt could still give 23 at the returned time, and a caller
  // waiting for the change would wake too early.
  const std::int64_t dots = next_frame * kDotsPerFrame;
  const std::int64_t seconds = dots / kDotClockHz;
  const std::int64_t rest_dots = dots % kDotClockHz;
  return seconds * pc::kNanosPerSecond +
         (rest_dots * pc::kNanosPerSecond + kDotClockHz - 1) / kDotClockHz;
}

namespace {

bool AnyCellBlinks(const pc::VideoState& video) {
  if (!video.blink_enabled) return false;
  // Eight bytes at a time: four cells, their attributes' bit 7 picked out by
  // a mask laid out in memory as the cells are, whatever the byte order.
  constexpr std::uint8_t kMaskBytes[8] = {0, kBlinkBit, 0, kBlinkBit, 0, kBlinkBit, 0, kBlinkBit};
  std::uint64_t mask = 0;
  std::memcpy(&mask, kMaskBytes, sizeof mask);
  std::uint64_t seen = 0;
  // The page size has to be a multiple of 8, or the last copy would run past the page. Gathering
  // the bits with OR leaves a single test for the end.
  for (std::size_t i = 0; i < pc::kPageBytes; i += sizeof seen) {
    std::uint64_t cells = 0;
    std::memcpy(&cells, video.text.data() + i, sizeof cells);
    seen |= cells;
  }
  return (seen & mask) != 0;
}

}  // namespace

bool BlinksOnScreen(const pc::VideoState& video) {
  return video.CursorVisible() || AnyCellBlinks(video);
}

BlinkPhase PhaseShown(const pc::VideoState& video, BlinkPhase phase) {
  return {.cursor_shown = !video.CursorVisible() || phase.cursor_shown,
          .blinking_text_shown = !AnyCellBlinks(video) || phase.blinking_text_shown};
}

void DrawnScreen::Take(const pc::VideoState& video, BlinkPhase phase) {
  valid = true;
  std::copy_n(video.text.begin(), pc::kPageBytes, page.begin());
  // Copies as many bytes as the shorter array holds, so a change in a higher DAC register causes
  // no redraw.
  std::copy_n(video.dac.begin(), dac.size(), dac.begin());
  attribute_palette = video.attribute_palette;
  blink_enabled = video.blink_enabled;
  blinking_text_shown = phase.blinking_text_shown;
  // Records whether the cursor was really painted, not just enabled; RowsToRedraw needs this to
  // know if there is an old cursor to erase.
  cursor_drawn = video.CursorVisible() && phase.cursor_shown;
  cursor_row = video.cursor_row;
  cursor_column = video.cursor_column;
  cursor_start_line = video.cursor_start_line;
  cursor_end_line = video.cursor_end_line;
}

RowSpan RowsToRedraw(const DrawnScreen& drawn, const pc::VideoState& video, BlinkPhase phase) {
  constexpr RowSpan kAll{0, pc::kTextRows};
  // These inputs can alter cells anywhere on the page, so no attempt is made to find the rows they
  // touch.
  if (!drawn.valid || drawn.attribute_palette != video.attribute_palette ||
      drawn.blink_enabled != video.blink_enabled ||
      drawn.blinking_text_shown != phase.blinking_text_shown ||
      !std::equal(drawn.dac.begin(), drawn.dac.end(), video.dac.begin())) {
    return kAll;
  }
  // Starts inside out, so the first add sets both ends, and with no add the span stays empty. Rows
  // 3 and 20 give [3, 21): the rows between are redrawn too.
  RowSpan span{pc::kTextRows, 0};
  auto add = [&span](int row) {
    span.first = std::min(span.first, row);
    span.end = std::max(span.end, row + 1);
  };
  const bool cursor_drawn = video.CursorVisible() && phase.cursor_shown;
  // Position and shape count only while the cursor is drawn, so moving a hidden cursor redraws
  // nothing.
  if (cursor_drawn != drawn.cursor_drawn ||
      (cursor_drawn &&
       (video.cursor_row != drawn.cursor_row || video.cursor_column != drawn.cursor_column ||
        video.cursor_start_line != drawn.cursor_start_line ||
        video.cursor_end_line != drawn.cursor_end_line))) {
    // The old row is redrawn to erase the cursor, the new one to show it.
    if (drawn.cursor_drawn) add(drawn.cursor_row);
    if (cursor_drawn) add(video.cursor_row);
  }
  constexpr std::size_t kRowBytes = pc::kTextColumns * 2;
  for (int row = 0; row < pc::kTextRows; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * kRowBytes;
    if (!std::equal(drawn.page.begin() + at, drawn.page.begin() + at + kRowBytes,
                    video.text.begin() + at)) {
      add(row);
    }
  }
  return span;
}

void RenderVgaFrame(const pc::VideoState& video, const CellGlyphs& glyphs, BlinkPhase phase,
                    VgaFrame& frame) {
  RenderVgaRows(video, glyphs, phase, 0, pc::kTextRows, frame);
}

void RenderVgaRows(const pc::VideoState& video, const CellGlyphs& glyphs, BlinkPhase phase,
                   int first_row, int end_row, VgaFrame& frame) {
  std::array<Rgb, 16> colours{};
  for (int c = 0; c < 16; ++c) colours[c] = video.ColourRgb(c);
  const bool cursor_drawn = video.CursorVisible() && phase.cursor_shown;
  // An end line beyond the glyph is cut to 15. A start line below the end line on screen matches
  // no scan line, so no cursor appears.
  const int cursor_last_line = std::min<int>(video.cursor_end_line, kGlyphHeightLines - 1);

  std::array<CellLook, pc::kTextColumns> cells{};
  first_row = std::clamp(first_row, 0, pc::kTextRows);
  // Clamping the end to at least the first row makes a reversed or outside range draw nothing.
  end_row = std::clamp(end_row, first_row, pc::kTextRows);
  std::uint8_t* out =
      frame.rgb.data() + static_cast<std::size_t>(first_row) * kGlyphHeightLines * kFrameRowBytes;
  for (int row = first_row; row < end_row; ++row) {
    const std::uint8_t* text = video.text.data() + row * pc::kTextColumns * 2;
    for (int column = 0; column < pc::kTextColumns; ++column) {
      const std::uint8_t character = text[column * 2];
      const std::uint8_t attribute = text[column * 2 + 1];
      CellLook& cell = cells[column];
      cell.glyph_rows = glyphs.rows[character].data();
      const bool blinks = video.blink_enabled && (attribute & kBlinkBit);
      // With blinking enabled, bit 7 is no part of the colour: attribute 9Eh has background 1 and
      // blinks, while with blinking disabled it has background 9.
      cell.background = colours[video.blink_enabled ? (attribute >> 4) & 7 : attribute >> 4];
      cell.text_colour = colours[attribute & 15];
      // A hidden character is drawn in its own background colour; text_colour keeps the real one
      // for a cursor on that cell.
      cell.foreground = blinks && !phase.blinking_text_shown ? cell.background : cell.text_colour;
    }
    for (int line = 0; line < kGlyphHeightLines; ++line) {
      const bool cursor_line = cursor_drawn && row == video.cursor_row &&
                               line >= video.cursor_start_line && line <= cursor_last_line;
      for (int column = 0; column < pc::kTextColumns; ++column) {
        const CellLook& cell = cells[column];
        std::uint16_t mask = cell.glyph_rows[line];
        const Rgb* foreground = &cell.foreground;
        if (cursor_line && column == video.cursor_column) {
          mask = kWholeCellLine;
          foreground = &cell.text_colour;
        }
        // From bit 8 down, as the leftmost pixel is the highest bit. The output pointer just runs
        // on, which relies on the rows, lines and columns being visited in picture order with no
        // padding between scan lines.
        for (int bit = kCellWidthPixels - 1; bit >= 0; --bit) {
          const Rgb& rgb = (mask >> bit) & 1 ? *foreground : cell.background;
          out[0] = rgb[0];
          out[1] = rgb[1];
          out[2] = rgb[2];
          out += 3;
        }
      }
    }
  }
}

}  // namespace host
