// The two page images: each is, byte for byte, its golden screen (the .BIN
// text-art layout of display page 0, checked in), and the page art and its
// colour rules must agree for a page to be built at all.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "intro/page_art.h"
#include "intro/pages.h"

namespace {

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(HITAKEY_TEST_DATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first differing cell, as "column C row R: got CHAR/ATTR, want CHAR/ATTR".
std::string FirstDifference(const PageImage& page, const std::vector<std::uint8_t>& golden) {
  for (std::size_t i = 0; i < page.size(); i += 2) {
    if (page[i] == golden[i] && page[i + 1] == golden[i + 1]) continue;
    const std::size_t cell = i / 2;
    return "column " + std::to_string(cell % 80 + 1) + " row " + std::to_string(cell / 80 + 1) +
           ": got " + std::to_string(page[i]) + "/" + std::to_string(page[i + 1]) + ", want " +
           std::to_string(golden[i]) + "/" + std::to_string(golden[i + 1]);
  }
  return "";
}

TEST(Pages, EachPageIsItsGoldenScreen) {
  struct Case {
    std::string_view name;
    const PageImage* page = nullptr;
    std::string fixture;
  };
  const Case cases[] = {{"InfoPage", &InfoPage, "info_page.bin"},
                        {"ContactPage", &ContactPage, "contact_page.bin"}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> golden = ReadFixture(c.fixture);
    ASSERT_EQ(golden.size(), c.page->size()) << c.fixture;
    EXPECT_EQ(FirstDifference(*c.page, golden), "") << c.name;
  }
}

// The page builder refuses art and colour rules that disagree, so a page
// whose rules no longer match its art fails the build.
TEST(Pages, ArtAndColourRulesThatDisagreeAreRefused) {
  using page_art::Paint;
  struct Case {
    std::string_view what;
    std::string_view art;
    std::vector<Paint> paints;
    std::string_view refusal;  // empty: built
  };
  const std::string too_wide(81, 'A');
  const Case cases[] = {
      {"every glyph coloured", "AB\n  C", {{1, 1, 1, 2, 0x0C}, {2, 2, 3, 3, 0x09}}, ""},
      {"a glyph no rule colours", "AB\n  C", {{1, 1, 1, 2, 0x0C}}, "a glyph no paint rule colours"},
      {"a rule over blank cells",
       "AB",
       {{1, 1, 1, 2, 0x0C}, {3, 3, 1, 80, 0x09}},
       "a paint rule that colours no glyph"},
      {"a rule off the screen", "AB", {{1, 1, 1, 81, 0x0C}}, "a paint rule outside the screen"},
      {"a glyph the PC lacks",
       "A\u20AC",
       {{1, 1, 1, 2, 0x0C}},
       "a glyph that code page 437 does not have"},
      {"a row too wide", too_wide, {{1, 1, 1, 80, 0x0C}}, "a row wider than 80 columns"},
  };
  for (const Case& c : cases) {
    std::string refusal;
    try {
      const PageImage page = page_art::ComposePage(c.art, c.paints);
      EXPECT_EQ(page[0], 'A') << c.what;
    } catch (const char* why) {
      refusal = why;
    }
    EXPECT_EQ(refusal, c.refusal) << c.what;
  }
}

}  // namespace
