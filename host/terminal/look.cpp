#include "host/terminal/look.h"

#include <climits>
#include <cstdlib>

namespace host {
namespace {

// The xterm 256-colour table beyond the 16 themed colours: 16-231 are the
// cube 16 + 36 r + 6 g + b over these levels, 232-255 the greys 8 + 10 i.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int kCubeBase = 16;
constexpr int kGreyBase = 232;
constexpr int kGreySteps = 24;

int NearestCubeIndex(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  }
  return best;
}

int SquaredDistance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// The sixteen standard text colours in 8 bits, as the BIOS sets them up.
std::array<std::array<std::uint8_t, 3>, 16> MakeStandardColours() {
  std::array<std::array<std::uint8_t, 3>, 16> colours{};
  for (std::size_t c = 0; c < 16; ++c) {
    const auto dac = pc::DefaultDacEntry(pc::kDefaultAttributePalette[c]);
    for (std::size_t i = 0; i < 3; ++i) colours[c][i] = pc::DacTo8Bit(dac[i]);
  }
  return colours;
}
const std::array<std::array<std::uint8_t, 3>, 16> kStandardColours = MakeStandardColours();

// Lines 12-15 of the 16-line cell: the bottom quarter, where the underline
// cursors (the BIOS's 6-7 becomes 13-14) sit.
constexpr int kUnderlineFirstLine = pc::kCellHeightLines * 3 / 4;

}  // namespace

std::uint8_t NearestXterm256(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const int r = NearestCubeIndex(red);
  const int g = NearestCubeIndex(green);
  const int b = NearestCubeIndex(blue);
  const int cube_distance =
      SquaredDistance(red, green, blue, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);

  const int mean = (red + green + blue) / 3;
  int grey = (mean - 8 + 5) / 10;  // nearest step of 8 + 10 i
  if (grey < 0) grey = 0;
  if (grey >= kGreySteps) grey = kGreySteps - 1;
  const int level = 8 + 10 * grey;
  const int grey_distance = SquaredDistance(red, green, blue, level, level, level);

  if (grey_distance < cube_distance) return static_cast<std::uint8_t>(kGreyBase + grey);
  return static_cast<std::uint8_t>(kCubeBase + 36 * r + 6 * g + b);
}

std::uint8_t NearestStandardColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  std::uint8_t best = 0;
  int best_distance = INT_MAX;
  for (std::uint8_t c = 0; c < 16; ++c) {
    const auto& s = kStandardColours[c];
    const int distance = SquaredDistance(red, green, blue, s[0], s[1], s[2]);
    if (distance < best_distance) {
      best = c;
      best_distance = distance;
    }
  }
  return best;
}

int TerminalColourNumber(int colour) {
  // Red (bit 2) and blue (bit 0) change places.
  return (colour & 0x0A) | (colour & 1) << 2 | (colour & 4) >> 2;
}

bool IsBlank(std::uint8_t character) {
  return character == ' ' || character == 0x00 || character == 0xFF;
}

TerminalColour ToTerminalColour(const std::array<std::uint8_t, 3>& rgb, ColourMode mode) {
  if (mode == ColourMode::kPalette256) return NearestXterm256(rgb[0], rgb[1], rgb[2]);
  if (mode == ColourMode::kPalette16) return NearestStandardColour(rgb[0], rgb[1], rgb[2]);
  return static_cast<TerminalColour>(rgb[0]) << 16 | static_cast<TerminalColour>(rgb[1]) << 8 |
         rgb[2];
}

CursorLook CursorLookOf(const pc::VideoState& video) {
  CursorLook cursor;
  cursor.visible = video.CursorVisible();
  if (!cursor.visible) return cursor;  // place and style mean nothing then
  cursor.row = video.cursor_row;
  cursor.column = video.cursor_column;
  cursor.style = video.cursor_start_line >= kUnderlineFirstLine ? CursorStyle::kUnderline
                                                                : CursorStyle::kBlock;
  return cursor;
}

void LookOf(const pc::VideoState& video, ColourMode mode, ScreenLook& look) {
  // Sixteen colours serve 2,000 cells: work each out once. On the console
  // the colour numbers stay and its palette changes instead; without colour
  // only brightness is left, as bold, on the terminal's own background.
  std::array<TerminalColour, 16> colours{};
  std::array<TerminalColour, 16> backgrounds{};
  for (std::size_t c = 0; c < 16; ++c) {
    switch (mode) {
      case ColourMode::kConsolePalette:
        colours[c] = static_cast<TerminalColour>(c);
        break;
      case ColourMode::kNone:
        colours[c] = c >= 8 ? kBold : kPlain;
        break;
      default:
        colours[c] = ToTerminalColour(video.ColourRgb(static_cast<int>(c)), mode);
        break;
    }
    backgrounds[c] = mode == ColourMode::kNone ? kUnknownColour : colours[c];
  }

  const int background_mask = video.blink_enabled ? 0x07 : 0x0F;
  for (int i = 0; i < kScreenCells; ++i) {
    const std::uint8_t character = video.text[static_cast<std::size_t>(i) * 2];
    const std::uint8_t attribute = video.text[static_cast<std::size_t>(i) * 2 + 1];
    CellLook& cell = look.cells[static_cast<std::size_t>(i)];
    cell.character = character == 0 ? std::uint8_t{' '} : character;
    cell.background = backgrounds[(attribute >> 4) & background_mask];
    if (IsBlank(character)) {
      cell.foreground = kNoForeground;
      cell.blink = false;
    } else {
      cell.foreground = colours[attribute & 0x0F];
      cell.blink = video.blink_enabled && (attribute & 0x80) != 0;
    }
  }
  look.cursor = CursorLookOf(video);
}

}  // namespace host
