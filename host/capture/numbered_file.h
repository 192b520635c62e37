// Screenshots and recordings: files hitakey_0001.png, hitakey_0002.png,
// hitakey_0001.wav, ... numbered on for each kind from the highest one
// already in the directory, never written over.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vga/vga_frame.h"

namespace host {

// The number that follows the highest screenshot among the file `names`
// (names that are not hitakey_<digits>.png do not count); 1 when none.
int NextScreenshotNumber(const std::vector<std::string>& names);
std::string ScreenshotName(int number);
// The same for files ending in `suffix` (".wav", ".dro").
int NextNumber(const std::vector<std::string>& names, std::string_view suffix);
std::string NumberedName(int number, std::string_view suffix);

// Creates the next free hitakey_NNNN`suffix` in `directory`, none being
// written over: `file` open for writing, `path` its name. Returns "" or why
// it cannot.
[[nodiscard]] std::string CreateNumberedFile(const std::string& directory, std::string_view suffix,
                                             std::FILE*& file, std::string& path);

// Writes `frame` to the next free screenshot name in `directory`. A file
// that appears under that name first is left alone and the next number is
// taken. Returns "" with `path` the file written, else why not; nothing is
// then left behind.
[[nodiscard]] std::string SaveScreenshot(const std::string& directory, const VgaFrame& frame,
                                         std::string& path);
// The same from `first_number` on, whatever the directory holds.
[[nodiscard]] std::string SaveScreenshotFrom(const std::string& directory, int first_number,
                                             const VgaFrame& frame, std::string& path);

}  // namespace host
