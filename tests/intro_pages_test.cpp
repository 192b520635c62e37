// The two page images against their layout: which rows are blank, where each
// line and logo stands, what glyphs each part is drawn with and in what colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "intro/pages.h"

namespace {

struct Cell {
  std::uint8_t character = 0;
  std::uint8_t attribute = 0;
};

// Column and row 1-based.
Cell At(const PageImage& page, int column, int row) {
  const auto offset = static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2);
  return {page[offset], page[offset + 1]};
}

bool IsBlank(Cell cell) {
  return cell.character == 0x20;
}

std::string Place(std::string_view page, int column, int row) {
  return std::string(page) + " column " + std::to_string(column) + " row " + std::to_string(row);
}

struct NamedPage {
  std::string_view name;
  const PageImage* image = nullptr;
};
const NamedPage kInfo{"InfoPage", &InfoPage};
const NamedPage kContact{"ContactPage", &ContactPage};
const NamedPage kBothPages[] = {kInfo, kContact};

// A rectangle of a page, 1-based and inclusive.
struct Region {
  NamedPage page;
  std::string_view what;
  int top = 1;
  int bottom = 1;
  int left = 1;
  int right = 80;
};

std::string Place(const Region& region, int column, int row) {
  return Place(region.page.name, column, row) + " (" + std::string(region.what) + ")";
}

// Calls visit(column, row, cell) for each cell of the region, row by row.
template <typename Visit>
void ForEachCell(const Region& region, Visit visit) {
  for (int row = region.top; row <= region.bottom; ++row) {
    for (int column = region.left; column <= region.right; ++column) {
      visit(column, row, At(*region.page.image, column, row));
    }
  }
}

TEST(Pages, EveryCellIsPrintableOnBlackWithoutBlink) {
  for (const NamedPage& page : kBothPages) {
    ForEachCell({page, "whole page", 1, 25, 1, 80}, [&](int column, int row, Cell cell) {
      EXPECT_GE(cell.character, 0x20) << Place(page.name, column, row);
      EXPECT_EQ(cell.attribute & 0xF0, 0) << Place(page.name, column, row);
    });
  }
}

// The rows the layout leaves empty hold nothing but spaces.
TEST(Pages, BlankRowsHoldOnlySpaces) {
  struct Case {
    NamedPage page;
    int row = 0;
  };
  const Case cases[] = {
      {kInfo, 1},     {kInfo, 3},     {kInfo, 5},     {kInfo, 6},     {kInfo, 12},
      {kInfo, 13},    {kInfo, 23},    {kInfo, 24},    {kInfo, 25},    {kContact, 2},
      {kContact, 3},  {kContact, 10}, {kContact, 11}, {kContact, 13}, {kContact, 15},
      {kContact, 17}, {kContact, 19}, {kContact, 22}, {kContact, 24}, {kContact, 25},
  };
  for (const Case& c : cases) {
    ForEachCell({c.page, "blank row", c.row, c.row, 1, 80}, [&](int column, int row, Cell cell) {
      EXPECT_TRUE(IsBlank(cell)) << Place(c.page.name, column, row);
    });
  }
}

// Each line and logo reaches exactly from its first to its last column: the
// rows of a block together, and no row of it strays outside.
TEST(Pages, EachPartSpansItsColumns) {
  const Region cases[] = {
      {kInfo, "title", 2, 2, 31, 50},
      {kInfo, "sub-title", 4, 4, 30, 50},
      {kInfo, "logo", 7, 11, 6, 75},
      {kInfo, "frame", 14, 22, 17, 63},
      {kContact, "heading", 1, 1, 29, 52},
      {kContact, "logo", 4, 9, 27, 53},
      {kContact, "kinds of files", 12, 12, 14, 66},
      {kContact, "opening hours", 14, 14, 36, 44},
      {kContact, "distribution site", 16, 16, 30, 51},
      {kContact, "who is based there", 18, 18, 33, 48},
      {kContact, "call to action", 20, 20, 26, 55},
      {kContact, "telephone number", 21, 21, 34, 46},
      {kContact, "mail name", 23, 23, 30, 50},
  };
  for (const Region& c : cases) {
    int first = 81;
    int last = 0;
    ForEachCell({c.page, c.what, c.top, c.bottom, 1, 80}, [&](int column, int, Cell cell) {
      if (IsBlank(cell)) return;
      first = std::min(first, column);
      last = std::max(last, column);
    });
    EXPECT_EQ(first, c.left) << c.page.name << " " << c.what;
    EXPECT_EQ(last, c.right) << c.page.name << " " << c.what;
  }
}

