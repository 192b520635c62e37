#include "vga/font.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "pc/cp437.h"
#include "pc/utf8.h"

#include "pc/little_endian.h"

namespace host {
namespace {

// PSF version 1 (Linux console fonts since 1994):
//   0  2  magic 36h 04h
//   2  1  mode: bit 0 = 512 glyphs (else 256), bit 1 = Unicode table,
//         bit 2 = the table has sequences
//   3  1  bytes per glyph = its height in lines (the width is always 8)
//   4  .. glyphs, then the table: for each glyph, 16-bit little-endian
//         code points, FFFEh before combining sequences, FFFFh at the end.
constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::size_t kPsf1HeaderBytes = 4;
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x02;
constexpr std::uint8_t kPsf1ModeHasSequences = 0x04;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSequence = 0xFFFE;

// PSF version 2 (kbd 1.0 on), 32-bit little-endian header fields:
//   0 magic 72h B5h 4Ah 86h, 4 version (0), 8 header size, 12 flags (bit 0 =
//   Unicode table), 16 glyph count, 20 bytes per glyph, 24 height, 28 width;
//   glyphs at `header size`, then the table: for each glyph, code points in
//   UTF-8, FEh before combining sequences, FFh at the end.
constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::size_t kPsf2HeaderBytes = 32;
constexpr std::uint32_t kPsf2FlagHasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSequence = 0xFE;

struct Layout {
  std::size_t glyphs_offset = 0;
  std::size_t glyph_count = 0;
  std::size_t glyph_bytes = 0;
  std::size_t table_offset = 0;
  bool psf2 = false;
};

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return pc::ReadLe32(&b[at]);
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string SizeMismatch(std::size_t width, std::size_t height) {
  return "its glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, not 8 x 16";
}

// Checks the header and that every glyph lies inside the file.
[[nodiscard]] std::string ReadLayout(std::span<const std::uint8_t> bytes, Layout& layout) {
  layout = Layout();
  if (bytes.size() >= kPsf2HeaderBytes && std::memcmp(bytes.data(), kPsf2Magic, 4) == 0) {
    const std::uint32_t header_bytes = Le32(bytes, 8);
    const std::uint32_t height = Le32(bytes, 24);
    const std::uint32_t width = Le32(bytes, 28);
    if (width != kGlyphWidthPixels || height != kGlyphHeightLines) {
      return SizeMismatch(width, height);
    }
    if (header_bytes < kPsf2HeaderBytes || header_bytes > bytes.size()) {
      return std::string("its PSF2 header is damaged");
    }
    if ((Le32(bytes, 12) & kPsf2FlagHasTable) == 0) {
      return std::string("it has no Unicode table");
    }
    layout.psf2 = true;
    layout.glyphs_offset = header_bytes;
    layout.glyph_count = Le32(bytes, 16);
    layout.glyph_bytes = Le32(bytes, 20);
    if (layout.glyph_bytes != kGlyphHeightLines) {
      return std::string("its PSF2 header is damaged");
    }
  } else if (bytes.size() >= kPsf1HeaderBytes && std::memcmp(bytes.data(), kPsf1Magic, 2) == 0) {
    const std::uint8_t mode = bytes[2];
    if (bytes[3] != kGlyphHeightLines) return SizeMismatch(kGlyphWidthPixels, bytes[3]);
    if ((mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences)) == 0) {
      return std::string("it has no Unicode table");
    }
    layout.glyphs_offset = kPsf1HeaderBytes;
    layout.glyph_count = (mode & kPsf1Mode512) ? 512 : 256;
    layout.glyph_bytes = bytes[3];
  } else {
    return std::string("it is not a PSF console font");
  }
  if (layout.glyph_count == 0 ||
      layout.glyph_count > (bytes.size() - layout.glyphs_offset) / layout.glyph_bytes) {
    return std::string("the file ends inside its glyphs");
  }
  layout.table_offset = layout.glyphs_offset + layout.glyph_count * layout.glyph_bytes;
  return {};
}

// Code point -> the first glyph the table gives it. Sequences (a glyph for
// a base character plus combining marks) are skipped: code page 437 has none.
[[nodiscard]] std::string ReadTable(std::span<const std::uint8_t> bytes, const Layout& layout,
                                    std::unordered_map<char32_t, std::size_t>& glyph_of) {
  glyph_of.clear();
  const std::string truncated = "the file ends inside its Unicode table";
  std::size_t at = layout.table_offset;
  for (std::size_t glyph = 0; glyph < layout.glyph_count; ++glyph) {
    bool in_sequence = false;
    for (;;) {
      char32_t cp = 0;
      if (layout.psf2) {
        if (at >= bytes.size()) return truncated;
        if (bytes[at] == kPsf2Separator) {
          ++at;
          break;
        }
        if (bytes[at] == kPsf2StartSequence) {
          ++at;
          in_sequence = true;
          continue;
        }
        const pc::Utf8Sequence seq =
            pc::DecodeUtf8({reinterpret_cast<const char*>(bytes.data() + at), bytes.size() - at});
        if (seq.status == pc::Utf8Sequence::Status::kIncomplete) return truncated;
        if (seq.status == pc::Utf8Sequence::Status::kInvalid) {
          return std::string("its Unicode table is damaged");
        }
        cp = seq.code_point;
        at += seq.length;
      } else {
        if (bytes.size() - at < 2) return truncated;
        const std::uint16_t unit = pc::ReadLe16(&bytes[at]);
        at += 2;
        if (unit == kPsf1Separator) break;
        if (unit == kPsf1StartSequence) {
          in_sequence = true;
          continue;
        }
        cp = unit;
      }
      if (!in_sequence) glyph_of.try_emplace(cp, glyph);
    }
  }
  return {};
}

}  // namespace

std::string ParsePsf(std::span<const std::uint8_t> bytes, VgaFont& font) {
  Layout layout;
  if (std::string error = ReadLayout(bytes, layout); !error.empty()) return error;
  std::unordered_map<char32_t, std::size_t> glyph_of;
  if (std::string error = ReadTable(bytes, layout, glyph_of); !error.empty()) return error;

  VgaFont parsed;
  std::string missing;
  int missing_count = 0;
  for (std::size_t code = 0; code < 256; ++code) {
    const auto found = glyph_of.find(pc::kCp437[code]);
    if (found == glyph_of.end()) {
      missing += (missing_count++ ? ", " : "") + Hex(static_cast<unsigned>(code), 2) + "h (U+" +
                 Hex(static_cast<unsigned>(pc::kCp437[code]), 4) + ")";
      continue;
    }
    const std::uint8_t* glyph =
        bytes.data() + layout.glyphs_offset + found->second * layout.glyph_bytes;
    std::memcpy(parsed.glyph_rows[code].data(), glyph, kGlyphHeightLines);
  }
  if (missing_count > 0) {
    return "it has no glyph for " + std::to_string(missing_count) + " code page 437 character" +
           (missing_count > 1 ? "s: " : ": ") + missing;
  }
  font = parsed;
  return {};
}

}  // namespace host
