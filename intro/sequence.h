// The show: the program's main procedure and its only driver.
#pragma once

#include <cstdint>

#include "palette/fader.h"

extern std::uint16_t SavedAttr;
extern Palette SavedPalette;

// Runs the sixteen steps once; ends the program with exit code 0.
[[noreturn]] void IntroSequence();

// What the PC runs: the program's data as loaded, then the show.
void ProgramMain();
