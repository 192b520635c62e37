/*
 * Queues timed register writes in memory and turns them into a capture file in one go at the end.
 * Finish reshapes and thins the queue, passes it through a dro::Writer and stores the image;
 * errors come out there, as the returned string.
 */
#include "dro/dro_sink.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "dro/hardware_choice.h"

namespace hsc {

std::uint64_t DroFileSink::Milliseconds(pc::Nanos t) {
  return t <= 0 ? 0 : static_cast<std::uint64_t>((t + pc::kNanosPerMs / 2) / pc::kNanosPerMs);
}

void DroFileSink::Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) {
  // A write the capture cannot hold is reported by Finish.
  writes_.push_back({Milliseconds(time), static_cast<std::uint8_t>(reg >> 8 & 0xFF),
                     static_cast<std::uint8_t>(reg), value});
}

namespace {

// Whether the writes name more register numbers (reg & FFh) than a codemap holds.
bool TooManyRegisters(const std::vector<dro::Event>& writes) {
  std::array<bool, 256> named{};
  std::size_t count = 0;
  for (const dro::Event& e : writes) {
    if (!named[e.reg]) ++count;
    named[e.reg] = true;
  }
  return count > dro::Writer::kMaxRegisters;
}

}  // namespace

std::string DroFileSink::Finish(pc::Nanos end) {
  if (hardware_ == dro::Hardware::kDualOpl2) dro::ShapeAsDualOpl2(writes_);
  if (TooManyRegisters(writes_)) {
    std::array<std::int16_t, 0x200> held{};  // after the reset, every register 0
    // A reset that writes 0 to all 256 registers is dropped whole; a later 20h = 01h stays, and a
    // repeat of it goes.
    std::erase_if(writes_, [&](const dro::Event& e) {
      const std::uint16_t reg = static_cast<std::uint16_t>((e.chip & 1) << 8 | e.reg);
      const bool same = held[reg] == e.value;
      held[reg] = e.value;
      return same;
    });
  }
  dro::Writer writer(hardware_);
  dro::HardwareChoice written;
  std::array<std::uint8_t, 0x200> registers{};
  std::uint64_t last_ms = 0;
  for (const dro::Event& e : writes_) {
    // Add refuses a register above 1FFh, so the indexing below stays within the 512 entries.
    if (!writer.Add(e.time_ms, e.reg9(), e.value)) break;
    written.Add(e);
    registers[e.reg9()] = e.value;
    last_ms = e.time_ms;
  }
  // Marks dated before the last write would be refused by Add as out of order.
  const std::uint64_t end_ms = std::max(Milliseconds(end), last_ms);
  for (const dro::HardwareChoice::Mark& mark : written.MarksFor(hardware_, registers)) {
    writer.Add(end_ms, mark.reg, mark.value);
  }
  const std::vector<std::uint8_t> image = writer.Finish(end_ms);
  // Tested before fwrite, so a refused write or mark leaves the file without any of the image.
  if (!writer.error().empty()) return writer.error();
  if (std::fwrite(image.data(), 1, image.size(), file_) != image.size() ||
      std::fflush(file_) != 0) {
    return std::string("cannot write the capture: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace hsc
