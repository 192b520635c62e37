/*
 * Wraps a page of text cells in a fresh video state the canvas can draw.
 */
#include "web/place_screen.h"

#include <algorithm>

namespace web {

pc::VideoState PlayerScreen(std::span<const std::uint8_t, pc::kPageBytes> page) {
  pc::VideoState video;
  for (int n = 0; n < 64; ++n) {
    const auto rgb = pc::DefaultDacEntry(n);
    // Three values an entry: entry 63 fills 189 to 191.
    std::copy(rgb.begin(), rgb.end(), video.dac.begin() + 3 * n);
  }
  video.attribute_palette = pc::kDefaultAttributePalette;
  video.cursor_disabled = true;
  std::copy(page.begin(), page.end(), video.text.begin());
  ++video.generation;
  return video;
}

}  // namespace web
