// IMF files (id Software's music) as a row of the format table. IMF has no
// signature: a file is one when named .imf or .wlf (any case), or when the
// command line gives a tick rate (LoadOptions::imf_rate_hz) and no other
// format's signature takes it; the reader's checks then say whether it
// holds records. The tick rate: the option's, else 700 Hz for .wlf, else
// 560 Hz, which the status line marks as assumed.
#pragma once

#include <memory>
#include <string>

#include "play/formats.h"

namespace play {

std::string IdentifyImf(const Probe& probe);
std::string LoadImf(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece);

}  // namespace play
