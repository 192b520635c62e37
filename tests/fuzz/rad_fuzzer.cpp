// Fuzzing entry point: any bytes as a RAD module, read and, where read,
// played to the song's end (or 20,000 ticks): a refusal is one line, every
// write after the start goes to a register of the chip the module plays on,
// and play never leaves the order list or the pattern.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "opl/registers.h"
#include "rad/module.h"
#include "rad/player.h"

namespace {

class CheckingOpl final : public rad::OplWriter {
 public:
  explicit CheckingOpl(bool opl3) : opl3_(opl3) {}
  void write(std::uint16_t reg, std::uint8_t) override {
    if (!checking) return;  // the start writes go to every register
    if (reg > 0x1FF || (!opl3_ && reg > 0xFF)) __builtin_trap();
    if (reg != 0x104 &&
        opl::decode_address(static_cast<std::uint8_t>(reg)).group == opl::RegisterGroup::kNone) {
      __builtin_trap();
    }
  }
  bool checking = false;

 private:
  bool opl3_ = false;
};

constexpr long kMaxTicks = 20'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rad::Module module;
  const std::string reason = rad::ReadModule(std::span<const std::uint8_t>(data, size), module);
  if (!reason.empty()) {
    if (reason.rfind("not a RAD module: ", 0) != 0 || reason.find('\n') != std::string::npos) {
      __builtin_trap();
    }
    return 0;
  }
  rad::Player player(module);
  CheckingOpl opl(module.v21());
  player.Rewind(opl);
  opl.checking = true;
  for (long t = 0; t < kMaxTicks && player.songs_ended() == 0; ++t) {
    player.Tick(opl);
    if (player.position() >= module.order.size() || player.line() >= rad::kLines) __builtin_trap();
  }
  return 0;
}
