// The program's icon, drawn by the VGA: the words of the show's "HiT A KEY"
// prompt stacked one above the other in the prompt's colour, rendered as
// text cells with the VGA font, and that picture scaled to the icon sizes.
#pragma once

#include "host/capture/png.h"
#include "vga/vga_frame.h"

namespace icon {

// The art: the prompt's words, one a text row (16 scan lines), each centred
// on the others, drawn by RenderVgaFrame with the BIOS palette; its pixels
// shown square, in a black square just large enough for the three rows
// (48 x 48), the words in its middle.
host::RgbPicture PromptArt(const host::CellGlyphs& glyphs);

// `art` (square) at `size` x `size`: at the art's size itself; larger, each
// pixel a whole block of the largest size that fits, in the middle of black
// margins; smaller, each pixel the average of the part of the art it covers.
host::RgbPicture ScaleIcon(const host::RgbPicture& art, int size);

}  // namespace icon