// Inside the frame the two lines of instructions start in column 19 and the
// five key lines in column 23.
TEST(Pages, FrameTextStartsAtItsColumn) {
  struct Case {
    int row = 0;
    int first = 0;
  };
  const Case cases[] = {{15, 19}, {16, 19}, {17, 23}, {18, 23}, {19, 23}, {20, 23}, {21, 23}};
  for (const Case& c : cases) {
    int first = 0;
    for (int column = 18; column <= 62 && first == 0; ++column) {
      if (!IsBlank(At(InfoPage, column, c.row))) first = column;
    }
    EXPECT_EQ(first, c.first) << "InfoPage row " << c.row;
  }
}

// The key lines each name a key or a pair of keys, then a colon.
TEST(Pages, KeyLinesHaveAColon) {
  for (int row = 17; row <= 21; ++row) {
    bool colon = false;
    for (int column = 24; column <= 62; ++column)
      colon |= At(InfoPage, column, row).character == ':';
    EXPECT_TRUE(colon) << "InfoPage row " << row;
  }
}

enum class Glyphs { Text, TextWithLookAlikes, CornersAndLines, FullBlocks };

constexpr std::string_view kLookAlikes = "\xE4\xAD\xE1\xE7\xEF\x87\xE0\xEE";

bool Allows(Glyphs kind, std::uint8_t character) {
  const bool text = character >= 0x20 && character <= 0x7E;
  switch (kind) {
    case Glyphs::Text:
      return text;
    case Glyphs::TextWithLookAlikes:
      return text || kLookAlikes.find(static_cast<char>(character)) != std::string_view::npos;
    case Glyphs::CornersAndLines:
      return character == 0x20 || character == 0xDA || character == 0xC4;
    case Glyphs::FullBlocks:
      return character == 0x20 || character == 0xDB;
  }
  return false;
}

TEST(Pages, EachPartIsDrawnWithItsKindOfGlyph) {
  struct Case {
    Region region;
    Glyphs kind = Glyphs::Text;
  };
  const Case cases[] = {
      {{kInfo, "title", 2, 2, 1, 80}, Glyphs::Text},
      {{kInfo, "sub-title words", 4, 4, 31, 49}, Glyphs::Text},
      {{kInfo, "logo", 7, 11, 1, 80}, Glyphs::CornersAndLines},
      {{kInfo, "inside the frame", 15, 21, 18, 62}, Glyphs::Text},
      {{kContact, "heading", 1, 1, 1, 80}, Glyphs::Text},
      {{kContact, "logo", 4, 9, 1, 80}, Glyphs::FullBlocks},
      {{kContact, "files, hours, standing", 12, 16, 1, 80}, Glyphs::TextWithLookAlikes},
      {{kContact, "based there, call, telephone", 18, 21, 1, 80}, Glyphs::Text},
      {{kContact, "mail name", 23, 23, 1, 80}, Glyphs::Text},
  };
  for (const Case& c : cases) {
    ForEachCell(c.region, [&](int column, int row, Cell cell) {
      EXPECT_TRUE(Allows(c.kind, cell.character))
          << Place(c.region, column, row) << " holds " << static_cast<int>(cell.character);
    });
  }
}

// Cells whose glyph and colour the layout fixes one by one: the sub-title's
// dots, the frame, the empty bottom row the key prompt moves on.
TEST(Pages, FixedCellsHoldTheirGlyphAndColour) {
  struct Case {
    Region region;
    std::uint8_t character = 0;
    std::uint8_t attribute = 0;
  };
  const Case cases[] = {
      {{kInfo, "left dot", 4, 4, 30, 30}, 0xFA, 0x09},
      {{kInfo, "right dot", 4, 4, 50, 50}, 0xFA, 0x09},
      {{kInfo, "top left corner", 14, 14, 17, 17}, 0xDA, 0x0E},
      {{kInfo, "top right corner", 14, 14, 63, 63}, 0xBF, 0x0E},
      {{kInfo, "bottom left corner", 22, 22, 17, 17}, 0xC0, 0x0E},
      {{kInfo, "bottom right corner", 22, 22, 63, 63}, 0xD9, 0x0E},
      {{kInfo, "top edge", 14, 14, 18, 62}, 0xC4, 0x0E},
      {{kInfo, "bottom edge", 22, 22, 18, 62}, 0xC4, 0x0E},
      {{kInfo, "left edge", 15, 21, 17, 17}, 0xB3, 0x0E},
      {{kInfo, "right edge", 15, 21, 63, 63}, 0xB3, 0x0E},
      {{kInfo, "bottom row", 25, 25, 1, 80}, 0x20, 0x0F},
      {{kContact, "bottom row", 25, 25, 1, 80}, 0x20, 0x0F},
  };
  for (const Case& c : cases) {
    ForEachCell(c.region, [&](int column, int row, Cell cell) {
      EXPECT_EQ(cell.character, c.character) << Place(c.region, column, row);
      EXPECT_EQ(cell.attribute, c.attribute) << Place(c.region, column, row);
    });
  }
}

