// The icon: the prompt's words drawn by the VGA, and its sizes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/video.h"
#include "tests/support/png_reader.h"
#include "tools/icon/icon_art.h"
#include "vga/font.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The picture is packed three bytes to a pixel, row after row, so pixel (x, y) starts at (y *
// width + x) * 3. Nothing checks the range here: callers keep x and y inside the picture.
Rgb At(const host::RgbPicture& picture, int x, int y) {
  const std::uint8_t* p = picture.rgb.data() + (std::size_t(y) * picture.width + x) * 3;
  return {p[0], p[1], p[2]};
}

bool Lit(const host::RgbPicture& picture, int x, int y) {
  return At(picture, x, y) != Rgb{};
}

// A font that fails to load is recorded as a failure by EXPECT_EQ, yet the art is still drawn:
// ASSERT_EQ cannot be used in a function that returns a value.
host::RgbPicture PromptArtOfTheVgaFont() {
  host::VgaFont font;
  EXPECT_EQ(host::LoadVgaFont(font), "");
  return icon::PromptArt(host::MakeCellGlyphs(font));
}

// A 48 x 48 picture whose every pixel differs from its neighbours.
host::RgbPicture Pattern() {
  host::RgbPicture art{48, 48, {}};
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      art.rgb.push_back(static_cast<std::uint8_t>(x * 5));
      art.rgb.push_back(static_cast<std::uint8_t>(y * 5));
      // Red and green reach at most 47 * 5 = 235 and fit a byte. This sum reaches 47 * 20 = 940,
      // so it is wrapped by hand.
      art.rgb.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
    }
  }
  return art;
}

TEST(IconArt, ThePromptsThreeWordsStackedInItsColourInTheMiddleOfABlackSquare) {
  const host::RgbPicture art = PromptArtOfTheVgaFont();
  ASSERT_EQ(art.width, 48);
  ASSERT_EQ(art.height, 48);
  // Colour 3 through the BIOS palette: DAC 3, 00h 2Ah 2Ah.
  const Rgb cyan = {0, pc::DacTo8Bit(0x2A), pc::DacTo8Bit(0x2A)};
  struct Band {
    int top, bottom, left, right;
  };
  std::vector<Band> bands;
  bool in_band = false;
  for (int y = 0; y < 48; ++y) {
    bool row_lit = false;
    for (int x = 0; x < 48; ++x) {
      if (!Lit(art, x, y)) continue;
      EXPECT_EQ(At(art, x, y), cyan) << x << "," << y;
      // A band opens at the first lit pixel of a row that follows a dark row (or the top edge).
      // Later lit rows only stretch it, until a wholly dark row clears in_band.
      if (!row_lit && !in_band) bands.push_back({y, y, x, x});
      row_lit = true;
      bands.back().bottom = y;
      bands.back().left = std::min(bands.back().left, x);
      bands.back().right = std::max(bands.back().right, x);
    }
    in_band = row_lit;
  }
  ASSERT_EQ(bands.size(), 3u) << "HiT, A and KEY on rows of their own";
  const int hit = bands[0].right - bands[0].left + 1;
  const int a = bands[1].right - bands[1].left + 1;
  const int key = bands[2].right - bands[2].left + 1;
  // A word wider than two 9-pixel character cells needs a third glyph, while a single glyph stays
  // narrower than one cell.
  EXPECT_GT(hit, 2 * 9) << "three glyphs";
  EXPECT_LT(a, 9) << "one glyph";
  EXPECT_GT(key, 2 * 9);
  // Centred: the margins differ by a pixel at most, both ways.
  int left = 48, right = 0;
  for (const Band& band : bands) {
    left = std::min(left, band.left);
    right = std::max(right, band.right);
  }
  // 47 is the last column, so 47 - right is the right margin. With left 10 and right 36 the
  // margins are 10 and 11, which passes.
  EXPECT_LE(std::abs(left - (47 - right)), 1);
  EXPECT_LE(std::abs(bands[0].top - (47 - bands[2].bottom)), 1);
}

TEST(IconScale, AtTheArtsOwnSizeTheIconIsTheArt) {
  const host::RgbPicture art = Pattern();
  EXPECT_EQ(icon::ScaleIcon(art, 48).rgb, art.rgb);
}

