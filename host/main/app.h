// The `hitakey` program: the PC's power switch and monitor. It reads the
// host's command line, picks the front end, wires the captures to the
// machine and runs the program on it.
#pragma once

#include <string>
#include <vector>

namespace host {

// Returns the process's exit code.
int RunHitakey(const std::vector<std::string>& args);

}  // namespace host
