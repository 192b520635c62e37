// Files built into the page (generated at build time by web/embed.cmake):
// nothing is fetched once the page has loaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace web {

// The tune, talvor.hsc, as tools/songc compiles it for the native build.
extern const std::uint8_t kSongModule[];
extern const std::size_t kSongModuleBytes;

// The VGA font, decompressed from the console-data package's file.
extern const std::uint8_t kVgaFontFile[];
extern const std::size_t kVgaFontFileBytes;

}  // namespace web
