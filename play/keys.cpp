/*
 * Turns one keystroke into the next PlayerState without touching the player itself. PressKey
 * leaves the state it is given alone and returns a changed copy, going through Seek for the arrows
 * and ToFile for a change of file. Once quit is set, every later key returns the state unchanged.
 */
#include "play/keys.h"

#include <algorithm>

namespace play {
namespace {

// Keystroke words (scan code high, character low).
constexpr std::uint16_t kSpace = 0x3920;
constexpr std::uint16_t kEscape = 0x011B;
constexpr std::uint8_t kLeftScan = 0x4B;
constexpr std::uint8_t kRightScan = 0x4D;
constexpr std::uint8_t kCtrlLeftScan = 0x73;
constexpr std::uint8_t kCtrlRightScan = 0x74;

// At 3 s, a step of -5 s lands on 0, not -2; a negative length counts as 0.
PlayerState Seek(PlayerState s, pc::Nanos by) {
  s.position = std::clamp<pc::Nanos>(s.position + by, 0, std::max<pc::Nanos>(s.length, 0));
  return s;
}

// Past the last file it quits and leaves file as it was; before the first it restarts file 0.
PlayerState ToFile(PlayerState s, int file) {
  if (file >= s.files) {
    s.quit = true;
    return s;
  }
  s.file = std::max(file, 0);
  s.position = 0;
  s.paused = false;
  return s;
}

}  // namespace

PlayerState PressKey(const PlayerState& state, std::uint16_t keystroke, std::uint8_t shift_flags) {
  if (state.quit) return state;
  const bool shift = (shift_flags & kShiftKeys) != 0;
  const auto scan = static_cast<std::uint8_t>(keystroke >> 8);
  const auto character = static_cast<char>(keystroke & 0xFF);
  // Space and Esc must match in scan code and character; the letters below go by character alone.
  if (keystroke == kSpace) {
    PlayerState s = state;
    s.paused = !s.paused;
    return s;
  }
  if (keystroke == kEscape) {
    PlayerState s = state;
    s.quit = true;
    return s;
  }
  // Arrows and the letters; the arrows have no character (the keypad's,
  // with Num Lock, give digits and are not arrows then).
  if (character == '\0' || static_cast<unsigned char>(character) == 0xE0) {
    // The cast in the test matters where char is signed: 0xE0 would then be -32 and never match.
    switch (scan) {
      case kLeftScan:
        return Seek(state, shift ? -kLongSeekStep : -kSeekStep);
      case kRightScan:
        return Seek(state, shift ? kLongSeekStep : kSeekStep);
      case kCtrlLeftScan:
        return Seek(state, -kLongSeekStep);
      case kCtrlRightScan:
        return Seek(state, kLongSeekStep);
      default:
        return state;
    }
  }
  switch (character) {
    case 'q':
    case 'Q': {
      PlayerState s = state;
      s.quit = true;
      return s;
    }
    case 'n':
    case 'N':
      return ToFile(state, state.file + 1);
    case 'p':
    case 'P':
      return ToFile(state, state.file - 1);
    default:
      return state;
  }
}

}  // namespace play
