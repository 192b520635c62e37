// Fuzzing entry point: any bytes as a RAW capture. A capture that reads
// plays its writes: in time order, up to its end, on the board it chose
// (set 1 only on the OPL3); a refusal is one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "raw/raw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  raw::File file;
  const std::string reason = raw::Read(std::vector<std::uint8_t>(data, data + size), file);
  if (!reason.empty()) {
    if (reason.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  raw::Player player(file);
  const pc::Nanos end = raw::EndTime(file);
  hsc::TimedWrite w;
  pc::Nanos last = 0;
  while (player.Next(w, end)) {
    if (w.time < last || w.time > end || w.reg > 0x1FF) __builtin_trap();
    if (w.reg > 0xFF && file.board != opl::BoardType::kOpl3) __builtin_trap();
    last = w.time;
  }
  return 0;
}
