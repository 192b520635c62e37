/*
 * Lays the prompt's words out on a text-mode VGA screen, renders that screen and turns the result
 * into square RGB pictures. PromptArt splits the prompt, fills a video state with one word per
 * row, renders one frame and copies the lit pixels to the middle of a black square. ScaleIcon
 * takes that square and makes an icon of the wanted size from it. No state is kept between calls,
 * so one art picture can serve many sizes.
 */
#include "tools/icon/icon_art.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "intro/prompt.h"
#include "pc/video.h"

namespace icon {
namespace {

// The prompt's words, "HiT", "A" and "KEY".
std::vector<std::string_view> PromptWords() {
  std::vector<std::string_view> words;
  std::string_view rest = PromptText;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    words.push_back(rest.substr(0, space));
    // A trailing space adds no word, but two spaces in a row would add an empty one, which takes
    // up a blank row.
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  }
  return words;
}

// The VGA as the BIOS leaves mode 3, with the words on the first rows from
// column 1 on, each centred on the longest, and no cursor.
pc::VideoState WordsOnScreen(const std::vector<std::string_view>& words) {
  pc::VideoState video;
  for (int n = 0; n < 64; ++n) {
    const auto entry = pc::DefaultDacEntry(n);
    std::copy(entry.begin(), entry.end(), video.dac.begin() + n * 3);
  }
  video.attribute_palette = pc::kDefaultAttributePalette;
  video.cursor_disabled = true;
  std::size_t longest = 0;
  for (std::string_view word : words) longest = std::max(longest, word.size());
  for (std::size_t row = 0; row < words.size(); ++row) {
    // With a longest word of 3 letters, a 3-letter word starts in column 1 and a 1-letter word in
    // 1 + (3 - 1) / 2 = 2.
    const std::size_t first = 1 + (longest - words[row].size()) / 2;
    for (std::size_t i = 0; i < words[row].size(); ++i) {
      // Each cell is two bytes, the character and then its attribute, hence the factor 2.
      const std::size_t cell = (row * pc::kTextColumns + first + i) * 2;
      video.text[cell] = static_cast<std::uint8_t>(words[row][i]);
      video.text[cell + 1] = kPromptColour;  // on black
    }
  }
  return video;
}

}  // namespace

host::RgbPicture PromptArt(const host::CellGlyphs& glyphs) {
  const std::vector<std::string_view> words = PromptWords();
  host::VgaFrame frame;
  host::RenderVgaFrame(WordsOnScreen(words), glyphs, host::BlinkPhase{}, frame);

  // The lit pixels' bounds; the rows' cells hold them all.
  const int rows_height = static_cast<int>(words.size()) * pc::kCellHeightLines;
  // The bounds start inside out, so the first lit pixel sets all four, and right stays below left
  // if none is lit.
  int left = host::kFrameWidthPixels;
  int right = -1;
  int top = rows_height;
  int bottom = -1;
  for (int y = 0; y < rows_height; ++y) {
    for (int x = 0; x < host::kFrameWidthPixels; ++x) {
      const std::uint8_t* p = frame.Pixel(x, y);
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }

  host::RgbPicture art;
  art.width = art.height = rows_height;
  art.rgb.assign(static_cast<std::size_t>(rows_height) * rows_height * 3, 0);
  if (right < left) return art;
  // The lit part in the middle of the square (a spare pixel goes left or up).
  const int x0 = left - (rows_height - (right - left + 1)) / 2;
  const int y0 = top - (rows_height - (bottom - top + 1)) / 2;
  for (int y = 0; y < rows_height; ++y) {
    for (int x = 0; x < rows_height; ++x) {
      const int fx = x0 + x;
      const int fy = y0 + y;
      // Places outside the rendered rows keep the black fill.
      if (fx < 0 || fx >= host::kFrameWidthPixels || fy < 0 || fy >= rows_height) continue;
      const std::uint8_t* p = frame.Pixel(fx, fy);
      std::copy(p, p + 3, art.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * rows_height + x) * 3);
    }
  }
  return art;
}

// The art must be square and not empty, as its width alone gives the scale, and size must be at
// least 1.
host::RgbPicture ScaleIcon(const host::RgbPicture& art, int size) {
  host::RgbPicture icon;
  icon.width = icon.height = size;
  icon.rgb.assign(static_cast<std::size_t>(size) * size * 3, 0);
  const int from = art.width;
  auto art_pixel = [&](int x, int y) {
    return art.rgb.data() + (static_cast<std::size_t>(y) * from + x) * 3;
  };
  auto icon_pixel = [&](int x, int y) {
    return icon.rgb.data() + (static_cast<std::size_t>(y) * size + x) * 3;
  };
  // Whole blocks keep the pixels sharp and equal; what is left over becomes a black margin. Art of
  // 48 at size 256 gives blocks of 5 and a margin of (256 - 240) / 2 = 8.
  if (size >= from) {
    const int block = size / from;
    const int margin = (size - block * from) / 2;
    for (int y = 0; y < from * block; ++y) {
      for (int x = 0; x < from * block; ++x) {
        const std::uint8_t* p = art_pixel(x / block, y / block);
        std::copy(p, p + 3, icon_pixel(margin + x, margin + y));
      }
    }
    return icon;
  }
  // Icon pixel i covers the art from i * from / size to (i + 1) * from / size;
  // each art pixel counts with the share of it that lies inside.
  const double step = static_cast<double>(from) / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double sum[3] = {0, 0, 0};
      // The cap at from keeps a rounding error in the product from reaching past the last art row.
      for (int ay = static_cast<int>(y * step); ay < std::min(from, int(std::ceil((y + 1) * step)));
           ++ay) {
        const double wy = std::min<double>(ay + 1, (y + 1) * step) - std::max<double>(ay, y * step);
        for (int ax = static_cast<int>(x * step);
             ax < std::min(from, int(std::ceil((x + 1) * step))); ++ax) {
          // From 48 to 32 the step is 1.5: icon pixel 0 takes art pixel 0 whole and half of pixel
          // 1, and icon pixel 1 takes the other half and pixel 2.
          const double wx =
              std::min<double>(ax + 1, (x + 1) * step) - std::max<double>(ax, x * step);
          const std::uint8_t* p = art_pixel(ax, ay);
          for (int c = 0; c < 3; ++c) sum[c] += wx * wy * p[c];
        }
      }
      std::uint8_t* q = icon_pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        // The shares add up to step * step, so the quotient is a weighted mean and stays within a
        // byte.
        q[c] = static_cast<std::uint8_t>(std::lround(sum[c] / (step * step)));
      }
    }
  }
  return icon;
}

}  // namespace icon
