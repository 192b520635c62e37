// What a run must not leave behind, however the process ends short of
// SIGKILL: the private DOS folder (with whatever the program left in it) and
// the captures' temporary files. A normal end removes them through their
// owners; this is the last resort for a signal that nothing else answers
// (host/process/signals.h).
#pragma once

#include <string>

namespace host {

// Names the folder removed with its files (a flat folder, as DOS's files
// are); empty: none.
void SetScratchFolder(const std::string& path);
// Adds a file to remove; returns false when the list is full.
[[nodiscard]] bool AddScratchFile(const std::string& path);
void ForgetScratch();

// Removes the scratch now, with nothing but async-signal-safe calls (for
// the signal handler).
void RemoveScratch();

}  // namespace host
