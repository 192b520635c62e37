// The `hitakey` program: the PC's power switch and monitor. It reads the
// host's command line, picks the front end, wires the captures and the sound
// to the machine, runs the program on it and reports how it went.
#pragma once

#include <span>
#include <string>

#include "host/terminal/colour_choice.h"
#include "host/window/window_host.h"

namespace host {

// What the host takes from the process's environment, read once by main.
struct Environment {
  std::string temp_root = "/tmp";  // $TMPDIR, where the private DOS folder is made
  TerminalEnvironment terminal;    // TERM, COLORTERM, NO_COLOR
  DisplayEnvironment display;      // DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER
};
Environment ReadEnvironment();

// Returns the process's exit code.
int RunHitakey(std::span<const std::string> args, const Environment& environment);

}  // namespace host
