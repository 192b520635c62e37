/*
 * Runs a module's player tick by tick against times computed from the tick number. PlayFor stamps
 * the register writes of each tick and passes them to a timed sink, while ModuleLength plays with
 * the writes dropped and watches the pass count. Both use TickRateOf and TickTime, so their times
 * agree.
 */
#include "rad/timed_play.h"

#include <algorithm>

namespace rad {
namespace {

constexpr std::int64_t kDefaultTicks = 50;
constexpr std::int64_t kSlowTicks = 182;  // 18.2 a second
constexpr std::int64_t kSlowSeconds = 10;

// Stamps the player's writes with the machine time of the tick being played.
class StampingWriter final : public OplWriter {
 public:
  StampingWriter(hsc::TimedOplSink& sink, const Module& module) : sink_(sink), module_(module) {}
  void write(std::uint16_t reg, std::uint8_t value) override {
    if (ReachesChip(module_, reg)) sink_.Write(now_, reg, value);
  }
  void set_now(pc::Nanos now) { now_ = now; }

 private:
  hsc::TimedOplSink& sink_;
  const Module& module_;
  pc::Nanos now_ = 0;
};

class NoWrites final : public OplWriter {
 public:
  void write(std::uint16_t, std::uint8_t) override {}
};

}  // namespace

TickRate TickRateOf(const Module& module) {
  if (module.slow_timer()) return {kSlowTicks, kSlowSeconds};
  // A BPM of 0 falls through to 50 Hz, as TickTime divides by the tick count.
  if (module.bpm != 0) return {2 * static_cast<std::int64_t>(module.bpm), 5};
  return {kDefaultTicks, 1};
}

// Works from k rather than adding up tick lengths, so rounding never accumulates. At 182 ticks in
// 10 s, tick 200 is one whole 10 s plus 18 x 10 / 182 s.
pc::Nanos TickTime(const TickRate& rate, std::int64_t k) {
  const std::int64_t whole = k / rate.ticks;
  const std::int64_t rest = k % rate.ticks;
  return whole * rate.seconds * pc::kNanosPerSecond +
         rest * rate.seconds * pc::kNanosPerSecond / rate.ticks;
}

std::string PlayFor(Player& player, pc::Nanos duration, hsc::TimedOplSink& sink) {
  const TickRate rate = TickRateOf(player.module());
  StampingWriter opl(sink, player.module());
  player.Rewind(opl);
  for (std::int64_t k = 0; TickTime(rate, k) < duration && !sink.Stopped(); ++k) {
    opl.set_now(TickTime(rate, k));
    player.Tick(opl);
  }
  return sink.Finish(std::max<pc::Nanos>(duration, 0));
}

pc::Nanos ModuleLength(const Module& module, unsigned loops, pc::Nanos limit) {
  const TickRate rate = TickRateOf(module);
  const std::uint32_t ends = std::max(loops, 1u);
  Player player(module);
  NoWrites opl;
  player.Rewind(opl);
  for (std::int64_t k = 0;; ++k) {
    if (TickTime(rate, k) >= limit) return limit;
    player.Tick(opl);
    if (player.passes() >= ends) {
      // With 6 ticks to go after tick 100, the next line plays on tick 106.
      return std::min(limit, TickTime(rate, k + player.ticks_to_next_line()));
    }
  }
}

}  // namespace rad
