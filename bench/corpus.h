// The outside module the benchmarks measure on, from the folder the build
// found (HITAKEY_CORPUS; empty when there is none).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace bench {

inline std::vector<std::uint8_t> Smkerem() {
  const std::filesystem::path file = std::filesystem::path(HITAKEY_CORPUS) / "SMKEREM.HSC";
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace bench
