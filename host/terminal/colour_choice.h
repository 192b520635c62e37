// Which colours the terminal is spoken to in, decided from what the
// terminal says of itself (its terminfo description), the environment's
// COLORTERM and NO_COLOR, and --color. A pure function of those facts: the
// entry point reads the environment once and the terminal's description,
// and tests pass in their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/look.h"

namespace host {

// --color.
enum class ColourChoice { kAuto, kTrueColour, k256, k16, kNone };

// `auto`, `24bit`, `256`, `16` or `none`; nullopt for anything else.
std::optional<ColourChoice> ParseColourChoice(std::string_view text);

// What the terminal's description and its device tell.
struct TerminalFacts {
  bool described = false;         // the terminfo database knows TERM
  bool addresses_cursor = false;  // it has `cup`
  int colours = -1;               // `colors`; -1 when it has none
  bool direct_colour = false;     // the `RGB` flag, or 2^24 colours
  bool virtual_console = false;   // the output is a Linux virtual console
};

// The environment's say, as read once at start. A variable that is not
// set is nullopt; one set to nothing is "".
struct TerminalEnvironment {
  std::optional<std::string> term;
  std::optional<std::string> colorterm;
  std::optional<std::string> no_color;
};

// Sets `mode` to the colour mode to show the screen in and returns "", or
// returns the one line that refuses a terminal the show cannot be drawn on.
//  - A terminal that cannot address the cursor (no `cup`: dumb, or TERM
//    unset or unknown) is refused, whatever --color says.
//  - --color other than auto decides; else NO_COLOR set and not empty means
//    none; else COLORTERM truecolor/24bit, or a description of direct
//    colour, means 24-bit (for a terminal with colours at all); else the
//    description's `colors`: 256 or more, 8 or more (the sixteen standard
//    colours), or none.
//  - Sixteen colours on a Linux virtual console are the console's own
//    palette, set from the DAC.
[[nodiscard]] std::string ChooseColourMode(const TerminalFacts& facts,
                                           const TerminalEnvironment& environment,
                                           ColourChoice choice, ColourMode& mode);

}  // namespace host
