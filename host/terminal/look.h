// What the modelled screen looks like, cell by cell, in the terminal's own
// colour terms: plain data, worked out from the VGA state and compared from
// frame to frame. Nothing here writes to a terminal.
#pragma once

#include <array>
#include <cstdint>

#include "pc/video.h"

namespace host {

enum class ColourMode {
  kTrueColour,  // SGR 38;2;r;g;b: the DAC's colours as they are
  kPalette256,  // SGR 38;5;n: the nearest of the xterm cube and grey ramp
  // SGR 30-37, 90-97, 40-47, 100-107: the nearest of the terminal's sixteen
  // standard colours, which at full strength are the text colours exactly.
  kPalette16,
  // The same codes, each text colour always its own standard colour, while
  // the Linux console's palette is set from the DAC (ESC ] P), so a fade is
  // the VGA's own.
  kConsolePalette,
  // No colour codes: the terminal's default colours, bright text as bold.
  kNone,
};

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

// A terminal colour: 0xRRGGBB in kTrueColour, an xterm colour number
// (16-255) in kPalette256, a text colour number (0-15, the VGA's order) in
// kPalette16 and kConsolePalette, kPlain or kBold for a foreground in kNone.
using TerminalColour = std::uint32_t;

inline constexpr TerminalColour kPlain = 0;
inline constexpr TerminalColour kBold = 1;

// Never a colour the renderer sends: the terminal's own default, or a
// colour it does not know.
inline constexpr TerminalColour kUnknownColour = 0xFFFFFFFF;

// The foreground of a blank cell: no colour shows, so none needs sending.
inline constexpr TerminalColour kNoForeground = 0xFFFFFFFE;

struct CellLook {
  std::uint8_t character = ' ';   // code page 437; 00h is stored as the space it looks like
  TerminalColour foreground = 0;  // kNoForeground for a blank (space, 00h, FFh), never blinking
  TerminalColour background = 0;
  bool blink = false;
  bool operator==(const CellLook&) const = default;
};

enum class CursorStyle : std::uint8_t {
  kUnderline,  // a few lines at the bottom of the cell (CSI 4 SP q)
  kBlock,      // anything taller (CSI 2 SP q)
};

struct CursorLook {
  bool visible = false;
  int row = 0;  // 0-based, on the modelled screen
  int column = 0;
  CursorStyle style = CursorStyle::kUnderline;
  bool operator==(const CursorLook&) const = default;
};

inline constexpr int kScreenCells = pc::kTextColumns * pc::kTextRows;

struct ScreenLook {
  std::array<CellLook, kScreenCells> cells{};
  CursorLook cursor{};
  bool operator==(const ScreenLook&) const = default;
};

// Display page 0 as it looks: each cell's character, its foreground and
// background through the attribute palette and the DAC, and blink (bit 7
// while blinking is on; otherwise bit 7 selects the bright backgrounds).
// A blank shows only its background, so a fade of the text colours leaves
// it alone.
void LookOf(const pc::VideoState& video, ColourMode mode, ScreenLook& look);

// The cursor the CRT controller draws, as a terminal can show it.
CursorLook CursorLookOf(const pc::VideoState& video);

// The xterm colour (16-255) nearest to an 8-bit red, green, blue: the best
// of the 6 x 6 x 6 cube (levels 0, 95, 135, 175, 215, 255) and the grey ramp
// (8, 18, ..., 238).
std::uint8_t NearestXterm256(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The text colour (0-15) nearest to an 8-bit red, green, blue among the
// sixteen standard colours; the lowest number of those equally near.
std::uint8_t NearestStandardColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The terminal's number (0-15) for text colour `colour`: the terminal
// counts black, red, green, yellow, blue, magenta, cyan, white, the VGA
// black, blue, green, cyan, red, magenta, brown, light grey; the bright
// ones are 8 on in both.
int TerminalColourNumber(int colour);

bool IsBlank(std::uint8_t character);

// The colour `rgb` as the terminal is told it in kTrueColour, kPalette256
// or kPalette16.
TerminalColour ToTerminalColour(const std::array<std::uint8_t, 3>& rgb, ColourMode mode);

}  // namespace host
