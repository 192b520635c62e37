#include "dro/dro_sink.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace hsc {
namespace {

std::uint64_t RoundToMs(pc::Nanos t) {
  return t <= 0 ? 0 : static_cast<std::uint64_t>((t + pc::kNanosPerMs / 2) / pc::kNanosPerMs);
}

}  // namespace

void DroFileSink::Write(pc::Nanos time, std::uint8_t reg, std::uint8_t value) {
  // A refused write is kept in the writer's error and reported by Finish.
  writer_.Add(RoundToMs(time), reg, value);
}

std::string DroFileSink::Finish(pc::Nanos end) {
  const std::vector<std::uint8_t> image = writer_.Finish(RoundToMs(end));
  if (!writer_.error().empty()) return path_ + ": " + writer_.error();
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot create " + path_ + ": " + std::strerror(errno);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) return "cannot write " + path_ + ": " + std::strerror(errno);
  return {};
}

}  // namespace hsc
