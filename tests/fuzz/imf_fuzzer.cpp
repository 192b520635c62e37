// Fuzzing entry point: any bytes as an IMF file. A file that reads plays a
// few passes at the slowest and the fastest tick rates: the writes come in
// time order and name 8-bit registers; a refusal is one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imf/imf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  imf::File file;
  const std::string reason = imf::Read(std::vector<std::uint8_t>(data, data + size), file);
  if (!reason.empty()) {
    if (reason.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  for (const std::uint32_t rate : {1u, 560u, imf::kMaxRateHz}) {
    imf::Player player(file, rate, 3);
    const pc::Nanos end = imf::EndTime(file, rate, 3);
    hsc::TimedWrite w;
    pc::Nanos last = 0;
    std::size_t writes = 0;
    while (player.Next(w, end)) {
      if (w.time < last || w.reg > 0xFF) __builtin_trap();
      last = w.time;
      ++writes;
    }
    if (writes != 1 + 3 * file.records && file.ticks != 0) __builtin_trap();
  }
  return 0;
}
