// A module's writes as a source gives them: its player plays one tick at a
// time, only when the tick's time is before what the session asks for, and
// the tick's writes wait here until the session takes them. The HSC and RAD
// sources share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/time.h"
#include "play/source.h"

namespace play {

class TickQueue {
 public:
  // Empties the queue for the writes of a tick at `now`.
  void Start(pc::Nanos now) {
    now_ = now;
    writes_.clear();
    taken_ = 0;
  }
  void Add(std::uint16_t reg, std::uint8_t value) { writes_.push_back({now_, reg, value}); }

  // The next write before `before` (WriteSource::Next): the queued ones,
  // then those of tick `tick` at time_of(tick), played by play_tick() into
  // the queue, and so on. False when the next write is at `before` or later.
  template <class TimeOf, class PlayTick>
  bool Next(pc::Nanos before, Write& write, std::int64_t& tick, TimeOf time_of,
            PlayTick play_tick) {
    for (;;) {
      if (taken_ < writes_.size()) {
        if (writes_[taken_].time >= before) return false;
        write = writes_[taken_++];
        return true;
      }
      const pc::Nanos at = time_of(tick);
      if (at >= before) return false;
      Start(at);
      play_tick();
      ++tick;
    }
  }

 private:
  pc::Nanos now_ = 0;
  std::vector<Write> writes_;
  std::size_t taken_ = 0;
};

}  // namespace play
