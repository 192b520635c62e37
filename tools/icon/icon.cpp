// hitakey-icon: draws the program's icon with the VGA renderer and writes it
// at the sizes asked into the hicolor theme's layout.
//
//   hitakey-icon OUTDIR N...    writes OUTDIR/NxN/hitakey.png for each N
//
// The font is the VGA's own, from Debian's console-data (vga/font.h).
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/capture/capture_file.h"
#include "tools/icon/icon_art.h"
#include "vga/font.h"

namespace {

namespace fs = std::filesystem;

// Writes `picture` to `path`, which takes the name only when it is complete.
std::string WriteIcon(const fs::path& path, const host::RgbPicture& picture) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return path.parent_path().string() + ": " + error.message();
  host::CaptureFile file;
  if (std::string reason = file.Open({"icon", path.string()}); !reason.empty()) return reason;
  if (std::string reason = host::WritePng(file.get(), picture); !reason.empty()) {
    return path.string() + ": " + reason;
  }
  return file.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    const std::string_view text = argv[i];
    int size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (error != std::errc{} || end != text.data() + text.size() || size < 1 || size > 4096) {
      std::cerr << "hitakey-icon: " << text << ": not a size from 1 to 4096\n";
      return 2;
    }
    sizes.push_back(size);
  }
  if (sizes.empty()) {
    std::cerr << "usage: hitakey-icon OUTDIR N...\n";
    return 2;
  }
  host::VgaFont font;
  if (const std::string error = host::LoadVgaFont(font); !error.empty()) {
    std::cerr << "hitakey-icon: " << error << '\n';
    return 1;
  }
  const host::RgbPicture art = icon::PromptArt(host::MakeCellGlyphs(font));
  for (int size : sizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const fs::path path = fs::path(argv[1]) / folder / "hitakey.png";
    if (const std::string error = WriteIcon(path, icon::ScaleIcon(art, size)); !error.empty()) {
      std::cerr << "hitakey-icon: " << error << '\n';
      return 1;
    }
  }
  return 0;
}
