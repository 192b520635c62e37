// Writes the module notes' checkpoint modules into a folder, as the seeds of
// the RAD fuzzer: make_rad_seeds DIR
#include <cstdio>
#include <string>

#include "tests/support/rad_checkpoints.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_rad_seeds DIR\n");
    return 2;
  }
  for (const rad_test::Checkpoint& c : rad_test::Checkpoints()) {
    const std::string path = std::string(argv[1]) + "/" + std::string(c.name) + ".rad";
    const std::vector<std::uint8_t> bytes = rad_test::HexBytes(c.hex);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
