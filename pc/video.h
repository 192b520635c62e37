// The colour VGA as the program sees it: the text buffer at B800h, the DAC,
// the attribute controller's palette and the CRT controller's cursor.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr std::size_t kTextBufferBytes = 32 * 1024;               // B800:0000-7FFF
inline constexpr std::size_t kPageBytes = kTextColumns * kTextRows * 2;  // 4,000
inline constexpr int kCellHeightLines = 16;  // mode 3 on a VGA: 9 x 16 cells, 720 x 400

// Everything a front end needs to draw the screen, and nothing else.
struct VideoState {
  std::uint8_t mode = 3;
  // Display page 0 starts at offset 0; a cell is character, attribute.
  std::array<std::uint8_t, kTextBufferBytes> text{};
  // 256 DAC registers of red, green, blue, 6 bits each.
  std::array<std::uint8_t, 256 * 3> dac{};
  // Attribute controller palette registers 0-15: text colour -> DAC register.
  std::array<std::uint8_t, 16> attribute_palette{};
  // Attribute bit 7 blinks (true) or selects bright backgrounds (false).
  bool blink_enabled = true;
  // The cursor as the CRT controller draws it: scan lines `start`-`end` of
  // the cell, or none when `disabled`, `start` > `end` or `start` lies below
  // the cell.
  std::uint8_t cursor_start_line = 13;
  std::uint8_t cursor_end_line = 14;
  bool cursor_disabled = false;
  // Where the CRT controller puts the cursor (display page 0), counted from
  // 0; a row of 25 or more is below the screen.
  std::uint8_t cursor_row = 0;
  std::uint8_t cursor_column = 0;
  // Goes up on every change, so a front end can tell whether to redraw.
  std::uint64_t generation = 0;

  // The scan lines the cursor covers, or false when none is drawn.
  bool CursorVisible() const;
  // 8-bit red, green, blue of text colour 0-15 through the palette and DAC.
  std::array<std::uint8_t, 3> ColourRgb(int colour) const;
};

// The 64-colour EGA-compatible palette the BIOS loads for mode 3: DAC
// register n has bit 2/1/0 = red/green/blue at 2/3 intensity (2Ah) and bit
// 5/4/3 = red/green/blue at 1/3 (15h).
constexpr std::array<std::uint8_t, 3> DefaultDacEntry(int n) {
  auto level = [n](int two_thirds_bit, int one_third_bit) {
    return static_cast<std::uint8_t>(((n >> two_thirds_bit) & 1) * 0x2A +
                                     ((n >> one_third_bit) & 1) * 0x15);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// The BIOS default attribute palette: colours 0-5 and 7 are DAC 0-5 and 7,
// brown (6) is DAC 20, the bright colours 8-15 are DAC 56-63.
inline constexpr std::array<std::uint8_t, 16> kDefaultAttributePalette = {
    0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// 6-bit DAC value to 8 bits as the DAC's output levels scale it.
constexpr std::uint8_t DacTo8Bit(std::uint8_t v6) {
  return static_cast<std::uint8_t>((v6 & 0x3F) * 255 / 63);
}

}  // namespace pc
