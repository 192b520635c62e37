// Bytes typed at a terminal, as the PC's keyboard would have given them:
// keystroke words for the BIOS queue, Ctrl-Break, and the terminal's own
// Ctrl-Z.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/time.h"

namespace host {

struct InputEvent {
  enum class Kind {
    kKeystroke,  // `code` goes into the BIOS queue
    kCtrlBreak,  // Ctrl-C (03h): the PC's Ctrl-Break
    kSuspend,    // Ctrl-Z (1Ah): give the terminal back and stop
  };
  Kind kind = Kind::kKeystroke;
  std::uint16_t code = 0;
  // The BIOS shift state that comes with a cursor or editing key, whose
  // keystroke is the same with Shift or without: bit 1 (left Shift) when an
  // xterm sequence's modifier says Shift.
  std::uint8_t shift_flags = 0;
  bool operator==(const InputEvent&) const = default;
};

// Reads xterm and VT key sequences (CSI and SS3 forms). An ESC with nothing
// after it in the same read may still start a sequence whose rest is on its
// way: it waits, and is Escape once `kEscapeTimeout` has passed with nothing
// more (Expire).
class InputParser {
 public:
  static constexpr pc::Nanos kEscapeTimeout = 25 * pc::kNanosPerMs;

  // Parses the bytes of one read, which arrived at `now`.
  void Feed(std::string_view bytes, pc::Nanos now, std::vector<InputEvent>& events);
  // When an unfinished sequence waits: the time by which it ends as typed
  // keys. Zero when nothing waits.
  pc::Nanos Deadline() const { return pending_.empty() ? 0 : pending_since_ + kEscapeTimeout; }
  // Ends an unfinished sequence once its time is up: ESC is Escape, the
  // bytes after it are keys of their own.
  void Expire(pc::Nanos now, std::vector<InputEvent>& events);

 private:
  // Parses from `bytes`; an unfinished sequence at the end is kept in pending_.
  void Parse(std::string_view bytes, bool more_may_follow, std::vector<InputEvent>& events);

  std::string pending_;
  bool skipping_ = false;  // inside a CSI too long to keep: up to its final byte
  pc::Nanos pending_since_ = 0;
};

}  // namespace host
