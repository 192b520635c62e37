// Fuzzing entry point: any bytes as a DOSBox Raw OPL capture. A capture that
// reads is written again and must read back to the same writes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dro/dro.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dro::ReadResult r = dro::Read(std::span<const std::uint8_t>(data, size));
  if (!r.ok()) {
    if (r.error.empty() || !r.capture.events.empty()) __builtin_trap();
    return 0;
  }
  dro::Writer writer;
  std::vector<dro::Event> written;
  for (const dro::Event& e : r.capture.events) {
    if (e.chip != 0) continue;
    if (!writer.Add(e.time_ms, e.reg, e.value)) return 0;  // more registers than one file names
    written.push_back(e);
  }
  const dro::ReadResult again = dro::Read(writer.Finish(0));
  if (!again.ok() || again.capture.events != written) __builtin_trap();
  return 0;
}
