// The page's keys as the PC and the page take them: the same keystroke
// words as the window gives for the same keys.
#include "web/key_map.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using web::KeyAction;
using web::KeyDown;
using web::KeyModifiers;
using Kind = KeyAction::Kind;

// A browser key event reduced to what KeyDown takes, with the action it should give.
struct KeyCase {
  const char* name;      // the case
  std::string_view key;  // KeyboardEvent.key
  char32_t character;    // the one character it types, or 0
  KeyModifiers modifiers;
  KeyAction expected;
};

// Shift has no constant: it already shows in the key and character, as "A" or "!".
constexpr KeyModifiers kNone{};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kMeta{.meta = true};

class PageKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(PageKeyTest, GivesTheWindowsKeystrokeWordOrControl) {
  const KeyCase& c = GetParam();
  // An expected {} is a default KeyAction: the PC gets nothing and the key is left to the browser.
  EXPECT_EQ(KeyDown(c.key, c.character, c.modifiers), c.expected) << c.name;
}

// A keystroke word has the scan code in its high byte and the character in its low byte: 0x1E61 is
// scan code 1Eh with 'a' (61h). Keys without a character, such as ArrowUp, have 0 there. Ctrl
// keeps the letter's low five bits in either case: 'a' 61h becomes 01h, 'Z' 5Ah becomes 1Ah.
// Ctrl+C would be 03h by that rule, but has to come out as a break. Enter gives a keystroke or
// toggles full screen depending on Alt, so modifiers are part of the decision.
INSTANTIATE_TEST_SUITE_P(
    Keys, PageKeyTest,
    testing::Values(KeyCase{"Space", " ", U' ', kNone, {Kind::kKeystroke, 0x3920}},
                    KeyCase{"Enter", "Enter", 0, kNone, {Kind::kKeystroke, 0x1C0D}},
                    KeyCase{"Escape", "Escape", 0, kNone, {Kind::kKeystroke, 0x011B}},
                    KeyCase{"Letter", "a", U'a', kNone, {Kind::kKeystroke, 0x1E61}},
                    KeyCase{"ShiftedLetter", "A", U'A', kNone, {Kind::kKeystroke, 0x1E41}},
                    KeyCase{"ShiftedDigit", "!", U'!', kNone, {Kind::kKeystroke, 0x0221}},
                    KeyCase{"ArrowUp", "ArrowUp", 0, kNone, {Kind::kKeystroke, 0x4800}},
                    KeyCase{"F1", "F1", 0, kNone, {Kind::kKeystroke, 0x3B00}},
                    KeyCase{"F12", "F12", 0, kNone, {Kind::kKeystroke, 0x8600}},
                    // Another country's letter: its code page 437 code, no scan code.
                    KeyCase{
                        "AccentedLetter", "\xC3\xA9", U'\u00E9', kNone, {Kind::kKeystroke, 0x0082}},
                    KeyCase{"PoundSign", "\xC2\xA3", U'\u00A3', kNone, {Kind::kKeystroke, 0x009C}},
                    KeyCase{"NotInCodePage437", "\xE2\x82\xAC", U'\u20AC', kNone, {}},
                    KeyCase{"CtrlLetter", "a", U'a', kCtrl, {Kind::kKeystroke, 0x1E01}},
                    KeyCase{"CtrlShiftLetter", "Z", U'Z', kCtrl, {Kind::kKeystroke, 0x2C1A}},
                    KeyCase{"CtrlC", "c", U'c', kCtrl, {Kind::kCtrlBreak, 0}},
                    KeyCase{"CtrlPause", "Pause", 0, kCtrl, {Kind::kCtrlBreak, 0}},
                    KeyCase{"CtrlBreakAsCancel", "Cancel", 0, kCtrl, {Kind::kCtrlBreak, 0}},
                    KeyCase{"CtrlDigitStaysTheBrowsers", "1", U'1', kCtrl, {}},
                    KeyCase{"F11", "F11", 0, kNone, {Kind::kToggleFullscreen, 0}},
                    KeyCase{"AltEnter", "Enter", 0, kAlt, {Kind::kToggleFullscreen, 0}},
                    KeyCase{"AltLetterStaysTheBrowsers", "f", U'f', kAlt, {}},
                    KeyCase{"MetaLetterStaysTheBrowsers", "r", U'r', kMeta, {}},
                    KeyCase{"ShiftAlone", "Shift", 0, kNone, {}},
                    KeyCase{"DeadKey", "Dead", 0, kNone, {}}),
    [](const testing::TestParamInfo<KeyCase>& param_info) {
      // The name ends up in the test's own name, so it must be unique and free of spaces and
      // punctuation.
      return std::string(param_info.param.name);
    });

}  // namespace
