/*
 * Replays scripted keys into the machine while moving its clock forward, and throws PowerOff once
 * the keys are used up and a wait would pass the limit.
 */
#include "pc/virtual_host.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

VirtualHost::VirtualHost(std::vector<ScriptedKey> keys, Nanos limit, int limit_exit_code)
    : keys_(std::move(keys)), limit_(limit), limit_exit_code_(limit_exit_code) {
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.time < b.time; });
}

void VirtualHost::IdleUntil(Machine& machine, Nanos until) {
  while (next_key_ < keys_.size() && keys_[next_key_].time <= until) {
    const ScriptedKey& key = keys_[next_key_++];
    // A key that came while I/O kept the CPU busy is taken after it.
    now_ = std::max(machine.Now(), key.time);
    if (key.ctrl_break) {
      machine.CtrlBreak();
    } else {
      machine.TypeKey(key.code);
    }
  }
  // A wait that ends exactly at the limit still completes.
  if (next_key_ == keys_.size() && until > limit_) {
    now_ = std::max(now_, limit_);
    reached_limit_ = true;
    throw PowerOff{limit_exit_code_};
  }
  // A late key may already have put the clock past `until`.
  now_ = std::max(now_, until);
}

}  // namespace pc
