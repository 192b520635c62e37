// PNG pictures of the VGA's frame, marked with its pixel aspect so that
// viewers that honour it show the 4:3 picture a monitor showed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/capture/capture.h"
#include "vga/vga_frame.h"

namespace host {

// The pHYs chunk's pixels per unit (unit unknown, so an aspect only): a
// pixel 20/27 as wide as tall means 27 pixels across for every 20 down, so
// 720 pixels span 720 / 27 = 26.67 units and 400 span 400 / 20 = 20: 4:3.
inline constexpr unsigned kPngPixelsPerUnitX = kPixelAspectHeight;  // 27
inline constexpr unsigned kPngPixelsPerUnitY = kPixelAspectWidth;   // 20

// Writes `frame` to `file` as an 8-bit RGB PNG with that pHYs chunk.
// Returns "" when it worked, else why not; the file is then unusable.
[[nodiscard]] std::string WritePng(std::FILE* file, const VgaFrame& frame);

// Any picture of square pixels (the icons made from the VGA's picture):
// `width` x `height` pixels of 8-bit red, green, blue, row by row from the top.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Writes `picture` to `file` as an 8-bit RGB PNG without a pHYs chunk (its
// pixels are square); returns as the other does.
[[nodiscard]] std::string WritePng(std::FILE* file, const RgbPicture& picture);

// --png: at the end, the screen with the cursor and any blinking text
// shown, from the context's glyphs.
[[nodiscard]] std::string MakePngCapture(std::FILE* file, const CaptureContext& context,
                                         std::unique_ptr<Capture>& capture);

}  // namespace host
