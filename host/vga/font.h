// The VGA's 8 x 16 text-mode font, read at run time from a console font file
// (PSF version 1 or 2, plain or gzip-compressed) and put in code page 437
// order through the file's Unicode table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace host {

// Debian's console-data package installs the VGA's own font here.
inline constexpr const char* kVgaFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

inline constexpr int kGlyphWidthPixels = 8;
inline constexpr int kGlyphHeightLines = 16;

struct VgaFont {
  // glyph_rows[code][line]: the 8 pixels of one scan line, bit 7 leftmost.
  std::array<std::array<std::uint8_t, kGlyphHeightLines>, 256> glyph_rows{};
};

// A PSF file's bytes, already decompressed: the font, or a message saying
// what is wrong with it (which code page 437 characters it lacks, for one).
std::variant<VgaFont, std::string> ParsePsf(std::span<const std::uint8_t> bytes);

// Reads and parses the font file at `path` (host/vga/font_file.cpp, through
// zlib). The message of a failure names
// the file and what went wrong, and says how to get the font.
std::variant<VgaFont, std::string> LoadVgaFont(const std::string& path = kVgaFontPath);

}  // namespace host
