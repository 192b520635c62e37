// Fuzzing entry point: any bytes as an HSC module, checked, loaded and played.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hsc/module.h"
#include "hsc/player.h"

namespace {

class NullOpl final : public hsc::OplWriter {
 public:
  void write(std::uint8_t, std::uint8_t) override {}
};

constexpr int kTicks = 400;  // over 3 patterns' worth of rows at the start speed

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  const bool is_module = hsc::CheckModule(image).empty();
  hsc::Player player;
  if (player.Load(image) != is_module) __builtin_trap();
  NullOpl opl;
  player.Rewind(opl);
  for (int t = 0; t < kTicks; ++t) {
    player.Tick(opl);
    if (player.loaded() && !player.stalled() &&
        (player.pattern() >= player.pattern_count() || player.row() >= hsc::kRowsPerPattern ||
         player.position() >= hsc::kPositions)) {
      __builtin_trap();
    }
  }
  player.Silence(opl);
  return 0;
}
