// Screenshots: PNG files hitakey_0001.png, hitakey_0002.png, ... numbered on
// from the highest one already in the directory, never written over. Other
// captures (hitakey_0001.mkv, ...) are numbered the same way, each kind on
// its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/vga/vga_frame.h"

namespace host {

// The number that follows the highest screenshot among the file `names`
// (names that are not hitakey_<digits><suffix> do not count); 1 when none.
int NextScreenshotNumber(const std::vector<std::string>& names, std::string_view suffix = ".png");
std::string ScreenshotName(int number, std::string_view suffix = ".png");

// Writes `frame` to the next free screenshot name in `directory`. A file
// that appears under that name first is left alone and the next number is
// taken. On success `path` is the file written; otherwise `error` says why
// and nothing is left behind.
bool SaveScreenshot(const std::string& directory, const VgaFrame& frame, std::string& path,
                    std::string& error);
// The same from `first_number` on, whatever the directory holds.
bool SaveScreenshotFrom(const std::string& directory, int first_number, const VgaFrame& frame,
                        std::string& path, std::string& error);

// Creates the next free hitakey_<number><suffix> in `directory`, empty, for
// its writer to put its file there; `path` is its name. Otherwise `error`
// says why.
bool ClaimNumberedFile(const std::string& directory, std::string_view suffix, std::string& path,
                       std::string& error);

}  // namespace host
