// The two interval timers. Each counts up from its preset once per tick and,
// when it passes FFh, sets its flag (unless masked), reloads the preset and
// goes on: a period of (256 - preset) ticks.
//
// Ticks come from free-running prescalers: timer 1 ticks at the end of every
// sample whose number N has N mod 4 = 3 (4 samples = 288 master clocks =
// 80.46 us), timer 2 at N mod 16 = 15 (321.8 us). So the first period after a
// start can be up to one tick short.
//
// Choices where the chip's behaviour is not established (uncertain, OPL2
// chip notes, section 2 "Status register and timers"): a masked timer
// latches no flag at all (unmasking later shows nothing); a start bit of 1
// loads the preset only when the timer was stopped (writing 1 again to a
// running timer leaves it counting).
#pragma once

#include <cstdint>

namespace opl {

inline constexpr int kTimer1TickShift = 2;  // 4 samples per tick
inline constexpr int kTimer2TickShift = 4;  // 16 samples per tick

class Timer {
 public:
  void reset() { *this = Timer{}; }

  void set_preset(std::uint8_t preset) { preset_ = preset; }

  // The timer's bits of a 04h write without RST.
  void control(bool start, bool masked) {
    if (start && !running_) counter_ = preset_;
    running_ = start;
    masked_ = masked;
  }

  void clear_flag() { flag_ = false; }

  bool flag() const { return flag_; }
  bool masked() const { return masked_; }
  bool running() const { return running_; }
  int counter() const { return counter_; }

  // Ticks until the next overflow of a running timer (1..256).
  std::uint64_t ticks_to_overflow() const { return static_cast<std::uint64_t>(256 - counter_); }

  // Moves on by `ticks` ticks. Returns true if the timer overflowed.
  bool advance(std::uint64_t ticks) {
    if (!running_ || ticks == 0) return false;
    const std::uint64_t first = ticks_to_overflow();
    if (ticks < first) {
      counter_ += static_cast<int>(ticks);
      return false;
    }
    if (!masked_) flag_ = true;
    const auto period = static_cast<std::uint64_t>(256 - preset_);
    counter_ = preset_ + static_cast<int>((ticks - first) % period);
    return true;
  }

 private:
  std::uint8_t preset_ = 0;
  int counter_ = 0;
  bool running_ = false;
  bool masked_ = false;
  bool flag_ = false;
};

// Number of ticks in samples [n, n + count) for a prescaler of 2^shift
// samples that ticks at the end of each sample with n mod 2^shift = 2^shift - 1.
constexpr std::uint64_t ticks_between(std::uint64_t n, std::uint64_t count, int shift) {
  return ((n + count) >> shift) - (n >> shift);
}

}  // namespace opl