// The colour of every glyph drawn in a region. Where capitals and small
// letters differ, other glyphs are free.
TEST(Pages, EachPartHasItsColours) {
  struct Case {
    Region region;
    std::uint8_t colour = 0;
    std::uint8_t small_letters = 0;  // 0: the same colour as the rest
    bool solid = false;              // every cell of the region is drawn
  };
  const Case cases[] = {
      {{kInfo, "title", 2, 2, 31, 50}, 0x0F},
      {{kInfo, "sub-title words", 4, 4, 31, 49}, 0x0C},
      {{kInfo, "logo top row", 7, 7, 1, 80}, 0x0F},
      {{kInfo, "logo row 2", 8, 8, 1, 80}, 0x07},
      {{kInfo, "logo row 3, left of the bar", 9, 9, 1, 45}, 0x08},
      {{kInfo, "logo row 3, the bar", 9, 9, 46, 52}, 0x07, 0, true},
      {{kInfo, "logo row 3, right of the bar", 9, 9, 53, 80}, 0x08},
      {{kInfo, "logo row 4", 10, 10, 1, 80}, 0x09},
      {{kInfo, "logo bottom row", 11, 11, 1, 80}, 0x01},
      {{kInfo, "inside the frame", 15, 21, 18, 62}, 0x0F},
      {{kContact, "heading", 1, 1, 1, 80}, 0x0F, 0x07},
      {{kContact, "logo, first letter", 4, 9, 27, 29}, 0x0D},
      {{kContact, "logo, middle", 4, 9, 30, 45}, 0x05},
      {{kContact, "logo, letter at column 46", 4, 9, 46, 48}, 0x0D},
      {{kContact, "logo, last letters", 4, 9, 49, 53}, 0x05},
      {{kContact, "kinds of files", 12, 12, 1, 80}, 0x0F},
      {{kContact, "opening hours", 14, 14, 1, 80}, 0x0F},
      {{kContact, "distribution site", 16, 16, 1, 80}, 0x0F},
      {{kContact, "who is based there", 18, 18, 1, 80}, 0x0F, 0x07},
      {{kContact, "call to action", 20, 20, 1, 80}, 0x0F, 0x07},
      {{kContact, "telephone number", 21, 21, 1, 80}, 0x08},
      {{kContact, "mail name", 23, 23, 1, 80}, 0x0C},
  };
  for (const Case& c : cases) {
    ForEachCell(c.region, [&](int column, int row, Cell cell) {
      if (IsBlank(cell)) {
        EXPECT_FALSE(c.solid) << Place(c.region, column, row) << " is empty";
        return;
      }
      const bool small = cell.character >= 'a' && cell.character <= 'z';
      const bool capital = cell.character >= 'A' && cell.character <= 'Z';
      if (c.small_letters != 0 && small) {
        EXPECT_EQ(cell.attribute, c.small_letters) << Place(c.region, column, row);
      } else if (c.small_letters == 0 || capital) {
        EXPECT_EQ(cell.attribute, c.colour) << Place(c.region, column, row);
      }
    });
  }
}

// The lines on files, hours and standing spell some of their letters with
// look-alike glyphs; between them they use all eight.
TEST(Pages, ContactLinesSpellWithLookAlikes) {
  const int rows[] = {12, 14, 16};
  std::string used;
  for (const int row : rows) {
    bool any = false;
    for (int column = 1; column <= 80; ++column) {
      const auto character = static_cast<char>(At(ContactPage, column, row).character);
      if (kLookAlikes.find(character) == std::string_view::npos) continue;
      any = true;
      used += character;
    }
    EXPECT_TRUE(any) << "ContactPage row " << row;
  }
  for (const char look_alike : kLookAlikes) {
    EXPECT_NE(used.find(look_alike), std::string::npos)
        << "look-alike " << std::hex << static_cast<int>(static_cast<unsigned char>(look_alike))
        << "h unused";
  }
}

}  // namespace
