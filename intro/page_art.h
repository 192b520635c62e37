// Drawing a text page the way it is read: the glyphs as 25 lines of text and
// the colours as rules over rectangles of the screen, put together into a
// PageImage while the program is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pc/cp437.h"
#include "pc/utf8.h"

#include "intro/pages.h"

namespace page_art {

// Foreground colours on black: an attribute byte with background 0 and the
// blink bit clear is just the colour number.
inline constexpr std::uint8_t kBlue = 0x01;
inline constexpr std::uint8_t kMagenta = 0x05;
inline constexpr std::uint8_t kLightGrey = 0x07;
inline constexpr std::uint8_t kDarkGrey = 0x08;
inline constexpr std::uint8_t kLightBlue = 0x09;
inline constexpr std::uint8_t kLightRed = 0x0C;
inline constexpr std::uint8_t kLightMagenta = 0x0D;
inline constexpr std::uint8_t kYellow = 0x0E;
inline constexpr std::uint8_t kWhite = 0x0F;

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
// Every cell no rule covers: a space, white on black.
inline constexpr std::uint8_t kBlankCharacter = 0x20;
inline constexpr std::uint8_t kBlankAttribute = kWhite;

// The colour of the cells in rows `top`-`bottom` and columns `left`-`right`
// (1-based, inclusive). With `small_letters`, the letters a-z take that colour
// instead: the capitals-bright, small-letters-dim look of a mixed-case line.
// Later rules paint over earlier ones.
struct Paint {
  int top = 1;
  int bottom = 1;
  int left = 1;
  int right = 1;
  std::uint8_t colour = kBlankAttribute;
  std::optional<std::uint8_t> small_letters = std::nullopt;
};

// Where the cell at 1-based `column` and `row` starts in a PageImage.
constexpr std::size_t CellOffset(int column, int row) {
  return static_cast<std::size_t>(((row - 1) * kColumns + (column - 1)) * 2);
}

// The code page 437 code of one glyph, as it looks in Unicode; printable
// ASCII stands for itself.
constexpr std::uint8_t CodeOf(char32_t look) {
  const std::optional<std::uint8_t> code = pc::Cp437FromCodePoint(look);
  if (!code) throw "a glyph that code page 437 does not have";
  return *code;
}

// Decodes the UTF-8 sequence at `text[at]` and moves `at` past it.
constexpr char32_t NextLook(std::string_view text, std::size_t& at) {
  const pc::Utf8Sequence seq = pc::DecodeUtf8(text.substr(at));
  if (seq.status != pc::Utf8Sequence::Status::kComplete) throw "art that is not UTF-8";
  at += seq.length;
  return seq.code_point;
}

// Builds a page from its art and its colours. `art` holds the rows from the
// top, one line each, the first glyph of a line in column 1; a newline right at
// the start is skipped, so that a raw string can begin on the line after its
// opening. Short lines and missing rows are blank.
constexpr PageImage ComposePage(std::string_view art, std::span<const Paint> paints) {
  PageImage page{};
  for (std::size_t cell = 0; cell < page.size(); cell += 2) {
    page[cell] = kBlankCharacter;
    page[cell + 1] = kBlankAttribute;
  }
  if (art.starts_with('\n')) art.remove_prefix(1);
  if (art.ends_with('\n')) art.remove_suffix(1);

  int row = 1;
  int column = 1;
  for (std::size_t at = 0; at < art.size();) {
    const char32_t look = NextLook(art, at);
    if (look == U'\n') {
      ++row;
      column = 1;
      continue;
    }
    if (row > kRows) throw "more than 25 rows";
    if (column > kColumns) throw "a row wider than 80 columns";
    page[CellOffset(column, row)] = CodeOf(look);
    ++column;
  }

  // The art and its colours must agree: every rule colours some glyph, and
  // every glyph is coloured by some rule (none is left white by oversight).
  std::array<bool, kColumns * kRows> painted{};
  for (const Paint& paint : paints) {
    if (paint.top < 1 || paint.bottom > kRows || paint.top > paint.bottom || paint.left < 1 ||
        paint.right > kColumns || paint.left > paint.right) {
      throw "a paint rule outside the screen";
    }
    bool colours_a_glyph = false;
    for (int r = paint.top; r <= paint.bottom; ++r) {
      for (int c = paint.left; c <= paint.right; ++c) {
        const std::size_t cell = CellOffset(c, r);
        const bool small = page[cell] >= 'a' && page[cell] <= 'z';
        page[cell + 1] = small && paint.small_letters ? *paint.small_letters : paint.colour;
        painted[cell / 2] = true;
        colours_a_glyph |= page[cell] != kBlankCharacter;
      }
    }
    if (!colours_a_glyph) throw "a paint rule that colours no glyph";
  }
  for (std::size_t cell = 0; cell < page.size(); cell += 2) {
    if (page[cell] != kBlankCharacter && !painted[cell / 2]) throw "a glyph no paint rule colours";
  }
  return page;
}

}  // namespace page_art
