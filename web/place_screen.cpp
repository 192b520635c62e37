#include "web/place_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace web {
namespace {

constexpr std::uint8_t kFrameColour = 0x09;    // light blue on black
constexpr std::uint8_t kHeadingColour = 0x0F;  // white
constexpr std::uint8_t kTextColour = 0x07;     // light grey
constexpr std::uint8_t kBarColour = 0x0B;      // light cyan
constexpr int kBarRow = 22;

void Put(pc::VideoState& video, int row, int column, std::uint8_t code, std::uint8_t colour) {
  const auto cell = static_cast<std::size_t>(row * pc::kTextColumns + column) * 2;
  video.text[cell] = code;
  video.text[cell + 1] = colour;
}

}  // namespace

pc::VideoState PlaceScreen(std::string_view lines, double played) {
  pc::VideoState video;
  for (int n = 0; n < 64; ++n) {
    const auto rgb = pc::DefaultDacEntry(n);
    std::copy(rgb.begin(), rgb.end(), video.dac.begin() + 3 * n);
  }
  video.attribute_palette = pc::kDefaultAttributePalette;
  video.cursor_disabled = true;
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) Put(video, row, column, ' ', 0x07);
  }
  // A double frame round the screen (CP437 box drawing).
  constexpr int kLast = pc::kTextColumns - 1;
  for (int column = 1; column < kLast; ++column) {
    Put(video, 0, column, 0xCD, kFrameColour);
    Put(video, pc::kTextRows - 1, column, 0xCD, kFrameColour);
  }
  for (int row = 1; row < pc::kTextRows - 1; ++row) {
    Put(video, row, 0, 0xBA, kFrameColour);
    Put(video, row, kLast, 0xBA, kFrameColour);
  }
  Put(video, 0, 0, 0xC9, kFrameColour);
  Put(video, 0, kLast, 0xBB, kFrameColour);
  Put(video, pc::kTextRows - 1, 0, 0xC8, kFrameColour);
  Put(video, pc::kTextRows - 1, kLast, 0xBC, kFrameColour);

  int row = 2;
  int column = 3;
  std::size_t at = 0;
  while (at < lines.size() && row < kBarRow - 1) {
    if (lines[at] == '\n') {
      ++at;
      row += row == 2 ? 2 : 1;  // a blank row under the heading
      column = 3;
      continue;
    }
    const pc::Utf8Sequence sequence = pc::DecodeUtf8(lines.substr(at));
    at += std::max<std::size_t>(sequence.length, 1);
    const std::uint8_t code = sequence.status == pc::Utf8Sequence::Status::kComplete
                                  ? pc::Cp437FromCodePoint(sequence.code_point).value_or('?')
                                  : '?';
    if (column < kLast - 2)
      Put(video, row, column++, code, row == 2 ? kHeadingColour : kTextColour);
  }
  // The bar: filled blocks for the part played, shaded ones for the rest.
  constexpr int kBarWidth = pc::kTextColumns - 6;
  const int filled = static_cast<int>(std::lround(std::clamp(played, 0.0, 1.0) * kBarWidth));
  for (int i = 0; i < kBarWidth; ++i)
    Put(video, kBarRow, 3 + i, i < filled ? 0xDB : 0xB0, kBarColour);
  ++video.generation;
  return video;
}

}  // namespace web
