// The VGA's 8 x 16 text-mode font, read at run time from a console font file
// (PSF version 1 or 2, plain or gzip-compressed) and put in code page 437
// order through the file's Unicode table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace host {

// Debian's console-data package installs the VGA's own font here.
inline constexpr const char* kVgaFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

inline constexpr int kGlyphWidthPixels = 8;
inline constexpr int kGlyphHeightLines = 16;

struct VgaFont {
  // glyph_rows[code][line]: the 8 pixels of one scan line, bit 7 leftmost.
  std::array<std::array<std::uint8_t, kGlyphHeightLines>, 256> glyph_rows{};
};

// Reads `font` from a PSF file's bytes, already decompressed. Returns "" when
// it did, else what is wrong with the file (which code page 437 characters
// it lacks, for one), and `font` is left as it was.
[[nodiscard]] std::string ParsePsf(std::span<const std::uint8_t> bytes, VgaFont& font);

// Reads and parses the font file at `path` into `font`
// (host/vga/font_file.cpp, through zlib). The reason of a failure names the
// file and what went wrong, and says how to get the font.
[[nodiscard]] std::string LoadVgaFont(VgaFont& font, const std::string& path = kVgaFontPath);

}  // namespace host
