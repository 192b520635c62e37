// A virtual clock: machine time jumps from deadline to deadline, and
// scripted input arrives at its machine time. The same code path as a real
// clock, exactly repeatable, a whole show in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/host.h"

namespace pc {

// A keystroke word, or Ctrl-Break, typed at a machine time.
struct ScriptedKey {
  Nanos time = 0;
  std::uint16_t code = 0;
  bool ctrl_break = false;
};

class VirtualHost : public Host {
 public:
  // Keys are typed in time order (keys of the same time as listed). Once
  // they are used up, the run ends (PowerOff with `limit_exit_code`) when
  // machine time would pass `limit`.
  explicit VirtualHost(std::vector<ScriptedKey> keys = {}, Nanos limit = kNoLimit,
                       int limit_exit_code = 124);
  Nanos Now() const override { return now_; }
  void IdleUntil(Machine& machine, Nanos until) override;
  bool ReachedLimit() const { return reached_limit_; }
  std::size_t KeysLeft() const { return keys_.size() - next_key_; }

  static constexpr Nanos kNoLimit = INT64_MAX;

 private:
  std::vector<ScriptedKey> keys_;
  std::size_t next_key_ = 0;
  Nanos limit_ = kNoLimit;
  int limit_exit_code_ = 124;
  Nanos now_ = 0;
  bool reached_limit_ = false;
};

}  // namespace pc
