// Test support: reads a PNG file back with libpng, pixels and pHYs chunk.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test {

// Decodes a PNG from disk into a plain struct that tests can compare field by field. ReadPngFile
// owns the file handle and the libpng structs, while detail::ReadPng does the decoding between
// their creation and release. Header fields are filled first, then the optional pHYs values, then
// the pixels, so a file that breaks off midway leaves the earlier fields set with ok false.
struct PngPicture {
  bool ok = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  bool has_phys = false;
  std::uint32_t phys_x = 0;
  std::uint32_t phys_y = 0;
  // Stays -1 without a pHYs chunk, which keeps that case apart from unit 0, a valid value in the
  // chunk.
  int phys_unit = -1;
  std::vector<std::uint8_t> rgb;  // 8-bit RGB rows, when the file is 8-bit RGB
};

namespace detail {
// Everything alive across libpng's longjmp is plain data.
inline bool ReadPng(std::FILE* file, png_structp png, png_infop info, PngPicture& out) {
  // A libpng error in a later call jumps back here with a nonzero value, so the caller still
  // reaches its cleanup.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  out.colour_type = png_get_color_type(png, info);
  png_uint_32 x = 0;
  png_uint_32 y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit)) {
    out.has_phys = true;
    out.phys_x = x;
    out.phys_y = y;
    out.phys_unit = unit;
  }
  // Other formats count as a success with rgb left empty; only the header and pHYs fields are then
  // usable.
  if (out.bit_depth != 8 || out.colour_type != PNG_COLOR_TYPE_RGB) return true;
  out.rgb.resize(std::size_t{out.width} * out.height * 3);
  for (std::uint32_t row = 0; row < out.height; ++row) {
    // Rows are packed without padding: at width 640, row 2 starts at byte 2 * 640 * 3 = 3840.
    png_read_row(png, out.rgb.data() + std::size_t{row} * out.width * 3, nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}
}  // namespace detail

inline PngPicture ReadPngFile(const std::string& path) {
  PngPicture picture;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return picture;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  picture.ok = detail::ReadPng(file, png, info, picture);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return picture;
}

}  // namespace test
