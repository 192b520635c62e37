/*
 * Feeds a sink from a module player or a timed source and then finishes it, with an adapter
 * stamping the player's untimed writes from a clock set before each tick.
 */
#include "hsc/timed_sink.h"

namespace hsc {
namespace {

// Stamps the player's writes with the machine time of the tick being played.
class StampingWriter final : public OplWriter {
 public:
  explicit StampingWriter(TimedOplSink& sink) : sink_(sink) {}
  void write(std::uint8_t reg, std::uint8_t value) override { sink_.Write(now_, reg, value); }
  void set_now(pc::Nanos now) { now_ = now; }

 private:
  TimedOplSink& sink_;
  pc::Nanos now_ = 0;
};

}  // namespace

std::string PlayFor(Player& player, pc::Nanos duration, TimedOplSink& sink) {
  StampingWriter opl(sink);
  player.Rewind(opl);
  for (std::int64_t k = 0; pc::TickTime(k) < duration && !sink.Stopped(); ++k) {
    opl.set_now(pc::TickTime(k));
    player.Tick(opl);
  }
  // Even for a negative duration Rewind has already written at time 0, so the end is held at 0.
  return sink.Finish(duration < 0 ? 0 : duration);
}

std::string PlayFor(TimedWriteSource& source, pc::Nanos duration, TimedOplSink& sink) {
  TimedWrite w;
  while (!sink.Stopped() && source.Next(w, duration)) sink.Write(w.time, w.reg, w.value);
  return sink.Finish(duration < 0 ? 0 : duration);
}

}  // namespace hsc
