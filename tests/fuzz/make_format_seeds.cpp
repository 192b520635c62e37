// Writes the capture formats' checkpoint files (VGM, IMF, RAW) into a
// folder each, as the fuzzers' seeds.
//   make_format_seeds DIR     -> DIR/vgm/V1.vgm ... DIR/imf/I1.imf ... DIR/raw/R1.raw ...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/capture_formats.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_format_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  for (const auto& [name, bytes] : test::CheckpointFiles()) {
    const std::filesystem::path folder = dir / name.substr(name.size() - 3);
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make_format_seeds: cannot write %s\n", (folder / name).c_str());
      return 1;
    }
  }
  return 0;
}
