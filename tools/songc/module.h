// Lays a score out as an HSC-Tracker module image.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/songc/score.h"

namespace songc {

// The module's bytes: the 128 instrument records, the order list closed by
// FFh end marks up to its 51st byte, then the patterns, each row's nine
// cells in channel order.
std::vector<std::uint8_t> WriteModule(const Score& score);

}  // namespace songc