TEST(IconScale, LargerSizesRepeatEachPixelInTheLargestWholeBlockWithinBlackMargins) {
  const host::RgbPicture art = Pattern();
  struct Case {
    int size, block, margin;
  };
  // The block is size / 48 rounded down and the margin is half of what remains: 256 / 48 gives 5,
  // 5 * 48 = 240, and (256 - 240) / 2 = 8.
  for (const Case c : {Case{64, 1, 8}, Case{128, 2, 16}, Case{256, 5, 8}}) {
    const host::RgbPicture icon = icon::ScaleIcon(art, c.size);
    ASSERT_EQ(icon.width, c.size);
    ASSERT_EQ(icon.height, c.size);
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const int ax = (x - c.margin) / c.block;
        const int ay = (y - c.margin) / c.block;
        // The margin has to be compared on its own, because integer division rounds toward zero:
        // at x = 7 with margin 8 and block 5, -1 / 5 is 0, which looks like art column 0. The test
        // also keeps At from reading outside the art.
        const bool inside = x >= c.margin && y >= c.margin && ax < 48 && ay < 48;
        ASSERT_EQ(At(icon, x, y), inside ? At(art, ax, ay) : Rgb{})
            << c.size << ": " << x << "," << y;
      }
    }
  }
}

TEST(IconScale, SmallerSizesAverageThePartOfTheArtEachPixelCovers) {
  const host::RgbPicture art = Pattern();
  const host::RgbPicture sixteen = icon::ScaleIcon(art, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 3; ++dy) {
          for (int dx = 0; dx < 3; ++dx) sum += At(art, 3 * x + dx, 3 * y + dy)[c];
        }
        // 48 / 16 = 3, so each icon pixel covers nine whole art pixels. The half-unit tolerance
        // accepts the mean rounded to the nearest integer.
        ASSERT_NEAR(At(sixteen, x, y)[c], sum / 9.0, 0.5) << x << "," << y;
      }
    }
  }
  // At 32 a pixel covers one and a half: across a white-black edge at art
  // column 24 (icon column 16) no grey; across one at 25, the pixel on it
  // (art columns 24 to 25.5) is two thirds white.
  host::RgbPicture edge{48, 48, std::vector<std::uint8_t>(48 * 48 * 3, 0)};
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 24; ++x) {
      for (int c = 0; c < 3; ++c) edge.rgb[(std::size_t(y) * 48 + x) * 3 + c] = 255;
    }
  }
  const host::RgbPicture thirty_two = icon::ScaleIcon(edge, 32);
  // Icon column 15 covers art columns 22.5 to 24, all white, and column 16 starts exactly on the
  // edge, so neither may mix the two colours.
  EXPECT_EQ(At(thirty_two, 15, 7), (Rgb{255, 255, 255}));
  EXPECT_EQ(At(thirty_two, 16, 7), Rgb{});
  for (int y = 0; y < 48; ++y) {
    for (int c = 0; c < 3; ++c) edge.rgb[(std::size_t(y) * 48 + 24) * 3 + c] = 255;
  }
  // With art column 24 white too, icon column 16 holds 1 white column out of 1.5, and 255 * 2 / 3
  // = 170.
  EXPECT_EQ(At(icon::ScaleIcon(edge, 32), 16, 7), (Rgb{170, 170, 170}));
}

TEST(BuiltIcons, EverySizeOfTheThemeIsASquarePngAndThe48IsTheArt) {
  const host::RgbPicture art = PromptArtOfTheVgaFont();
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const test::PngPicture png =
        test::ReadPngFile(std::string(HITAKEY_BINARY_DIR) + "/icons/" + name + "/hitakey.png");
    ASSERT_TRUE(png.ok) << name;
    EXPECT_EQ(png.width, unsigned(size));
    EXPECT_EQ(png.height, unsigned(size));
    // Decoded pixels are compared, not file bytes, so the PNG's compression does not matter. An
    // icon built from other art or another scaling fails here.
    EXPECT_EQ(png.rgb, icon::ScaleIcon(art, size).rgb) << name;
  }
}

}  // namespace
