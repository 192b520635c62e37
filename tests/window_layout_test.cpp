// The picture's place in the window, and the window's keys.
#include <gtest/gtest.h>

#include <string>

#include "host/window/key_map.h"
#include "host/window/layout.h"

namespace {

using host::PictureLayout;
using host::WindowKey;

// Runs the picture layout and the two key translations as plain functions, with no window open.
// Each table row holds a name, the inputs and the exact result, and a parameterised test calls the
// function once per row; a sweep over many sizes then checks the layout's general rules. Key
// presses are split between KeyDown, which takes control keys and chords, and TextKeystroke, which
// takes typed characters. A printable key must give nothing in the first, because the second
// supplies its keystroke.
struct LayoutCase {
  // Becomes part of the test's name, so GoogleTest needs it unique within the table and made of
  // letters, digits and underscores.
  const char* name;
  int output_width;
  int output_height;
  PictureLayout layout;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, CentresTheLargest4By3PictureWithWholePixelWidening) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(host::LayoutPicture(c.output_width, c.output_height), c.layout);
}

// FullHd worked through: 1080 lines at 4:3 are 1440 wide, which leaves (1920 - 1440) / 2 = 240 at
// the left; 1440 / 720 gives a factor of 2 across, and 1080 / 400 = 2.7 is cut to 2 down. Factors
// stay at 1 when the picture is smaller than the frame, and an empty output still gets a picture
// of one pixel.
INSTANTIATE_TEST_SUITE_P(
    Windows, LayoutTest,
    testing::Values(
        // 720 columns of pixels across: each frame pixel one window pixel wide.
        LayoutCase{"Base", 720, 540, {0, 0, 720, 540, 1, 1}},
        LayoutCase{"Double", 1440, 1080, {0, 0, 1440, 1080, 2, 2}},
        // A wide screen: bars left and right.
        LayoutCase{"FullHd", 1920, 1080, {240, 0, 1440, 1080, 2, 2}},
        LayoutCase{"UltraHd", 3840, 2160, {480, 0, 2880, 2160, 4, 5}},
        // A tall window: bars above and below.
        LayoutCase{"Tall", 800, 1000, {0, 200, 800, 600, 1, 1}},
        // The frame's own size: 720 x 400 is wider than 4:3, so the picture
        // is 533 x 400 with bars at the sides, scaled down.
        LayoutCase{"FrameSized", 720, 400, {93, 0, 533, 400, 1, 1}},
        LayoutCase{"Small", 320, 240, {0, 0, 320, 240, 1, 1}},
        LayoutCase{"Odd", 1001, 751, {0, 0, 1001, 751, 1, 1}},
        LayoutCase{"Degenerate", 0, 0, {0, 0, 1, 1, 1, 1}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Layout, PictureIsWithinAPixelOf4By3AndInsideTheOutput) {
  for (int width = 100; width <= 2000; width += 37) {
    for (int height = 100; height <= 2000; height += 41) {
      const PictureLayout l = host::LayoutPicture(width, height);
      ASSERT_LE(l.x + l.width, width);
      ASSERT_LE(l.y + l.height, height);
      // Filling one axis completely is what makes this the largest picture that fits.
      ASSERT_TRUE(l.width == width || l.height == height) << width << "x" << height;
      // One pixel too many or too few in height shifts the difference by 4, in width by 3, so 4 is
      // the allowance for rounding.
      ASSERT_LE(std::abs(l.width * 3 - l.height * 4), 4) << width << "x" << height;
      // The widened frame may not outgrow the picture; the max lets a picture narrower than 720
      // keep the factor 1.
      ASSERT_LE(720 * l.prescale_x, std::max(720, l.width));
      ASSERT_LE(400 * l.prescale_y, std::max(400, l.height));
    }
  }
}

// ---- Keys ------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  SDL_Keycode key;
  // SDL has separate bits for the left and right keys, so the table mixes both sides to show that
  // either one counts.
  std::uint16_t modifiers;
  WindowKey expected;
};

// A keystroke in the PC BIOS form: scan code in the high byte, character in the low byte. Enter is
// 0x1C0D, scan code 0x1C with carriage return 0x0D; keys without a character, such as Up, have a
// low byte of 0.
constexpr WindowKey Stroke(std::uint16_t code) {
  return {WindowKey::Kind::kKeystroke, code};
}
constexpr WindowKey Action(WindowKey::Kind kind) {
  return {kind, 0};
}

class KeyDownTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDownTest, BecomesTheKeystrokeOrWindowAction) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(host::KeyDown(c.key, c.modifiers), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDownTest,
    testing::Values(
        KeyCase{"Enter", SDLK_RETURN, KMOD_NONE, Stroke(0x1C0D)},
        KeyCase{"KeypadEnter", SDLK_KP_ENTER, KMOD_NONE, Stroke(0x1C0D)},
        KeyCase{"Escape", SDLK_ESCAPE, KMOD_NONE, Stroke(0x011B)},
        KeyCase{"Backspace", SDLK_BACKSPACE, KMOD_NONE, Stroke(0x0E08)},
        KeyCase{"Up", SDLK_UP, KMOD_NONE, Stroke(0x4800)},
        KeyCase{"F1", SDLK_F1, KMOD_NONE, Stroke(0x3B00)},
        KeyCase{"F10", SDLK_F10, KMOD_NONE, Stroke(0x4400)},
        KeyCase{"F12", SDLK_F12, KMOD_NONE, Stroke(0x8600)},
        KeyCase{"F5", SDLK_F5, KMOD_NONE, Stroke(0x3F00)},
        KeyCase{"CtrlA", SDLK_a, KMOD_LCTRL, Stroke(0x1E01)},
        KeyCase{"CtrlZ", SDLK_z, KMOD_RCTRL, Stroke(0x2C1A)},
        KeyCase{"CtrlC", SDLK_c, KMOD_LCTRL, Action(WindowKey::Kind::kCtrlBreak)},
        KeyCase{"CtrlPause", SDLK_PAUSE, KMOD_RCTRL, Action(WindowKey::Kind::kCtrlBreak)},
        KeyCase{"PauseAlone", SDLK_PAUSE, KMOD_NONE, WindowKey{}},
        KeyCase{"AltEnter", SDLK_RETURN, KMOD_LALT, Action(WindowKey::Kind::kToggleFullscreen)},
        KeyCase{"AltKeypadEnter", SDLK_KP_ENTER, KMOD_RALT,
                Action(WindowKey::Kind::kToggleFullscreen)},
        KeyCase{"F11", SDLK_F11, KMOD_NONE, Action(WindowKey::Kind::kToggleFullscreen)},
        KeyCase{"CtrlF5", SDLK_F5, KMOD_LCTRL, Action(WindowKey::Kind::kScreenshot)},
        // The video chords are the program's (RecordingChords), and never the PC's.
        KeyCase{"CtrlAltF5IsNoKey", SDLK_F5, KMOD_LCTRL | KMOD_RALT, WindowKey{}},
        KeyCase{"CtrlShiftF5IsNoKey", SDLK_F5, KMOD_LCTRL | KMOD_LSHIFT, WindowKey{}},
        // Printable keys arrive as text, and Shift alone puts nothing in the queue.
        KeyCase{"LetterComesAsText", SDLK_a, KMOD_NONE, WindowKey{}},
        KeyCase{"ShiftedLetterComesAsText", SDLK_a, KMOD_LSHIFT, WindowKey{}},
        KeyCase{"SpaceComesAsText", SDLK_SPACE, KMOD_NONE, WindowKey{}},
        KeyCase{"ShiftAlone", SDLK_LSHIFT, KMOD_LSHIFT, WindowKey{}},
        KeyCase{"CapsLock", SDLK_CAPSLOCK, KMOD_NONE, WindowKey{}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct TextCase {
  const char* name;
  const char* utf8;
  // Empty when the text is not exactly one character that the PC's character set has.
  std::optional<std::uint16_t> code;
};

class TextKeystrokeTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextKeystrokeTest, BecomesTheKeystrokeOfThatCharacter) {
  EXPECT_EQ(host::TextKeystroke(GetParam().utf8), GetParam().code);
}

// "!" is 0x0221: the scan code of the 1 key, then the character 0x21. The u umlaut comes as two
// UTF-8 bytes and becomes 0x81, its place in code page 437, with scan code 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextKeystrokeTest,
    testing::Values(TextCase{"Lower", "a", 0x1E61}, TextCase{"Upper", "A", 0x1E41},
                    TextCase{"Space", " ", 0x3920}, TextCase{"Exclamation", "!", 0x0221},
                    TextCase{"UUmlaut", "\xC3\xBC", 0x0081}, TextCase{"Pound", "\xC2\xA3", 0x009C},
                    TextCase{"Shade", "\xE2\x96\x93", 0x00B2}, TextCase{"Euro", "\xE2\x82\xAC", {}},
                    TextCase{"TwoCharacters", "ab", {}}, TextCase{"Empty", "", {}},
                    TextCase{"BrokenUtf8", "\xC3", {}}, TextCase{"Emoji", "\xF0\x9F\x98\x80", {}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
