// The page as a module player: a file dropped on it or chosen with its file
// button plays as hitakey-play plays one, through the page's audio output,
// with its place shown.
#pragma once

#include "web/page_input.h"

namespace web {

// Plays `request`: an HSC-Tracker module once through to where its order
// list starts over (at most 10 minutes), a DOSBox Raw OPL capture for its
// length. A file that is neither is named in the status line with the
// reason. Returns early, silenced, when another file comes to be played.
void PlayFile(PlayRequest request);

}  // namespace web
