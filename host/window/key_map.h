// Keys pressed in the window, as the PC's keyboard and the window's own
// controls take them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

struct WindowKey {
  enum class Kind {
    kNone,              // nothing for the PC (Shift alone, keys the PC lacks)
    kKeystroke,         // `code` goes into the BIOS queue
    kCtrlBreak,         // Ctrl+Break, Ctrl+Pause, and Ctrl+C as in the terminal
    kToggleFullscreen,  // Alt+Enter, F11
    kScreenshot,        // Ctrl+F5 (with Alt or Shift: the video chord, not a key here)
  };
  Kind kind = Kind::kNone;
  std::uint16_t code = 0;
  bool operator==(const WindowKey&) const = default;
};

// A key going down. Printable characters come as text (TextKeystroke)
// instead, unless Ctrl is held, so that the user's layout and Shift apply.
WindowKey KeyDown(SDL_Keycode key, std::uint16_t modifiers);

// The BIOS's shift state (0040:0017) for SDL's modifiers: bit 0 right
// Shift, 1 left Shift, 2 Ctrl, 3 Alt.
std::uint8_t BiosShiftState(std::uint16_t modifiers);

// Text the window's input gives for a key: a printable ASCII character, or
// another character of code page 437 (its code, no scan code, as a keyboard
// driver of another country gives it).
std::optional<std::uint16_t> TextKeystroke(std::string_view utf8);

}  // namespace host
