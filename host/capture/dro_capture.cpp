/*
 * Gathers register writes in memory and puts the finished image in the file in one go.
 */
#include "host/capture/dro_capture.h"

namespace host {
namespace {

// Adding half a millisecond before the division rounds to nearest: 1.4 ms gives 1, 1.5 ms gives 2.
std::uint64_t Milliseconds(pc::Nanos t) {
  return static_cast<std::uint64_t>((t + pc::kNanosPerMs / 2) / pc::kNanosPerMs);
}

}  // namespace

void DroCapture::OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) {
  writer_.Add(Milliseconds(t), reg, value);
}

bool DroCapture::Finish(pc::Nanos end, std::FILE* file, std::string& error) {
  const std::vector<std::uint8_t> image = writer_.Finish(Milliseconds(end));
  // OnOplWrite ignores a refused write, so its error surfaces here, before anything is written.
  if (!writer_.error().empty()) {
    error = writer_.error();
    return false;
  }
  if (std::fwrite(image.data(), 1, image.size(), file) != image.size() || std::fflush(file) != 0) {
    error = "could not write the capture";
    return false;
  }
  return true;
}

}  // namespace host
