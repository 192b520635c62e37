// Fuzzing entry point: any bytes as an HSC module, checked, loaded and played
// once through (up to 50 patterns), every write going to a register the chip
// has and play never leaving the module.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hsc/module.h"
#include "hsc/player.h"
#include "opl/registers.h"

namespace {

class CheckingOpl final : public hsc::OplWriter {
 public:
  void write(std::uint8_t reg, std::uint8_t) override {
    if (opl::decode_address(reg).group == opl::RegisterGroup::kNone) __builtin_trap();
  }
};

// Every row of 50 positions at the slowest speed: once through any song.
constexpr long kMaxTicks = static_cast<long>(hsc::kPositions * hsc::kRowsPerPattern) * 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  const bool laid_out = hsc::CheckLayout(image).empty();
  const bool plausible = hsc::CheckModule(image).empty();
  if (plausible && !laid_out) __builtin_trap();
  hsc::Player player;
  if (player.Load(image) != laid_out) __builtin_trap();
  // A plausible module's order list reaches a pattern: the player plays.
  if (plausible && player.stalled()) __builtin_trap();
  CheckingOpl opl;
  player.Rewind(opl);
  for (long t = 0; t < kMaxTicks && player.songs_ended() == 0 && !player.stalled(); ++t) {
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
