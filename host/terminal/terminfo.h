// The terminal's own description, from the terminfo database (through
// ncurses' low-level library), and whether the output is a Linux virtual
// console.
#pragma once

#include <optional>
#include <string>

#include "host/terminal/colour_choice.h"

namespace host {

// What the description of terminal type `term` says, and what the device
// behind `output_fd` is. Nothing is described without a type.
TerminalFacts DescribeTerminal(const std::optional<std::string>& term, int output_fd);

// TERM, COLORTERM and NO_COLOR of this process, read once by the entry point.
TerminalEnvironment ReadTerminalEnvironment();

}  // namespace host
