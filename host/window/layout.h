// Where the VGA's picture goes in a window of any size: the 4:3 picture a
// monitor showed, as large as fits, centred, black bars at the sides or
// above and below.
#pragma once

namespace host {

// The 720 x 400 frame is first widened by whole pixels (nearest neighbour:
// every pixel stays a sharp block) to the largest multiple that still fits
// the picture, then scaled smoothly the rest of the way. A multiple that
// fits exactly needs no smoothing at all; a picture smaller than the frame
// is scaled down smoothly.
struct PictureLayout {
  int x = 0;  // the picture's place in the window's output, in pixels
  int y = 0;
  int width = 0;
  int height = 0;
  int prescale_x = 1;  // whole-pixel widening of the frame, per axis
  int prescale_y = 1;
  bool operator==(const PictureLayout&) const = default;
};

PictureLayout LayoutPicture(int output_width, int output_height);

}  // namespace host
