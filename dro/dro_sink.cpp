#include "dro/dro_sink.h"

#include <cerrno>
#include <cstring>

namespace hsc {

std::uint64_t DroFileSink::Milliseconds(pc::Nanos t) {
  return t <= 0 ? 0 : static_cast<std::uint64_t>((t + pc::kNanosPerMs / 2) / pc::kNanosPerMs);
}

void DroFileSink::Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) {
  // A refused write is kept in the writer's error and reported by Finish.
  writer_.Add(Milliseconds(time), reg, value);
}

std::string DroFileSink::Finish(pc::Nanos end) {
  const std::vector<std::uint8_t> image = writer_.Finish(Milliseconds(end));
  if (!writer_.error().empty()) return writer_.error();
  if (std::fwrite(image.data(), 1, image.size(), file_) != image.size() ||
      std::fflush(file_) != 0) {
    return std::string("cannot write the capture: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace hsc
