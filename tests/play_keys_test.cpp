// The player's keys: the state before a key, the key, the state after it.
#include <gtest/gtest.h>

#include "pc/keys.h"
#include "play/keys.h"

namespace {

using play::PlayerState;
// The tests below give positions and lengths in nanoseconds as whole multiples of this second.
constexpr pc::Nanos kS = pc::kNanosPerSecond;

// The result is dereferenced unchecked, so c must be a character that has a keystroke.
std::uint16_t Char(char c) {
  return *pc::KeystrokeForChar(c);
}
std::uint16_t Named(pc::Key key) {
  return pc::KeystrokeForKey(key);
}

TEST(PlayerKeys, EachKeyTakesThePlayerFromOneStateToTheNext) {
  // Second file of three, 20 s into 60 s, playing.
  const PlayerState mid{1, 3, false, 20 * kS, 60 * kS, false};
  // Takes the state by value and returns the changed copy, so mid stays the same for every row and
  // a row spells out just the fields that differ from it.
  const auto with = [](PlayerState s, auto change) {
    change(s);
    return s;
  };
  // The shift state stands apart from the key because the same code can mean two steps: the right
  // arrow takes 20 s to 25 s with shift 0, but to 30 s with shift 0x01.
  struct Case {
    const char* name;
    PlayerState before;
    std::uint16_t key;
    std::uint8_t shift;
    PlayerState after;
  };
  // Seeks are clamped to the file: 3 s less 5 s gives 0, and 58 s plus 5 s gives 60 s, not 63 s.
  // Ctrl with an arrow comes as a key code of its own, so those rows leave the shift state 0. In
  // 0x4B34 the low byte is the character '4', which is why it must not seek although the high byte
  // is the left arrow's scan code.
  const Case cases[] = {
      {"space pauses", mid, Char(' '), 0, with(mid, [](PlayerState& s) { s.paused = true; })},
      {"space plays on", with(mid, [](PlayerState& s) { s.paused = true; }), Char(' '), 0, mid},
      {"left goes back 5 s", mid, Named(pc::Key::kLeft), 0,
       with(mid, [](PlayerState& s) { s.position = 15 * kS; })},
      {"right goes on 5 s", mid, Named(pc::Key::kRight), 0,
       with(mid, [](PlayerState& s) { s.position = 25 * kS; })},
      {"shift-left goes back 10 s", mid, Named(pc::Key::kLeft), 0x02,
       with(mid, [](PlayerState& s) { s.position = 10 * kS; })},
      {"right shift-right goes on 10 s", mid, Named(pc::Key::kRight), 0x01,
       with(mid, [](PlayerState& s) { s.position = 30 * kS; })},
      {"ctrl-left goes back 10 s", mid, 0x7300, 0,
       with(mid, [](PlayerState& s) { s.position = 10 * kS; })},
      {"ctrl-right goes on 10 s", mid, 0x7400, 0,
       with(mid, [](PlayerState& s) { s.position = 30 * kS; })},
      {"Ctrl alone is no shift", mid, Named(pc::Key::kRight), 0x04,
       with(mid, [](PlayerState& s) { s.position = 25 * kS; })},
      {"left stops at the start", with(mid, [](PlayerState& s) { s.position = 3 * kS; }),
       Named(pc::Key::kLeft), 0, with(mid, [](PlayerState& s) { s.position = 0; })},
      {"right stops at the end", with(mid, [](PlayerState& s) { s.position = 58 * kS; }),
       Named(pc::Key::kRight), 0, with(mid, [](PlayerState& s) { s.position = 60 * kS; })},
      {"a seek keeps a pause", with(mid, [](PlayerState& s) { s.paused = true; }),
       Named(pc::Key::kRight), 0,
       with(mid,
            [](PlayerState& s) {
              // Set again because this state is built from mid, which is playing.
              s.paused = true;
              s.position = 25 * kS;
            })},
      {"n plays the next file from its start", mid, Char('n'), 0,
       with(mid,
            [](PlayerState& s) {
              // Files count from 0, so 2 is the last of the three.
              s.file = 2;
              s.position = 0;
            })},
      {"N as n", mid, Char('N'), 0x02,
       with(mid,
            [](PlayerState& s) {
              s.file = 2;
              s.position = 0;
            })},
      {"n on the last file ends the playlist", with(mid, [](PlayerState& s) { s.file = 2; }),
       Char('n'), 0,
       with(mid,
            [](PlayerState& s) {
              // The index stays in range instead of becoming 3, and the position is kept at 20 s.
              s.file = 2;
              s.quit = true;
            })},
      {"p plays the previous file, unpaused", with(mid, [](PlayerState& s) { s.paused = true; }),
       Char('p'), 0,
       with(mid,
            [](PlayerState& s) {
              // Built from the playing mid although the row starts paused, so p has to clear the
              // pause too.
              s.file = 0;
              s.position = 0;
            })},
      {"p on the first file starts it again", with(mid, [](PlayerState& s) { s.file = 0; }),
       Char('p'), 0,
       with(mid,
            [](PlayerState& s) {
              // There is no file before 0, so the index stays and just the position goes back.
              s.file = 0;
              s.position = 0;
            })},
      {"q quits", mid, Char('q'), 0, with(mid, [](PlayerState& s) { s.quit = true; })},
      {"Q quits", mid, Char('Q'), 0x01, with(mid, [](PlayerState& s) { s.quit = true; })},
      {"Esc quits", mid, Named(pc::Key::kEscape), 0,
       with(mid, [](PlayerState& s) { s.quit = true; })},
      {"enter does nothing", mid, Named(pc::Key::kEnter), 0, mid},
      {"a digit does nothing", mid, Char('4'), 0, mid},
      {"the keypad's 4 with Num Lock is no arrow", mid, 0x4B34, 0, mid},
      {"up does nothing", mid, Named(pc::Key::kUp), 0, mid},
      {"nothing after quitting", with(mid, [](PlayerState& s) { s.quit = true; }), Char(' '), 0,
       with(mid, [](PlayerState& s) { s.quit = true; })},
  };
  // Whole states are compared, so a key that also disturbs a field its row does not mention fails.
  for (const Case& c : cases) {
    EXPECT_EQ(play::PressKey(c.before, c.key, c.shift), c.after) << c.name;
  }
}

}  // namespace
