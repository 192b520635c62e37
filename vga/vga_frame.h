// The picture the VGA puts out in text mode 3, as plain data: 720 x 400
// pixels of 8-bit red, green, blue, drawn from the text buffer, the
// attribute palette, the DAC and the font in 9 x 16 character cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/time.h"
#include "pc/video.h"
#include "vga/font.h"

namespace host {

inline constexpr int kCellWidthPixels = 9;
inline constexpr int kFrameWidthPixels = pc::kTextColumns * kCellWidthPixels;      // 720
inline constexpr int kFrameHeightPixels = pc::kTextRows * pc::kCellHeightLines;    // 400
inline constexpr std::size_t kFrameRowBytes = std::size_t{kFrameWidthPixels} * 3;  // 2,160
inline constexpr std::size_t kFrameBytes = kFrameRowBytes * kFrameHeightPixels;    // 864,000

// The frame was made for a monitor's 4:3 picture, so its pixels are not
// square: 720 of them span 4 units and 400 span 3, making a pixel
// (4 / 720) / (3 / 400) = 1,600 / 2,160 = 20/27 as wide as it is tall.
inline constexpr int kPixelAspectWidth = 20;
inline constexpr int kPixelAspectHeight = 27;

struct VgaFrame {
  // Row by row from the top, each pixel red, green, blue.
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kFrameBytes);

  const std::uint8_t* Pixel(int x, int y) const {
    return rgb.data() + static_cast<std::size_t>(y) * kFrameRowBytes +
           static_cast<std::size_t>(x) * 3;
  }
};

// Glyph scan lines as 9-pixel cells: bit 8 is the leftmost pixel, bit 0 the
// ninth column, which the VGA's line-graphics mode fills in for the box
// drawing characters C0h-DFh by repeating the eighth column (so their lines
// join up across cells) and leaves as background for all others.
struct CellGlyphs {
  std::array<std::array<std::uint16_t, kGlyphHeightLines>, 256> rows{};
};
CellGlyphs MakeCellGlyphs(const VgaFont& font);

// The two things that blink, in the VGA's own rhythm.
struct BlinkPhase {
  bool cursor_shown = true;
  bool blinking_text_shown = true;
  bool operator==(const BlinkPhase&) const = default;
};

// The VGA counts its vertical refreshes and blinks from that count. Mode 3
// scans 449 lines of 100 character clocks of 9 dots (900 dots) with the
// 28.322 MHz dot clock: 28,322,000 / (900 x 449) = 70.087 frames a second,
// one every 14.268 ms. The cursor follows bit 3 of the count: 8 frames on, 8
// off, a 16-frame cycle of 228 ms (4.38 Hz). Blinking characters follow bit
// 4: 16 frames shown, 16 hidden, a 32-frame cycle of 457 ms (2.19 Hz).
inline constexpr std::int64_t kDotClockHz = 28'322'000;
inline constexpr std::int64_t kDotsPerFrame = 900 * 449;
inline constexpr int kCursorBlinkFrames = 8;
inline constexpr int kTextBlinkFrames = 16;

// Vertical refreshes since power-on, and the phase at machine time `t`.
std::int64_t FrameCountAt(pc::Nanos t);
BlinkPhase BlinkPhaseAt(pc::Nanos t);
// The first machine time after `t` at which the phase changes.
pc::Nanos NextBlinkChangeAfter(pc::Nanos t);

// True when the picture of `video` depends on the blink phase: a cursor is
// drawn, or a cell blinks.
bool BlinksOnScreen(const pc::VideoState& video);
// `phase` as far as it shows: a part with nothing on screen to blink counts
// as shown, so two phases that draw the same picture compare equal.
BlinkPhase PhaseShown(const pc::VideoState& video, BlinkPhase phase);

// What a drawn frame was drawn from, so that the next frame can redraw
// only the text rows that look different.
struct DrawnScreen {
  bool valid = false;  // false: nothing drawn yet
  std::array<std::uint8_t, pc::kPageBytes> page{};
  // Only DAC registers 0-63 can show: the palette's entries are 6 bits.
  std::array<std::uint8_t, 64 * 3> dac{};
  std::array<std::uint8_t, 16> attribute_palette{};
  bool blink_enabled = true;
  bool blinking_text_shown = true;
  bool cursor_drawn = false;
  std::uint8_t cursor_row = 0;
  std::uint8_t cursor_column = 0;
  std::uint8_t cursor_start_line = 0;
  std::uint8_t cursor_end_line = 0;

  void Take(const pc::VideoState& video, BlinkPhase phase);
};

// Text rows [first, end) that differ; empty when first >= end.
struct RowSpan {
  int first = 0;
  int end = 0;
  bool operator==(const RowSpan&) const = default;
};

// The rows of `video` in `phase` that would be drawn differently from
// `drawn`: all of them after a change of colours or of the text's blink
// phase, the cursor's old and new rows after it moved, and each row whose
// characters or attributes changed.
RowSpan RowsToRedraw(const DrawnScreen& drawn, const pc::VideoState& video, BlinkPhase phase);

// Draws display page 0 of `video` into `frame`. Blinking cells (attribute
// bit 7 while blinking is enabled) take their background from colours 0-7
// and show no foreground in the hidden phase; the cursor covers the scan
// lines the CRT controller holds, in the foreground colour of its cell.
void RenderVgaFrame(const pc::VideoState& video, const CellGlyphs& glyphs, BlinkPhase phase,
                    VgaFrame& frame);
// The same for text rows `first_row` up to (not including) `end_row` only,
// leaving the rest of `frame` as it was.
void RenderVgaRows(const pc::VideoState& video, const CellGlyphs& glyphs, BlinkPhase phase,
                   int first_row, int end_row, VgaFrame& frame);

}  // namespace host
