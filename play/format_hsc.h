// The HSC-Tracker module as a row of the format table: no signature, so a
// file is taken as a module only when it is what a tracker saves
// (hsc::CheckModule); it plays one timer tick (18.2065 Hz) at a time on the
// AdLib's YM3812, its order list starting over at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "play/formats.h"

namespace play {

[[nodiscard]] std::string IdentifyHsc(const Probe& probe);
[[nodiscard]] std::string LoadHsc(std::unique_ptr<Input> input, const LoadOptions& options,
                                  std::unique_ptr<Piece>& piece);

// How long a module plays once through: the machine time of the first
// timer tick at which its order list has started over (or plays nothing
// any more), at most `limit`.
pc::Nanos ModuleLength(std::span<const std::uint8_t> module, pc::Nanos limit);

}  // namespace play
