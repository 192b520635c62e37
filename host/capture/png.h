// PNG pictures of the VGA's frame, marked with its pixel aspect so that
// viewers that honour it show the 4:3 picture a monitor showed.
#pragma once

#include <cstdio>
#include <string>

#include "vga/vga_frame.h"

namespace host {

// The pHYs chunk's pixels per unit (unit unknown, so an aspect only): a
// pixel 20/27 as wide as tall means 27 pixels across for every 20 down, so
// 720 pixels span 720 / 27 = 26.67 units and 400 span 400 / 20 = 20: 4:3.
inline constexpr unsigned kPngPixelsPerUnitX = kPixelAspectHeight;  // 27
inline constexpr unsigned kPngPixelsPerUnitY = kPixelAspectWidth;   // 20

// Writes `frame` to `file` as an 8-bit RGB PNG with that pHYs chunk.
// Returns "" when it worked, else why not; the file is then unusable.
std::string WritePng(std::FILE* file, const VgaFrame& frame);

}  // namespace host
