// RAW captures (Rdos raw OPL capture) as a row of the format table: known by
// their RAWADATA signature, read whole and checked when loaded, played once
// on an OPL2, or on an OPL3 where they write to the second register set.
#pragma once

#include <memory>
#include <string>

#include "play/formats.h"

namespace play {

std::string IdentifyRaw(const Probe& probe);
std::string LoadRaw(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece);

}  // namespace play
