// PNG pictures of the VGA's frame, marked with its pixel aspect so that
// viewers that honour it show the 4:3 picture a monitor showed.
#pragma once

#include <memory>

#include "host/capture/capture.h"

#include <cstdio>
#include <string>

#include "host/vga/vga_frame.h"

namespace host {

// The pHYs chunk's pixels per unit (unit unknown, so an aspect only): a
// pixel 20/27 as wide as tall means 27 pixels across for every 20 down, so
// 720 pixels span 720 / 27 = 26.67 units and 400 span 400 / 20 = 20: 4:3.
inline constexpr unsigned kPngPixelsPerUnitX = kPixelAspectHeight;  // 27
inline constexpr unsigned kPngPixelsPerUnitY = kPixelAspectWidth;   // 20

// Writes `frame` to `file` as an 8-bit RGB PNG with that pHYs chunk.
// Returns "" when it worked, else why not; the file is then unusable.
[[nodiscard]] std::string WritePng(std::FILE* file, const VgaFrame& frame);

// --png: at the end, the screen with the cursor and any blinking text
// shown, from the context's glyphs.
[[nodiscard]] std::string MakePngCapture(std::FILE* file, const CaptureContext& context,
                                         std::unique_ptr<Capture>& capture);

}  // namespace host
