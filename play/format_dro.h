// The DOSBox Raw OPL capture (versions 0.1 and 2.0) as a row of the format
// table: known by its DBRAWOPL signature, read through once when loaded (to
// refuse a damaged one before anything plays, to know its length and the
// board its content shows) and then streamed as it plays, so memory stays
// the same however long it is.
#pragma once

#include <memory>
#include <string>

#include "play/formats.h"

namespace play {

[[nodiscard]] std::string IdentifyDro(const Probe& probe);
[[nodiscard]] std::string LoadDro(std::unique_ptr<Input> input, const LoadOptions& options,
                                  std::unique_ptr<Piece>& piece);

}  // namespace play
