// LoadVgaFont: the font file read through zlib, so that it may be plain or
// gzip-compressed. (Parsing is in font.cpp, which needs no outside library.)
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "vga/font.h"

namespace host {
namespace {

// A console font is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxFontFileBytes = 1 << 20;

struct GzCloser {
  void operator()(gzFile f) const { gzclose(f); }
};

}  // namespace

std::string LoadVgaFont(VgaFont& font, const std::string& path) {
  const std::string prefix = "cannot read the VGA font " + path + ": ";
  const std::string advice = " (install Debian's console-data package)";
  errno = 0;
  // gzread passes a file that is not compressed through unchanged.
  std::unique_ptr<gzFile_s, GzCloser> file(gzopen(path.c_str(), "rb"));
  if (!file) {
    return prefix + (errno ? std::strerror(errno) : "cannot open it") + advice;
  }
  std::vector<std::uint8_t> bytes(kMaxFontFileBytes + 1);
  std::size_t size = 0;
  for (;;) {
    const int got =
        gzread(file.get(), bytes.data() + size, static_cast<unsigned>(bytes.size() - size));
    int code = Z_OK;
    const char* message = gzerror(file.get(), &code);
    if (got < 0 || code != Z_OK) {
      return prefix + (code == Z_ERRNO ? std::strerror(errno) : message) + advice;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
    if (size > kMaxFontFileBytes) return prefix + "it is far too large for a console font" + advice;
  }
  bytes.resize(size);
  if (std::string error = ParsePsf(bytes, font); !error.empty()) return prefix + error + advice;
  return {};
}

}  // namespace host
