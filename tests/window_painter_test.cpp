// Painting the frame into a window's 32-bit pixels by nearest neighbour.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/window/layout.h"
#include "host/window/painter.h"
#include "vga/vga_frame.h"

namespace {

// Paints a frame whose colours encode their own coordinates, so a wrong pixel shows which source
// it was taken from. SetUp computes the layout, hands it to the painter and fills the buffer with
// this marker; each test then paints and compares every pixel with Expected or the marker. The
// marker's top byte is 0x12 while painted pixels have 0xFF there, so the two can't be confused.
constexpr std::uint32_t kUnpainted = 0x12345678;

// A frame whose pixel (x, y) is red x / 3, green y / 2, blue 7.
host::VgaFrame Coordinates() {
  host::VgaFrame frame;
  for (int y = 0; y < host::kFrameHeightPixels; ++y) {
    for (int x = 0; x < host::kFrameWidthPixels; ++x) {
      std::uint8_t* p = frame.rgb.data() + (std::size_t(y) * 720 + std::size_t(x)) * 3;
      // The divisions keep the values within a byte: 719 / 3 is 239, and 399 / 2 is 199.
      p[0] = static_cast<std::uint8_t>(x / 3);
      p[1] = static_cast<std::uint8_t>(y / 2);
      p[2] = 7;
    }
  }
  return frame;
}

struct Window {
  int width;
  int height;
  int pitch;  // pixels to a line, at least width
};

class PainterTest : public testing::TestWithParam<Window> {
 protected:
  void SetUp() override {
    layout_ = host::LayoutPicture(GetParam().width, GetParam().height);
    painter_.SetLayout(
        layout_, {.red_shift = 0, .green_shift = 8, .blue_shift = 16, .fixed_bits = 0xFF000000});
    // Sized by pitch rather than width, so the padding after each line is there to be checked too.
    pixels_.assign(std::size_t(GetParam().pitch) * std::size_t(GetParam().height), kUnpainted);
  }
  std::uint32_t At(int x, int y) const {
    return pixels_[std::size_t(y) * std::size_t(GetParam().pitch) + std::size_t(x)];
  }
  // Holds only for pixels inside the picture. Frame pixel (300, 100) has red 100, green 50 and
  // blue 7, which the shifts pack into 0xFF073264.
  std::uint32_t Expected(int x, int y) const {
    const int sx = host::NearestSource(x - layout_.x, layout_.width, 720);
    const int sy = host::NearestSource(y - layout_.y, layout_.height, 400);
    return 0xFF000000u | std::uint32_t(sx / 3) | std::uint32_t(sy / 2) << 8 | 7u << 16;
  }
  bool Inside(int x, int y) const {
    return x >= layout_.x && x < layout_.x + layout_.width && y >= layout_.y &&
           y < layout_.y + layout_.height;
  }

  host::PictureLayout layout_{};
  host::PicturePainter painter_;
  std::vector<std::uint32_t> pixels_;
  const host::VgaFrame frame_ = Coordinates();
};

TEST_P(PainterTest, PaintAllGivesEveryPixelItsNearestFramePixelAndBlackBars) {
  painter_.PaintAll(frame_, pixels_.data(), GetParam().pitch, GetParam().width, GetParam().height);
  for (int y = 0; y < GetParam().height; ++y) {
    for (int x = 0; x < GetParam().width; ++x) {
      ASSERT_EQ(At(x, y), Inside(x, y) ? Expected(x, y) : 0xFF000000u) << x << "," << y;
    }
    // Padding must keep the marker; the loop has work only where pitch exceeds width, as with 1000
    // and 1024.
    for (int x = GetParam().width; x < GetParam().pitch; ++x) ASSERT_EQ(At(x, y), kUnpainted);
  }
}

TEST_P(PainterTest, PaintingSomeFrameLinesTouchesOnlyTheWindowLinesShowingThem) {
  // The bottom text row: frame lines 384-399.
  const host::PicturePainter::Lines lines =
      painter_.Paint(frame_, 384, 400, pixels_.data(), GetParam().pitch);
  ASSERT_LT(lines.first, lines.end);
  EXPECT_EQ(lines.end, layout_.y + layout_.height);
  for (int y = 0; y < GetParam().height; ++y) {
    const bool painted = y >= lines.first && y < lines.end;
    for (int x = 0; x < GetParam().width; ++x) {
      // Unlike PaintAll, Paint leaves the bars alone, so even beside the painted lines they keep
      // the marker.
      ASSERT_EQ(At(x, y), painted && Inside(x, y) ? Expected(x, y) : kUnpainted) << x << "," << y;
    }
    if (painted) {
      const int sy = host::NearestSource(y - layout_.y, layout_.height, 400);
      ASSERT_GE(sy, 384) << y;
    }
  }
  // The line above the painted ones shows frame line 383.
  EXPECT_LT(host::NearestSource(lines.first - 1 - layout_.y, layout_.height, 400), 384);
}

// Covers bars at the sides, bars above and below, exact doubling, and a picture of 400 x 300 that
// is smaller than the frame.
INSTANTIATE_TEST_SUITE_P(Windows, PainterTest,
                         testing::Values(Window{720, 540, 720}, Window{1000, 500, 1024},
                                         Window{640, 600, 640}, Window{1440, 1080, 1440},
                                         Window{500, 300, 512}));

}  // namespace
