// The player's keys, as the PC's keyboard gives them (keystroke words and
// the BIOS's shift state) in the terminal, the window and the page:
//
//   space          pause, or play on
//   left, right    back or on 5 seconds; 10 seconds with shift (or Ctrl,
//                  whose arrows the BIOS gives as keystrokes of their own)
//   n, p           the next file, the previous one (or the first's start)
//   q, Esc         quit
//
// A small state machine: the state before a key and the key give the state
// after it, which the player then follows (pauses, seeks, changes file).
#pragma once

#include <cstdint>

#include "pc/time.h"

namespace play {

inline constexpr pc::Nanos kSeekStep = 5 * pc::kNanosPerSecond;
inline constexpr pc::Nanos kLongSeekStep = 10 * pc::kNanosPerSecond;

// The BIOS shift state's bits for either Shift key (0040:0017, bits 1 and 0).
inline constexpr std::uint8_t kShiftKeys = 0x03;

struct PlayerState {
  int file = 0;   // in the playlist, from 0
  int files = 1;  // files in the playlist
  bool paused = false;
  pc::Nanos position = 0;  // in the file
  pc::Nanos length = 0;    // the file's
  // The playlist is over: q or Esc, or n on its last file.
  bool quit = false;
  bool operator==(const PlayerState&) const = default;
};

// The state after `keystroke` (a BIOS keystroke word) with the BIOS shift
// state `shift_flags`. A key that means nothing leaves the state as it is. A
// seek stays within the file (right to its end plays the next file); a new
// file starts at its beginning and plays.
PlayerState PressKey(const PlayerState& state, std::uint16_t keystroke, std::uint8_t shift_flags);

}  // namespace play
