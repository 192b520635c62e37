// Scales the VGA's frame into a window's own 32-bit pixels by nearest
// neighbour, a few lines at a time: a change to one text row repaints and
// sends only the window lines that show it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/layout.h"
#include "vga/vga_frame.h"

namespace host {

// Where red, green and blue sit in a 32-bit pixel, and the bits always set
// (an opaque alpha).
struct PixelPacking {
  int red_shift = 16;
  int green_shift = 8;
  int blue_shift = 0;
  std::uint32_t fixed_bits = 0xFF000000;
};

// The frame pixel shown at picture pixel `i` of `picture_size`, sampled at
// the pixel's centre: (i + 1/2) x source / picture.
constexpr int NearestSource(int i, int picture_size, int source_size) {
  return static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * source_size /
                          (2 * static_cast<std::int64_t>(picture_size)));
}

class PicturePainter {
 public:
  void SetLayout(const PictureLayout& layout, PixelPacking packing);
  // Paints frame lines `first_line` to `end_line` (exclusive) into `pixels`
  // (`pitch_pixels` to a line) and returns the window lines painted,
  // [first, end); empty when those frame lines are not shown.
  struct Lines {
    int first = 0;
    int end = 0;
  };
  Lines Paint(const VgaFrame& frame, int first_line, int end_line, std::uint32_t* pixels,
              int pitch_pixels);
  // Paints the whole window: the bars black, the picture from `frame`.
  void PaintAll(const VgaFrame& frame, std::uint32_t* pixels, int pitch_pixels, int width,
                int height);

 private:
  PictureLayout layout_{};
  PixelPacking packing_{};
  std::vector<int> source_x_;  // per picture column
  std::vector<int> source_y_;  // per picture line
  std::vector<std::uint32_t> packed_line_ = std::vector<std::uint32_t>(kFrameWidthPixels);
};

}  // namespace host
