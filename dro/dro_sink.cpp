#include "dro/dro_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hsc {

std::uint64_t DroFileSink::Milliseconds(pc::Nanos t) {
  return t <= 0 ? 0 : static_cast<std::uint64_t>((t + pc::kNanosPerMs / 2) / pc::kNanosPerMs);
}

void DroFileSink::Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) {
  // A refused write is kept in the writer's error and reported by Finish.
  const std::uint64_t ms = Milliseconds(time);
  if (!writer_.Add(ms, reg, value)) return;
  registers_[reg] = value;
  written_.Add({ms, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg), value});
}

std::string DroFileSink::Finish(pc::Nanos end) {
  const std::uint64_t end_ms = Milliseconds(end);
  for (const dro::HardwareChoice::Mark& mark : written_.MarksFor(hardware_, registers_)) {
    writer_.Add(std::max(end_ms, writer_.last_ms()), mark.reg, mark.value);
  }
  const std::vector<std::uint8_t> image = writer_.Finish(end_ms);
  if (!writer_.error().empty()) return writer_.error();
  if (std::fwrite(image.data(), 1, image.size(), file_) != image.size() ||
      std::fflush(file_) != 0) {
    return std::string("cannot write the capture: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace hsc
