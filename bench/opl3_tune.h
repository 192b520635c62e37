// A DOSBox Raw OPL v2.0 capture of the whole OPL3 for measuring the
// player's speed on: a tune in A minor of eight bars that repeats with
// a melody of its own each time, on all 18 channels of both banks. Three
// four-operator voices (pairs 0, 1 and 3: bass, lead, counter-melody), four
// pads and five arpeggio voices of two operators spread over the sides,
// waveforms 4-7 among the others, and the rhythm section (bass drum, snare,
// tom, cymbal, hi-hat). Swung sixteenths of 115 and 85 ms: some note changes
// at every step. The same bytes every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The capture's file image, `seconds` long (1 to 3600); `error` empty, or
// why the writer refused it.
std::vector<std::uint8_t> Opl3TuneCapture(std::uint64_t seconds, std::string& error);

// A random register program over the whole OPL3 in the same form, two
// writes a millisecond: every operator and channel group of both banks,
// keys on and off, 104h, BDh and NEW now and then. Many short runs between
// writes; the same bytes every run.
std::vector<std::uint8_t> Opl3RandomCapture(std::uint64_t seconds, std::string& error);

}  // namespace bench
