// Keys pressed on the page, as the PC's keyboard and the page's own
// controls take them: the same keys as in the window.
#pragma once

#include <cstdint>
#include <string_view>

namespace web {

struct KeyAction {
  enum class Kind {
    kNone,              // nothing for the PC: the browser keeps the key
    kKeystroke,         // `code` goes into the BIOS queue
    kCtrlBreak,         // Ctrl+Break, Ctrl+Pause, and Ctrl+C as in the terminal
    kToggleFullscreen,  // Alt+Enter, F11
  };
  Kind kind = Kind::kNone;
  std::uint16_t code = 0;
  bool operator==(const KeyAction&) const = default;
};

struct KeyModifiers {
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// A key going down: `name` is the browser's name for it (KeyboardEvent.key:
// "Enter", "ArrowUp", "F1" ...) and `character` the one character it types,
// 0 when it types none. Printable characters come as the user's layout and
// Shift make them; other characters of code page 437 as their code with no
// scan code, as a keyboard driver of another country gives them. Keys held
// with Alt or the system key (Meta) stay the browser's, but Alt+Enter.
KeyAction KeyDown(std::string_view name, char32_t character, KeyModifiers modifiers);

}  // namespace web
