// The page's canvas as the VGA's monitor: the 720 x 400 picture drawn from
// the modelled PC's video state, sent to the page as RGBA scan lines, only
// the text rows that look different since the last frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/video.h"
#include "vga/vga_frame.h"

namespace web {

inline constexpr std::size_t kRgbaFrameBytes = host::kFrameBytes / 3 * 4;

class Canvas {
 public:
  explicit Canvas(const host::VgaFont& font);

  // Shows `video` as it looks in `phase`, redrawing what changed. Returns
  // true when the picture depends on the blink phase.
  bool ShowIfChanged(const pc::VideoState& video, host::BlinkPhase phase);
  // Redraws the whole picture.
  void ShowWhole(const pc::VideoState& video, host::BlinkPhase phase);
  // A monitor whose PC is switched off: black.
  void ShowBlack();

 private:
  void Send(int first_row, int end_row, double started_ms);
  // Hands the page the screen's text when it changed (the colours of a fade
  // or a blink change none, nor text that only moves along its row).
  void OfferText(const pc::VideoState& video);

  host::CellGlyphs glyphs_;
  host::VgaFrame frame_;
  host::DrawnScreen drawn_;
  std::vector<std::uint8_t> rgba_ = std::vector<std::uint8_t>(kRgbaFrameBytes);
  std::string characters_;  // those of the text last offered, without spaces
};

// The characters of display page 0 as UTF-8 text, one line a row, as a
// screen reader reads them: each run of blank cells one space, none at the
// ends of a row, the empty rows at the end left out.
std::string ScreenText(const pc::VideoState& video);

}  // namespace web
