/*
 * Fits the picture by whichever side limits it, derives the other side from 4:3, then centres it.
 * An output of 1000 x 600 is limited by height: the picture is 800 x 600 at x = 100, with both
 * prescales 1.
 */
#include "host/window/layout.h"

#include <algorithm>

#include "vga/vga_frame.h"

namespace host {

PictureLayout LayoutPicture(int output_width, int output_height) {
  PictureLayout layout;
  // A zero or negative size counts as 1, so the picture always has at least one pixel.
  output_width = std::max(output_width, 1);
  output_height = std::max(output_height, 1);
  // The widest 4:3 rectangle that fits, rounded to the nearest pixel.
  if (output_width * 3 <= output_height * 4) {
    layout.width = output_width;
    layout.height = std::max(1, (output_width * 3 + 2) / 4);
  } else {
    layout.height = output_height;
    layout.width = std::max(1, (output_height * 4 + 1) / 3);
  }
  layout.width = std::min(layout.width, output_width);
  layout.height = std::min(layout.height, output_height);
  layout.x = (output_width - layout.width) / 2;
  layout.y = (output_height - layout.height) / 2;
  layout.prescale_x = std::max(1, layout.width / kFrameWidthPixels);
  layout.prescale_y = std::max(1, layout.height / kFrameHeightPixels);
  return layout;
}

}  // namespace host
