/*
 * Keeps the card's registers and works out its timer flags from timestamps, so nothing has to tick
 * between calls. Data writes record presets, masks, start times and flag clears; a status read
 * derives from these whether an overflow is due.
 */
#include "pc/adlib.h"

#include <algorithm>

namespace pc {

bool AdlibCard::Timer::Flag(Nanos t) const {
  if (!running || masked) return false;
  const Nanos period = count_ns * (256 - preset);
  // The first overflow after the flags were last cleared.
  const Nanos since = std::max(flags_cleared_at, started_at) - started_at;
  // The first overflow strictly after the clear: at preset 255 (period 80,457 ns) and a clear
  // 100,000 ns after the start, since / period is 1, so the flag returns at 160,914 ns.
  const Nanos next = started_at + (since / period + 1) * period;
  return t >= next;
}

std::uint8_t AdlibCard::WriteData(Nanos t, std::uint8_t value) {
  const std::uint8_t reg = address_;
  registers_[reg] = value;
  if (reg == 0x02) timers_[0].preset = value;
  if (reg == 0x03) timers_[1].preset = value;
  if (reg == 0x04) {
    if (value & 0x80) {  // RST clears both flags; the other bits are ignored
      for (Timer& timer : timers_) timer.flags_cleared_at = t;
    } else {
      for (int i = 0; i < 2; ++i) {
        Timer& timer = timers_[static_cast<std::size_t>(i)];
        timer.masked = (value & (i == 0 ? 0x40 : 0x20)) != 0;
        const bool start = (value & (1 << i)) != 0;
        if (start && !timer.running) timer.started_at = t;
        timer.running = start;
      }
    }
  }
  return reg;
}

std::uint8_t AdlibCard::ReadStatus(Nanos t) const {
  std::uint8_t status = 0x06;
  if (timers_[0].Flag(t)) status |= 0x40;
  if (timers_[1].Flag(t)) status |= 0x20;
  if (status & 0x60) status |= 0x80;
  return status;
}

}  // namespace pc
