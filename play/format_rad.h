// The Reality AdLib Tracker module (versions 1.0 and 2.1) as a row of the
// format table: known by its "RAD by REALiTY!!" signature, read whole and
// checked when loaded, then played tick by tick at the module's tempo, a
// 1.0 module on the YM3812 and a 2.1 module on the YMF262 (rad/player.h),
// its order list starting over at its end, its length once or
// LoadOptions::loops times through (each pass as played). Its description
// is the piece's "description" tag.
#pragma once

#include <memory>
#include <string>

#include "play/formats.h"

namespace play {

std::string IdentifyRad(const Probe& probe);
std::string LoadRad(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece);

}  // namespace play
