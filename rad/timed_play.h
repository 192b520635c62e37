// Playing a module against machine time: the tick rate a module asks for,
// its player's writes stamped with the time of the tick that made them, and
// how long it plays once (or N times) through.
#pragma once

#include <cstdint>
#include <string>

#include "hsc/timed_sink.h"
#include "pc/time.h"
#include "rad/module.h"
#include "rad/player.h"

namespace rad {

// Ticks a second as a fraction: 50 Hz; a 2.1 module's BPM x 2 / 5 (BPM 125
// is 50 Hz, 46-300 are 18.4-120 Hz); with the slow-timer flag, either
// version, the tracker's own 18.2 Hz whatever the BPM. (The PC timer at its
// full period ticks at 18.2065 Hz: 21 ms a minute apart from that.)
struct TickRate {
  std::int64_t ticks = 50;
  std::int64_t seconds = 1;
};
TickRate TickRateOf(const Module& module);

// Machine time of tick `k` (0: the first tick, at the start).
pc::Nanos TickTime(const TickRate& rate, std::int64_t k);

// A 1.0 module plays on a YM3812, a 2.1 module on a YMF262.
constexpr bool PlaysOnOpl3(const Module& module) {
  return module.v21();
}

// Whether a write of the player reaches a register of the module's chip: on
// the YM3812 of a 1.0 module, 100h-1FFh (its start writes there) reach none,
// and a capture or trace of what the chip took leaves them out.
constexpr bool ReachesChip(const Module& module, std::uint16_t reg) {
  return PlaysOnOpl3(module) || reg < 0x100;
}

// Plays the module bound to `player` from its start for `duration` of
// machine time: Rewind at time 0, tick k at TickTime(k) for every tick
// before `duration`, then the sink's Finish at `duration` (sooner when the
// sink has stopped). A 1.0 module's writes to 100h-1FFh (in the start
// writes) reach no register of its YM3812 and are left out, so a capture
// or trace holds the writes the chip took. Returns what Finish returns.
[[nodiscard]] std::string PlayFor(Player& player, pc::Nanos duration, hsc::TimedOplSink& sink);

// How long the module plays `loops` times through (at least once): to the
// end of the line on whose tick the `loops`-th pass ends (Player::passes;
// the first on the tick the song's end is reported), that is the time of
// the tick that plays the next line; at most `limit`.
pc::Nanos ModuleLength(const Module& module, unsigned loops, pc::Nanos limit);

}  // namespace rad
