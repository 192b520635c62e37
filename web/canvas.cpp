/*
 * Turns the modelled PC's video state into the page's picture and its readable text. A redraw
 * renders text rows into an RGB frame, notes in drawn_ what the frame now holds, widens those rows
 * to RGBA for the page, then offers the text. That note is what the next ShowIfChanged compares
 * against, so it has to follow every change to the frame.
 */
#include "web/canvas.h"

#include <algorithm>
#include <utility>

#include "pc/cp437.h"
#include "pc/utf8.h"
#include "web/page_bridge.h"

namespace web {

Canvas::Canvas(const host::VgaFont& font) : glyphs_(host::MakeCellGlyphs(font)) {}

bool Canvas::ShowIfChanged(const pc::VideoState& video, host::BlinkPhase phase) {
  // The comparison, the drawing and the note all take this same phase, so drawn_ describes the
  // pixels really in the frame.
  phase = host::PhaseShown(video, phase);
  const host::RowSpan rows = host::RowsToRedraw(drawn_, video, phase);
  if (rows.first < rows.end) {
    const double started_ms = WallMs();
    host::RenderVgaRows(video, glyphs_, phase, rows.first, rows.end, frame_);
    drawn_.Take(video, phase);
    Send(rows.first, rows.end, started_ms);
    OfferText(video);
  }
  return host::BlinksOnScreen(video);
}

void Canvas::ShowWhole(const pc::VideoState& video, host::BlinkPhase phase) {
  const double started_ms = WallMs();
  host::RenderVgaFrame(video, glyphs_, phase, frame_);
  drawn_.Take(video, host::PhaseShown(video, phase));
  Send(0, pc::kTextRows, started_ms);
  OfferText(video);
}

void Canvas::ShowBlack() {
  std::fill(frame_.rgb.begin(), frame_.rgb.end(), std::uint8_t{0});
  // A black frame matches no video state, so the note of what was drawn no longer holds.
  drawn_.valid = false;
  Send(0, pc::kTextRows, WallMs());
  // Forgetting the characters along with the page's text lets the same screen be offered again
  // after the PC is switched back on.
  characters_.clear();
  ShowScreenText("");
}

void Canvas::OfferText(const pc::VideoState& video) {
  const std::string text = ScreenText(video);
  // Text that only moved along its row (the key prompt sliding in its
  // bracket) reads the same.
  std::string characters = text;
  // Only spaces go; the line breaks stay, so text moving to another row still counts as a change.
  // "[ A]" and "[A ]" both become "[A]".
  characters.erase(std::remove(characters.begin(), characters.end(), ' '), characters.end());
  if (characters == characters_) return;
  characters_ = std::move(characters);
  ShowScreenText(text);
}

std::string ScreenText(const pc::VideoState& video) {
  std::string text;
  std::size_t kept = 0;  // the text up to the last row with a character
  for (int row = 0; row < pc::kTextRows; ++row) {
    std::string line;
    bool blank = false;  // the last cell added was blank
    for (int column = 0; column < pc::kTextColumns; ++column) {
      const std::uint8_t code =
          video.text[2 * static_cast<std::size_t>(row * pc::kTextColumns + column)];
      // NUL shows as a blank cell; a run of blanks is one space.
      if (code == 0 || code == ' ') {
        blank = true;
        continue;
      }
      // A blank is written only once a character follows it on a row already begun, so "  A  B "
      // gives "A B".
      if (blank && !line.empty()) line += ' ';
      blank = false;
      pc::AppendUtf8(line, pc::kCp437[code]);
    }
    text += line;
    // Taken before the line break is added, so the text ends without one: rows "A", "", "B", ""
    // give "A", an empty line and "B", and a blank screen gives "".
    if (!line.empty()) kept = text.size();
    text += '\n';
  }
  text.resize(kept);
  return text;
}

void Canvas::Send(int first_row, int end_row, double started_ms) {
  const int first_line = first_row * pc::kCellHeightLines;
  const int end_line = end_row * pc::kCellHeightLines;
  const std::size_t pixels = static_cast<std::size_t>(end_line - first_line) *
                             static_cast<std::size_t>(host::kFrameWidthPixels);
  const std::uint8_t* rgb = frame_.Pixel(0, first_line);
  // rgba_ holds a whole frame and each row keeps its place in it, because the page gets the
  // buffer's start together with the line range.
  std::uint8_t* rgba = rgba_.data() + static_cast<std::size_t>(first_line) *
                                          static_cast<std::size_t>(host::kFrameWidthPixels) * 4;
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3, rgba += 4) {
    rgba[0] = rgb[0];
    rgba[1] = rgb[1];
    rgba[2] = rgb[2];
    rgba[3] = 0xFF;
  }
  // The caller's start time was read before any rendering, so this duration covers drawing as well
  // as conversion.
  DrawLines(rgba_.data(), first_line, end_line, WallMs() - started_ms);
}

}  // namespace web
