/*
 * Derives the cursor's visibility and 8-bit colours from the raw register state.
 */
#include "pc/video.h"

namespace pc {

bool VideoState::CursorVisible() const {
  return !cursor_disabled && cursor_start_line <= cursor_end_line &&
         cursor_start_line < kCellHeightLines && cursor_row < kTextRows &&
         cursor_column < kTextColumns;
}

std::array<std::uint8_t, 3> VideoState::ColourRgb(int colour) const {
  // Colour 6 under the default palette gives register 20, so bytes 60-62.
  const std::size_t reg = attribute_palette[static_cast<std::size_t>(colour & 15)] & 0x3F;
  return {DacTo8Bit(dac[reg * 3]), DacTo8Bit(dac[reg * 3 + 1]), DacTo8Bit(dac[reg * 3 + 2])};
}

}  // namespace pc
