/*
 * Brings the console's sixteen palette entries in line with the VGA's text colours, sending only
 * those that changed since the last call.
 */
#include "host/terminal/console_palette.h"

#include "host/terminal/look.h"

namespace host {
namespace {

constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

}  // namespace

void AppendConsolePalette(const pc::VideoState& video, std::optional<ConsolePalette>& shown,
                          std::string& out) {
  const bool known = shown.has_value();
  // The new entries are all zero, so without `known` a black colour would compare equal and never
  // be sent.
  if (!known) shown.emplace();
  for (int colour = 0; colour < 16; ++colour) {
    const std::array<std::uint8_t, 3> rgb = video.ColourRgb(colour);
    auto& entry = (*shown)[static_cast<std::size_t>(colour)];
    if (known && entry == rgb) continue;
    entry = rgb;
    out += "\x1b]P";
    // `shown` is indexed by the VGA's number, the escape by the console's.
    out += kHex[static_cast<std::size_t>(TerminalColourNumber(colour))];
    for (const std::uint8_t level : rgb) {
      out += kHex[level >> 4];
      out += kHex[level & 0x0F];
    }
  }
}

}  // namespace host
