// The player's place as a status line (hitakey-play's, the web page's).
#pragma once

#include <string>
#include <string_view>

#include "pc/time.h"
#include "play/piece.h"
#include "play/source.h"

namespace play {

// "NAME: position P  pattern N  row R  m:ss.t / m:ss.t  CHIP": the module's
// place (with its format's word for a row: "line L" for RAD), the time `t` played of `length` and
// the chip (opl::Board::description()); without `place` (a capture) "NAME:  m:ss.t / m:ss.t  CHIP";
// without a chip, no CHIP.
std::string PlayStatusText(std::string_view name, const ModulePlace* place, pc::Nanos t,
                           pc::Nanos length, std::string_view chip);

// A time as the status line and the player's screen show it: "m:ss.t"
// (minutes past 59 as they come, "75:02.5"); 0 before the start.
std::string ClockText(pc::Nanos t);

// What a piece says about itself, in one line: "\"TITLE\" by AUTHOR; KEY:
// VALUE; ..." (its tags in their order); empty where it says nothing.
std::string PieceAboutText(const PieceInfo& info);

}  // namespace play
