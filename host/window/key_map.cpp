/*
 * Turns SDL key events and text input into 16-bit keystroke codes, or into a request to the window
 * itself. A key press goes through KeyDown, which tests the window's own chords first, then Ctrl
 * with a letter, then the named keys. A plain letter falls through all of these and yields kNone,
 * since its character arrives separately through TextKeystroke. No state is kept between calls.
 */
#include "host/window/key_map.h"

#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/utf8.h"

namespace host {

using pc::Key;
using pc::KeystrokeForChar;
using pc::KeystrokeForKey;

namespace {

WindowKey Keystroke(std::uint16_t code) {
  return {WindowKey::Kind::kKeystroke, code};
}
WindowKey Control(WindowKey::Kind kind) {
  return {kind, 0};
}

std::optional<Key> NamedKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::kEnter;
    case SDLK_ESCAPE:
      return Key::kEscape;
    case SDLK_BACKSPACE:
      return Key::kBackspace;
    case SDLK_TAB:
      return Key::kTab;
    case SDLK_UP:
      return Key::kUp;
    case SDLK_DOWN:
      return Key::kDown;
    case SDLK_LEFT:
      return Key::kLeft;
    case SDLK_RIGHT:
      return Key::kRight;
    case SDLK_HOME:
      return Key::kHome;
    case SDLK_END:
      return Key::kEnd;
    case SDLK_PAGEUP:
      return Key::kPageUp;
    case SDLK_PAGEDOWN:
      return Key::kPageDown;
    case SDLK_INSERT:
      return Key::kInsert;
    case SDLK_DELETE:
      return Key::kDelete;
    case SDLK_F12:
      return Key::kF12;
    default:
      break;
  }
  // F1 to F10 map by offset, so F3 becomes kF1 + 2; this relies on Key listing them consecutively.
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    return static_cast<Key>(static_cast<int>(Key::kF1) + (key - SDLK_F1));
  }
  return std::nullopt;
}

}  // namespace

WindowKey KeyDown(SDL_Keycode key, std::uint16_t modifiers) {
  const bool ctrl = modifiers & KMOD_CTRL;
  const bool alt = modifiers & KMOD_ALT;
  // Tested before NamedKey, which would turn Alt+Enter into a plain Enter.
  if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
    return Control(WindowKey::Kind::kToggleFullscreen);
  }
  // Ctrl+F5 alone; with Alt or Shift it is the program's video chord
  // (host/window/window.h), which never reaches the PC either.
  if (ctrl && key == SDLK_F5) {
    if (alt || (modifiers & KMOD_SHIFT)) return {};
    return Control(WindowKey::Kind::kScreenshot);
  }
  // Must precede the letter range below, or Ctrl+C would be queued as character 3.
  if (ctrl && (key == SDLK_PAUSE || key == SDLK_c)) return Control(WindowKey::Kind::kCtrlBreak);
  if (ctrl && key >= SDLK_a && key <= SDLK_z) {
    // Ctrl+A gives 1 and Ctrl+Z gives 26. Without a keystroke for the character, the key goes on
    // to NamedKey.
    if (auto code = KeystrokeForChar(static_cast<char>(key - SDLK_a + 1))) return Keystroke(*code);
  }
  if (auto named = NamedKey(key)) return Keystroke(KeystrokeForKey(*named));
  return {};
}

std::uint8_t BiosShiftState(std::uint16_t modifiers) {
  std::uint8_t flags = 0;
  if (modifiers & KMOD_RSHIFT) flags |= 0x01;
  if (modifiers & KMOD_LSHIFT) flags |= 0x02;
  if (modifiers & KMOD_CTRL) flags |= 0x04;
  if (modifiers & KMOD_ALT) flags |= 0x08;
  return flags;
}

std::optional<std::uint16_t> TextKeystroke(std::string_view utf8) {
  if (utf8.empty()) return std::nullopt;
  const pc::Utf8Sequence seq = pc::DecodeUtf8(utf8);
  // The text must be exactly one whole character; longer or broken input gives nothing.
  if (seq.status != pc::Utf8Sequence::Status::kComplete || seq.length != utf8.size()) {
    return std::nullopt;
  }
  if (seq.code_point >= 0x20 && seq.code_point < 0x7F) {
    return KeystrokeForChar(static_cast<char>(seq.code_point));
  }
  const std::optional<std::uint8_t> code = pc::Cp437FromCodePoint(seq.code_point);
  // ASCII was handled above, so just the upper half passes: é (U+00E9) gives 0x0082.
  if (!code || *code < 0x80) return std::nullopt;
  return *code;
}

}  // namespace host
