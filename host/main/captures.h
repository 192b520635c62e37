// hitakey's captures: one row each (host/capture/capture.h), in the order
// they are listed, checked and completed. The command line takes their
// options from here, --help their lines, the window its recording chords.
#pragma once

#include <span>
#include <string>

#include "host/capture/capture.h"

namespace host {

std::span<const CaptureFormat> ShowCaptures();
// The row of `option` ("--wav") in ShowCaptures(); its index.
std::size_t ShowCaptureIndex(std::string_view option);

// The captures' lines of --help: each option with FILE and its help.
std::string CaptureHelp(std::span<const CaptureFormat> table);
// The window's chords for the recordings of `table`, for --help:
// "Ctrl+F6 a WAV recording, ...".
std::string ChordHelp(std::span<const CaptureFormat> table);

}  // namespace host
