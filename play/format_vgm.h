// VGM files as a row of the format table: known by their "Vgm " signature
// (a VGZ, gzip-compressed, is inflated by the front end first: zlib in
// hitakey-play, the browser's DecompressionStream on the page), read whole
// and checked when loaded, played on the board their header names, on the
// chips' own clock, through the loop as many times as asked.
#pragma once

#include <memory>
#include <string>

#include "play/formats.h"

namespace play {

std::string IdentifyVgm(const Probe& probe);
std::string LoadVgm(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece);

}  // namespace play
