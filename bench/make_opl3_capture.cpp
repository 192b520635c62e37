// Writes a whole-OPL3 capture of bench/opl3_tune.h into FILE: a DOSBox Raw
// OPL v2.0 capture to measure hitakey-play on. The tune, or with --random
// the random program that writes twice a millisecond.
//
//   make_opl3_capture [--random] FILE [SECONDS]      (default 120 seconds)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/opl3_tune.h"

int main(int argc, char** argv) {
  const bool random = argc > 1 && std::strcmp(argv[1], "--random") == 0;
  if (random) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_opl3_capture [--random] FILE [SECONDS]\n");
    return 2;
  }
  const long seconds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 120;
  if (seconds <= 0 || seconds > 3600) {
    std::fprintf(stderr, "make_opl3_capture: SECONDS must be 1 to 3600\n");
    return 2;
  }
  std::string error;
  const auto length = static_cast<std::uint64_t>(seconds);
  const std::vector<std::uint8_t> image =
      random ? bench::Opl3RandomCapture(length, error) : bench::Opl3TuneCapture(length, error);
  if (!error.empty()) {
    std::fprintf(stderr, "make_opl3_capture: %s\n", error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "make_opl3_capture: cannot create %s: %s\n", argv[1],
                 std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "make_opl3_capture: cannot write %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
