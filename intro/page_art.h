// Drawing a text page the way it is read: the glyphs as 25 lines of text and
// the colours as rules over rectangles of the screen, put together into a
// PageImage while the program is compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pc/cp437.h"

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
consteval std::uint8_t CodeOf(char32_t look) {
  if (look >= 0x20 && look < 0x7F) return static_cast<std::uint8_t>(look);
  for (int code = 0x80; code < 0x100; ++code) {
    if (pc::kCp437[static_cast<std::size_t>(code)] == look) return static_cast<std::uint8_t>(code);
  }
  throw "a glyph that code page 437 does not have";
}

// Decodes the UTF-8 sequence at `text[at]` and moves `at` past it. The glyphs
// of the table all lie below U+10000, so one to three bytes.
consteval char32_t NextLook(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) -> char32_t {
    if (i >= text.size()) throw "a UTF-8 sequence cut short";
    return static_cast<unsigned char>(text[i]);
  };
  const char32_t lead = byte(at);
  std::size_t length = 1;
  char32_t look = lead;
  if (lead >= 0xE0) {
    length = 3;
    look = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    look = lead & 0x1F;
  } else if (lead >= 0x80) {
    throw "a UTF-8 continuation byte without its lead byte";
  }
  for (std::size_t i = 1; i < length; ++i) look = (look << 6) | (byte(at + i) & 0x3F);
  at += length;
  return look;
}

// Builds a page from its art and its colours. `art` holds the rows from the
// top, one line each, the first glyph of a line in column 1; a newline right at
// the start is skipped, so that a raw string can begin on the line after its
// opening. Short lines and missing rows are blank.
consteval PageImage ComposePage(std::string_view art, std::span<const Paint> paints) {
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

  for (const Paint& paint : paints) {
    if (paint.top < 1 || paint.bottom > kRows || paint.top > paint.bottom || paint.left < 1 ||
        paint.right > kColumns || paint.left > paint.right) {
      throw "a paint rule outside the screen";
    }
    for (int r = paint.top; r <= paint.bottom; ++r) {
      for (int c = paint.left; c <= paint.right; ++c) {
        const std::size_t cell = CellOffset(c, r);
        const bool small = page[cell] >= 'a' && page[cell] <= 'z';
        page[cell + 1] = small && paint.small_letters ? *paint.small_letters : paint.colour;
      }
    }
  }
  return page;
}

}  // namespace page_art
