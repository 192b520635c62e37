/*
 * Turns characters, special keys and scripted names into BIOS keystroke words. Characters are
 * looked up in one US layout table that gives the scan code; special keys have fixed words in a
 * switch; names are passed on to one of these two, apart from ctrl-c.
 */
#include "pc/keys.h"

#include <array>
#include <cctype>

namespace pc {
namespace {

// Scan codes of the US layout, unshifted and shifted character per key.
struct LayoutKey {
  std::uint8_t scan;
  char plain;
  char shifted;
};
constexpr std::array<LayoutKey, 48> kLayout = {{
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
}};

constexpr std::uint16_t Word(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

}  // namespace

std::optional<std::uint16_t> KeystrokeForChar(char c) {
  // Unsigned, so that a character above 127 cannot pass as a negative number in the range test or
  // spill into the scan code.
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte >= 1 && byte <= 26) {  // Ctrl plus a letter
    for (const LayoutKey& key : kLayout) {
      // Byte 3 looks for 'c', scan code 2Eh, and gives 2E03h. Bytes 8, 9 and 13 count as letters
      // too: 13 gives Ctrl-M (320Dh), not the Enter key's 1C0Dh.
      if (key.plain == static_cast<char>('a' + byte - 1)) return Word(key.scan, byte);
    }
  }
  for (const LayoutKey& key : kLayout) {
    // A shifted character keeps the scan code of its key: 'a' is 1E61h and 'A' is 1E41h.
    if (key.plain == c) return Word(key.scan, byte);
    if (key.shifted == c) return Word(key.scan, byte);
  }
  return std::nullopt;
}

std::uint16_t KeystrokeForKey(Key key) {
  switch (key) {
    case Key::kEnter:
      return Word(0x1C, 0x0D);
    case Key::kEscape:
      return Word(0x01, 0x1B);
    case Key::kSpace:
      return Word(0x39, 0x20);
    case Key::kBackspace:
      return Word(0x0E, 0x08);
    case Key::kTab:
      return Word(0x0F, 0x09);
    case Key::kUp:
      return Word(0x48, 0);
    case Key::kDown:
      return Word(0x50, 0);
    case Key::kLeft:
      return Word(0x4B, 0);
    case Key::kRight:
      return Word(0x4D, 0);
    case Key::kHome:
      return Word(0x47, 0);
    case Key::kEnd:
      return Word(0x4F, 0);
    case Key::kPageUp:
      return Word(0x49, 0);
    case Key::kPageDown:
      return Word(0x51, 0);
    case Key::kInsert:
      return Word(0x52, 0);
    case Key::kDelete:
      return Word(0x53, 0);
    case Key::kF11:
      return Word(0x85, 0);
    case Key::kF12:
      return Word(0x86, 0);
    default:  // F1-F10 are scan codes 3Bh-44h
      // Needs kF1 to kF10 to stay consecutive in Key: kF3 is 3Bh + 2, so 3D00h. A new key without
      // a case of its own would land here as well.
      return Word(
          static_cast<std::uint8_t>(0x3B + static_cast<int>(key) - static_cast<int>(Key::kF1)), 0);
  }
}

std::optional<std::uint16_t> KeystrokeForName(std::string_view name) {
  // Single characters go first, so "1" is the digit key. Longer names must match exactly, in lower
  // case; an empty name gives nothing.
  if (name.size() == 1) return KeystrokeForChar(name[0]);
  if (name == "space") return KeystrokeForKey(Key::kSpace);
  if (name == "enter") return KeystrokeForKey(Key::kEnter);
  if (name == "esc") return KeystrokeForKey(Key::kEscape);
  if (name == "ctrl-c") return Word(0x2E, 0x03);
  return std::nullopt;
}

}  // namespace pc
