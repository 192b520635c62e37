/*
 * Renders video state into an RGB frame and sends the finished scan lines to the page as RGBA.
 * ShowIfChanged redraws the span of rows that differs from drawn_, the record of what was last
 * shown. Whatever changes frame_ must therefore also update or invalidate that record.
 */
#include "web/canvas.h"

#include <algorithm>

#include "web/page_bridge.h"

namespace web {

Canvas::Canvas(const host::VgaFont& font) : glyphs_(host::MakeCellGlyphs(font)) {}

bool Canvas::ShowIfChanged(const pc::VideoState& video, host::BlinkPhase phase) {
  phase = host::PhaseShown(video, phase);
  const host::RowSpan rows = host::RowsToRedraw(drawn_, video, phase);
  if (rows.first < rows.end) {
    const double started_ms = WallMs();
    host::RenderVgaRows(video, glyphs_, phase, rows.first, rows.end, frame_);
    drawn_.Take(video, phase);
    Send(rows.first, rows.end, started_ms);
  }
  return host::BlinksOnScreen(video);
}

void Canvas::ShowWhole(const pc::VideoState& video, host::BlinkPhase phase) {
  const double started_ms = WallMs();
  host::RenderVgaFrame(video, glyphs_, phase, frame_);
  drawn_.Take(video, host::PhaseShown(video, phase));
  Send(0, pc::kTextRows, started_ms);
}

void Canvas::ShowBlack() {
  std::fill(frame_.rgb.begin(), frame_.rgb.end(), std::uint8_t{0});
  // The black picture comes from no video state; a record left valid would let the next
  // ShowIfChanged skip rows that are now black.
  drawn_.valid = false;
  Send(0, pc::kTextRows, WallMs());
}

void Canvas::Send(int first_row, int end_row, double started_ms) {
  // The end row is exclusive, and so is the end line. rgba_ keeps the whole frame, so lines
  // outside the span hold what was sent earlier.
  const int first_line = first_row * pc::kCellHeightLines;
  const int end_line = end_row * pc::kCellHeightLines;
  const std::size_t pixels = static_cast<std::size_t>(end_line - first_line) *
                             static_cast<std::size_t>(host::kFrameWidthPixels);
  const std::uint8_t* rgb = frame_.Pixel(0, first_line);
  std::uint8_t* rgba = rgba_.data() + static_cast<std::size_t>(first_line) *
                                          static_cast<std::size_t>(host::kFrameWidthPixels) * 4;
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3, rgba += 4) {
    rgba[0] = rgb[0];
    rgba[1] = rgb[1];
    rgba[2] = rgb[2];
    rgba[3] = 0xFF;
  }
  DrawLines(rgba_.data(), first_line, end_line, WallMs() - started_ms);
}

}  // namespace web
