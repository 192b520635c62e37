// hitakey-play's player: the playlist played by the player's program on a
// modelled PC (play/screen_program.h), whose screen the terminal or the
// window shows, with the sound through the sound device; or headless, in
// machine time, with the screen at the end as a picture or its 4,000 bytes
// and the sound into a WAV file.
#pragma once

#include <string>
#include <vector>

#include "host/main/play.h"
#include "host/main/play_command.h"
#include "play/session_playlist.h"

namespace host {

// Plays `entries` as `c` asks (c.player() is true); returns the exit code
// (hsc::kPlay..., or 128 + a signal's number).
int RunPlayer(const hsc::PlayCommand& c, const PlayContext& context,
              std::vector<play::PlaylistEntry> entries);

}  // namespace host
