// Playing a module against machine time: the player's register writes, each
// stamped with the machine time of the tick that made it, go to a sink (a
// capture file, an audio render, the sound card).
#pragma once

#include <cstdint>
#include <string>

#include "hsc/player.h"
#include "pc/time.h"

namespace hsc {

class TimedOplSink {
 public:
  virtual ~TimedOplSink() = default;
  // One register write at machine time `time`; times never go back. The
  // register has 9 bits: 100h-1FFh name an OPL3's second bank (or the second
  // chip of a dual OPL2), which a capture may write; the player writes the
  // first bank only.
  virtual void Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) = 0;
  // Ends the output at `end`, no earlier than the last write. Returns an empty
  // string, or a one-line reason why the output could not be completed.
  [[nodiscard]] virtual std::string Finish(pc::Nanos end) = 0;
  // True once the sink takes no more writes (stopped from outside): the play
  // goes straight to Finish.
  virtual bool Stopped() const { return false; }
};

// A register write with its machine time, as a capture format's player
// yields them.
struct TimedWrite {
  pc::Nanos time = 0;
  std::uint16_t reg = 0;  // 9 bits, as TimedOplSink takes them
  std::uint8_t value = 0;
  bool operator==(const TimedWrite&) const = default;
};

// A file's writes in time order (a capture format's player).
class TimedWriteSource {
 public:
  virtual ~TimedWriteSource() = default;
  // The next write, if it comes at or before machine time `until` (a
  // file's last writes may come at its end); false when none does (a file
  // that loops would go on for ever otherwise), the next write then staying
  // the next for a later call.
  virtual bool Next(TimedWrite& write, pc::Nanos until) = 0;
};

// Passes the writes of `source` up to `duration` to `sink`, then
// the sink's Finish at `duration` (sooner when the sink has stopped).
// Returns what Finish returns.
std::string PlayFor(TimedWriteSource& source, pc::Nanos duration, TimedOplSink& sink);

// Plays the module bound to `player` from its start for `duration` of machine
// time: Rewind at time 0, then timer tick k (k = 0, 1, 2 ...) at k x 65,536 /
// 1,193,182 s for every tick before `duration` (18.2065 ticks a second), and
// finally the sink's Finish at `duration` (sooner when the sink has stopped).
// Returns what Finish returns.
[[nodiscard]] std::string PlayFor(Player& player, pc::Nanos duration, TimedOplSink& sink);

}  // namespace hsc
