// Keystroke words as the PC's BIOS stores them: scan code in the high
// byte, character in the low byte (0 for extended keys). US layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

enum class Key {
  kEnter,
  kEscape,
  kSpace,
  kBackspace,
  kTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

// The word for a printable ASCII character (with Shift where the layout
// needs it), or for Ctrl plus a letter (bytes 1-26); nothing for others.
std::optional<std::uint16_t> KeystrokeForChar(char c);
std::uint16_t KeystrokeForKey(Key key);

// A scripted key name: a single character, or space, enter, esc, ctrl-c.
// (ctrl-break is not a keystroke; callers handle it first.)
std::optional<std::uint16_t> KeystrokeForName(std::string_view name);

}  // namespace pc
