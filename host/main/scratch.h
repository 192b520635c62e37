// What a run must not leave behind, however the process ends short of
// SIGKILL: the private DOS folder (with whatever the program left in it) and
// the captures' temporary files. A normal end removes them through their
// owners; this is the last resort for a signal that nothing else answers.
#pragma once

#include <string>

namespace host {

// Names the folder removed with its files (a flat folder, as DOS's files
// are); empty: none.
void SetScratchFolder(const std::string& path);
// Adds a file to remove; returns false when the list is full.
bool AddScratchFile(const std::string& path);
void ForgetScratch();

// Removes the scratch now, with nothing but async-signal-safe calls (for a
// signal handler of the program's own).
void RemoveScratch();

// For each of SIGTERM, SIGHUP, SIGINT and SIGQUIT that nothing handles yet
// (a front end that answers a signal ends the run normally instead): removes
// the scratch and ends the process by the signal, as it would have ended.
void RemoveScratchOnSignals();
// Puts back what RemoveScratchOnSignals replaced.
void RestoreSignals();

}  // namespace host
