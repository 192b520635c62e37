/*
 * Decides what a pressed key does by trying rules in a fixed order: the fullscreen keys, then Alt
 * and Meta, which end the search, then Ctrl combinations, named keys and last typed characters.
 * The first rule that fits gives the action, and a key that fits none gives kNone.
 */
#include "web/key_map.h"

#include <array>
#include <optional>
#include <utility>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace web {
namespace {

using pc::Key;

KeyAction Keystroke(std::uint16_t code) {
  return {KeyAction::Kind::kKeystroke, code};
}

// The browser's names of the keys that type no character.
constexpr std::array<std::pair<std::string_view, Key>, 25> kNamedKeys = {{
    {"Enter", Key::kEnter},
    {"Escape", Key::kEscape},
    {"Backspace", Key::kBackspace},
    {"Tab", Key::kTab},
    {"ArrowUp", Key::kUp},
    {"ArrowDown", Key::kDown},
    {"ArrowLeft", Key::kLeft},
    {"ArrowRight", Key::kRight},
    {"Home", Key::kHome},
    {"End", Key::kEnd},
    {"PageUp", Key::kPageUp},
    {"PageDown", Key::kPageDown},
    {"Insert", Key::kInsert},
    {"Delete", Key::kDelete},
    {"F1", Key::kF1},
    {"F2", Key::kF2},
    {"F3", Key::kF3},
    {"F4", Key::kF4},
    {"F5", Key::kF5},
    {"F6", Key::kF6},
    {"F7", Key::kF7},
    {"F8", Key::kF8},
    {"F9", Key::kF9},
    {"F10", Key::kF10},
    {"F12", Key::kF12},
}};

std::optional<Key> NamedKey(std::string_view name) {
  for (const auto& [key_name, key] : kNamedKeys) {
    if (key_name == name) return key;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> CharacterKeystroke(char32_t character) {
  if (character >= 0x20 && character < 0x7F) {
    return pc::KeystrokeForChar(static_cast<char>(character));
  }
  // Searches the upper half of the table for the character and returns its index: é is found at
  // 0x82.
  for (int code = 0x80; code < 0x100; ++code) {
    if (pc::kCp437[code] == character) return static_cast<std::uint16_t>(code);
  }
  return std::nullopt;
}

}  // namespace

KeyAction KeyDown(std::string_view name, char32_t character, KeyModifiers modifiers) {
  if (name == "F11" || (modifiers.alt && name == "Enter")) {
    return {KeyAction::Kind::kToggleFullscreen, 0};
  }
  if (modifiers.alt || modifiers.meta) return {};
  if (modifiers.ctrl) {
    if (name == "Pause" || name == "Cancel" || character == 'c' || character == 'C') {
      return {KeyAction::Kind::kCtrlBreak, 0};
    }
    // Ctrl with a letter gives its control code, whatever the case: for 'D', 'd' - 'a' + 1 = 4.
    // Ctrl+C has already left above.
    const char32_t lower = character >= 'A' && character <= 'Z' ? character + 32 : character;
    if (lower >= 'a' && lower <= 'z') {
      if (auto code = pc::KeystrokeForChar(static_cast<char>(lower - 'a' + 1))) {
        return Keystroke(*code);
      }
    }
  }
  // This comes before the Ctrl test below, so named keys still work with Ctrl held, giving the
  // same code as without it.
  if (auto key = NamedKey(name)) return Keystroke(pc::KeystrokeForKey(*key));
  if (modifiers.ctrl || character == 0) return {};
  if (auto code = CharacterKeystroke(character)) return Keystroke(*code);
  return {};
}

}  // namespace web
