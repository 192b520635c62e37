// The desktop window (host/window/window.h) through SDL2, in the sdl module.
#pragma once

#include <memory>
#include <string>

#include "host/window/window.h"

namespace host {

// Opens the window on the desktop `environment` names into `screen` and
// returns "", or returns a one-line message (what is missing and what to
// do) when there is none. The module's own factory; the program opens it
// through WindowHost::Open.
[[nodiscard]] std::string OpenSdlWindow(const VgaFont& font, const DisplayEnvironment& environment,
                                        Presentation presentation,
                                        std::unique_ptr<WindowScreen>& screen);

}  // namespace host
