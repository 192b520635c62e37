// The player's screen on the page: the 4,000 bytes of character and
// attribute the core draws (play/screen.h), shown as the PC shows its text
// mode, with the BIOS's colours and no cursor, so the canvas shows it as it
// shows the show.
#pragma once

#include <cstdint>
#include <span>

#include "pc/video.h"

namespace web {

pc::VideoState PlayerScreen(std::span<const std::uint8_t, pc::kPageBytes> page);

}  // namespace web
