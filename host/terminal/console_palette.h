// The Linux console's own palette as the VGA's DAC: its sixteen entries are
// set with the console's palette escape, ESC ] P n rrggbb (n the console's
// colour number in hex, then red, green and blue in two hex digits each),
// whenever the DAC colours of the text colours change, so a fade is the
// VGA's own and no cell is sent again. ESC ] R puts the console's palette
// back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/video.h"

namespace host {

inline constexpr std::string_view kResetConsolePalette = "\x1b]R";

// The sixteen entries as last set, in the VGA's colour order.
using ConsolePalette = std::array<std::array<std::uint8_t, 3>, 16>;

// Appends the palette escape of each text colour whose colour differs from
// `shown` (all sixteen when `shown` is not known) and records them there.
void AppendConsolePalette(const pc::VideoState& video, std::optional<ConsolePalette>& shown,
                          std::string& out);

}  // namespace host
