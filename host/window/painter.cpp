/*
 * Builds lookup tables from picture positions to frame pixels, then uses them to copy RGB frame
 * lines into a 32-bit pixel buffer. SetLayout must run before any painting and again when the size
 * or pixel format changes, since Paint and PaintAll read its tables, offsets and packing. Paint
 * maps frame lines to a run of picture lines, while PaintAll clears the window and then paints
 * every frame line through Paint.
 */
#include "host/window/painter.h"

#include <algorithm>
#include <cstring>

namespace host {

void PicturePainter::SetLayout(const PictureLayout& layout, PixelPacking packing) {
  layout_ = layout;
  packing_ = packing;
  source_x_.resize(static_cast<std::size_t>(layout.width));
  for (int x = 0; x < layout.width; ++x) {
    // With a 720-pixel frame and a 1440-pixel picture, columns 0 and 1 both give 0, and column 2
    // gives 1.
    source_x_[x] = NearestSource(x, layout.width, kFrameWidthPixels);
  }
  source_y_.resize(static_cast<std::size_t>(layout.height));
  for (int y = 0; y < layout.height; ++y) {
    source_y_[y] = NearestSource(y, layout.height, kFrameHeightPixels);
  }
}

PicturePainter::Lines PicturePainter::Paint(const VgaFrame& frame, int first_line, int end_line,
                                            std::uint32_t* pixels, int pitch_pixels) {
  // The picture lines showing frame lines [first_line, end_line): source_y_
  // never decreases, so they are one run.
  const int first = static_cast<int>(
      std::lower_bound(source_y_.begin(), source_y_.end(), first_line) - source_y_.begin());
  const int end = static_cast<int>(std::lower_bound(source_y_.begin(), source_y_.end(), end_line) -
                                   source_y_.begin());
  const std::size_t pitch = static_cast<std::size_t>(pitch_pixels);
  int packed_source = -1;
  for (int y = first; y < end; ++y) {
    std::uint32_t* out = pixels + static_cast<std::size_t>(layout_.y + y) * pitch +
                         static_cast<std::size_t>(layout_.x);
    // The line above was painted in this same call, so it can be copied whole; y > first also
    // keeps y - 1 from going below 0.
    if (y > first && source_y_[y] == source_y_[y - 1]) {
      std::memcpy(out, out - pitch, static_cast<std::size_t>(layout_.width) * sizeof *out);
      continue;
    }
    if (source_y_[y] != packed_source) {
      packed_source = source_y_[y];
      const std::uint8_t* rgb = frame.Pixel(0, packed_source);
      for (int x = 0; x < kFrameWidthPixels; ++x, rgb += 3) {
        packed_line_[x] = packing_.fixed_bits | std::uint32_t{rgb[0]} << packing_.red_shift |
                          std::uint32_t{rgb[1]} << packing_.green_shift |
                          std::uint32_t{rgb[2]} << packing_.blue_shift;
      }
    }
    for (int x = 0; x < layout_.width; ++x) out[x] = packed_line_[source_x_[x]];
  }
  return {layout_.y + first, layout_.y + end};
}

void PicturePainter::PaintAll(const VgaFrame& frame, std::uint32_t* pixels, int pitch_pixels,
                              int width, int height) {
  const std::size_t pitch = static_cast<std::size_t>(pitch_pixels);
  for (int y = 0; y < height; ++y) {
    // The fixed bits with no colour added are black. The fill covers the picture area too, so it
    // has to come before Paint.
    std::fill_n(pixels + static_cast<std::size_t>(y) * pitch, width, packing_.fixed_bits);
  }
  Paint(frame, 0, kFrameHeightPixels, pixels, pitch_pixels);
}

}  // namespace host
