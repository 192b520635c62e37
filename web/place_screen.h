// The screen the page shows while a file plays: the player's lines (its
// name, what it is, where it is) and a bar of the time played, drawn in
// the PC's 80 x 25 text mode with the BIOS's colours, so the canvas shows
// them as it shows the show.
#pragma once

#include <string_view>

#include "pc/video.h"

namespace web {

// `lines`: UTF-8, one row each ('\n' between), the first the heading;
// characters code page 437 lacks show as '?'. `played`: 0 to 1, the part
// of the bar filled. The lines go inside a frame, cut at its edge.
pc::VideoState PlaceScreen(std::string_view lines, double played);

}  // namespace web
