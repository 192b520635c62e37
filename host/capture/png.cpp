/*
 * Writes 8-bit RGB pictures as PNG through libpng to a FILE that the caller opened and still has
 * to close. Both WritePng overloads describe their pixels as Rows and pass them to Write, which
 * owns the libpng structures and turns a failure into a message; WriteRows makes the calls that
 * may jump. PngCapture puts the same path behind the Capture interface, drawing the final screen
 * when the capture finishes.
 */
#include "host/capture/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

// libpng reports errors by jumping back to setjmp, so everything alive
// across the jump is plain data and the message waits in a fixed buffer.
struct WriteContext {
  char message[200] = {};
};

// libpng requires that an error handler does not return. The text is copied before the jump, cut
// to 199 characters if longer.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<WriteContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// What one picture is to libpng: its size, its rows and whether its pixels
// carry the VGA's aspect.
struct Rows {
  int width = 0;
  int height = 0;
  // Borrowed, not copied: rows from the top down, three bytes a pixel with no padding between
  // them.
  const std::uint8_t* rgb = nullptr;
  bool vga_aspect = false;
};

// Returns false with `context.message` set when libpng gave up.
bool WriteRows(png_structp png, png_infop info, std::FILE* file, const Rows& rows) {
  // Returns 0 when first called and nonzero when OnPngError jumps back, so it must stand before
  // the libpng calls below.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width),
               static_cast<png_uint_32>(rows.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (rows.vga_aspect) {
    // With the unit unknown, the two values give only the shape of a pixel, not a physical size.
    png_set_pHYs(png, info, kPngPixelsPerUnitX, kPngPixelsPerUnitY, PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  const std::size_t row_bytes = static_cast<std::size_t>(rows.width) * 3;
  for (int y = 0; y < rows.height; ++y) {
    png_write_row(png, rows.rgb + static_cast<std::size_t>(y) * row_bytes);
  }
  png_write_end(png, info);
  return true;
}

std::string Write(std::FILE* file, const Rows& rows) {
  WriteContext context;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both failed allocations; destroying a null `png` does nothing.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  bool written = WriteRows(png, info, file, rows);
  png_destroy_write_struct(&png, &info);
  // Pushes out what stdio still buffers, so that a full disk is reported here as a failed picture
  // and not left for the caller's close.
  if (written && std::fflush(file) != 0) {
    std::snprintf(context.message, sizeof context.message, "%s", std::strerror(errno));
    written = false;
  }
  if (written) return {};
  // An empty reason would read as success.
  return context.message[0] != '\0' ? context.message : "the PNG writer gave up";
}

}  // namespace

std::string WritePng(std::FILE* file, const VgaFrame& frame) {
  return Write(file, Rows{kFrameWidthPixels, kFrameHeightPixels, frame.rgb.data(), true});
}

std::string WritePng(std::FILE* file, const RgbPicture& picture) {
  // The cast comes first so that the product is computed in size_t and not in int. A 2 x 2 picture
  // needs 12 bytes.
  const std::size_t bytes = static_cast<std::size_t>(picture.width) * picture.height * 3;
  if (picture.width <= 0 || picture.height <= 0 || picture.rgb.size() != bytes) {
    return "the picture's pixels do not fill its size";
  }
  return Write(file, Rows{picture.width, picture.height, picture.rgb.data(), false});
}

namespace {

// Keeps the FILE and the glyphs without owning them, so both must outlive the capture.
class PngCapture final : public Capture {
 public:
  PngCapture(std::FILE* file, const CellGlyphs& glyphs) : file_(file), glyphs_(glyphs) {}
  std::string Begin(const CaptureStart&) override { return {}; }
  std::string Finish(const CaptureEnd& end) override {
    if (end.video == nullptr) return "no screen to show";
    VgaFrame frame;
    RenderVgaFrame(*end.video, glyphs_, BlinkPhase{}, frame);
    return WritePng(file_, frame);
  }

 private:
  std::FILE* file_ = nullptr;
  const CellGlyphs& glyphs_;
};

}  // namespace

std::string MakePngCapture(std::FILE* file, const CaptureContext& context,
                           std::unique_ptr<Capture>& capture) {
  // Checked before the constructor binds a reference to the font; on failure `capture` is left
  // untouched.
  if (context.glyphs == nullptr) return "no VGA font";
  capture = std::make_unique<PngCapture>(file, *context.glyphs);
  return {};
}

}  // namespace host
