// Bytes typed at the terminal into the PC's keystroke words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/input.h"

namespace {

using host::InputEvent;
using host::InputParser;
using Kind = InputEvent::Kind;

// The high byte of a keystroke word is the BIOS scan code, the low byte the character: 0x1E61 is
// scan code 1Eh with 'a' (61h). Cursor and function keys have 0 in the low byte.
InputEvent Key(std::uint16_t code) {
  return {Kind::kKeystroke, code};
}
// These two are told apart by their kind alone; their code is 0.
const InputEvent kBreak = {Kind::kCtrlBreak, 0};
const InputEvent kSuspend = {Kind::kSuspend, 0};

// Turns events into text such as " 0:1E61", so that a failed comparison prints both lists
// readably. The shift flags are not included, so tests comparing through this function do not
// check them.
std::string Describe(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) {
    char text[16];
    std::snprintf(text, sizeof text, " %d:%04X", static_cast<int>(e.kind), e.code);
    out += text;
  }
  return out;
}

// The bytes are a std::string and not a C string, so that a case can hold a NUL.
struct ParseCase {
  const char* name;
  std::string bytes;
  std::vector<InputEvent> expected;
};

// Each case is a complete input, so every key must come out of the single Feed without any help
// from Expire. A lone ESC is absent for that reason: it has to wait, and has tests of its own
// below.
TEST(TerminalInput, OneReadGivesTheKeystrokeWordsOfItsKeys) {
  // A hex escape takes in every hex digit that follows it, so "\x03b" would be one character.
  // Cases with such a letter next are therefore written as two adjacent literals.
  const ParseCase cases[] = {
      {"lower-case letter", "a", {Key(0x1E61)}},
      {"capital letter", "A", {Key(0x1E41)}},
      {"digit", "7", {Key(0x0837)}},
      {"shifted punctuation", "?", {Key(0x353F)}},
      {"space", " ", {Key(0x3920)}},
      {"Enter (CR in raw mode)", "\r", {Key(0x1C0D)}},
      {"Backspace as DEL", "\x7f", {Key(0x0E08)}},
      {"Backspace as BS", "\x08", {Key(0x0E08)}},
      {"Tab", "\t", {Key(0x0F09)}},
      {"Ctrl-A", "\x01", {Key(0x1E01)}},
      {"Ctrl-C is Ctrl-Break", "\x03", {kBreak}},
      {"Ctrl-Z suspends", "\x1a", {kSuspend}},
      {"Ctrl-backslash", "\x1c", {Key(0x2B1C)}},
      {"NUL has no key", std::string(1, '\0'), {}},
      {"ESC then a letter: Escape, then the letter", "\x1bx", {Key(0x011B), Key(0x2D78)}},
      {"two ESCs", "\x1b\x1b[A", {Key(0x011B), Key(0x4800)}},
      {"CSI up", "\x1b[A", {Key(0x4800)}},
      {"CSI down", "\x1b[B", {Key(0x5000)}},
      {"CSI right", "\x1b[C", {Key(0x4D00)}},
      {"CSI left", "\x1b[D", {Key(0x4B00)}},
      {"SS3 up (application cursor keys)", "\x1bOA", {Key(0x4800)}},
      {"SS3 left", "\x1bOD", {Key(0x4B00)}},
      {"CSI with a modifier", "\x1b[1;5C", {Key(0x4D00)}},
      {"CSI Home", "\x1b[H", {Key(0x4700)}},
      {"CSI End", "\x1b[F", {Key(0x4F00)}},
      {"SS3 Home", "\x1bOH", {Key(0x4700)}},
      {"SS3 End", "\x1bOF", {Key(0x4F00)}},
      {"VT Home", "\x1b[1~", {Key(0x4700)}},
      {"rxvt Home", "\x1b[7~", {Key(0x4700)}},
      {"VT End", "\x1b[4~", {Key(0x4F00)}},
      {"rxvt End", "\x1b[8~", {Key(0x4F00)}},
      {"Insert", "\x1b[2~", {Key(0x5200)}},
      {"Delete", "\x1b[3~", {Key(0x5300)}},
      {"Page Up", "\x1b[5~", {Key(0x4900)}},
      {"Page Down", "\x1b[6~", {Key(0x5100)}},
      {"SS3 F1", "\x1bOP", {Key(0x3B00)}},
      {"SS3 F4", "\x1bOS", {Key(0x3E00)}},
      {"CSI F1 with a modifier", "\x1b[1;2P", {Key(0x3B00)}},
      {"VT F1", "\x1b[11~", {Key(0x3B00)}},
      {"F5", "\x1b[15~", {Key(0x3F00)}},
      {"F6", "\x1b[17~", {Key(0x4000)}},
      {"F10", "\x1b[21~", {Key(0x4400)}},
      {"F11", "\x1b[23~", {Key(0x8500)}},
      {"F12", "\x1b[24~", {Key(0x8600)}},
      {"Linux console F1", "\x1b[[A", {Key(0x3B00)}},
      {"Linux console F5", "\x1b[[E", {Key(0x3F00)}},
      {"Shift-Tab", "\x1b[Z", {Key(0x0F00)}},
      {"keypad Enter", "\x1bOM", {Key(0x1C0D)}},
      {"unknown sequence is swallowed", "\x1b[99~x", {Key(0x2D78)}},
      {"focus report is swallowed", "\x1b[I", {}},
      {"several keys in one read",
       "ab\x1b[Ac",
       {Key(0x1E61), Key(0x3062), Key(0x4800), Key(0x2E63)}},
      {"keys around Ctrl-C keep their order",
       "a\x03"
       "b",
       {Key(0x1E61), kBreak, Key(0x3062)}},
      {"non-ASCII character as its code page 437 code", "\xc3\xa9", {Key(0x0082)}},
      {"box drawing character", "\xe2\x95\x90", {Key(0x00CD)}},
      {"character not in code page 437", "\xe2\x82\xac", {}},
      {"stray continuation byte is dropped",
       "\x80"
       "a",
       {Key(0x1E61)}},
  };
  for (const ParseCase& c : cases) {
    // A new parser for each case, so that bytes left waiting by one cannot reach the next.
    InputParser parser;
    std::vector<InputEvent> events;
    parser.Feed(c.bytes, 0, events);
    EXPECT_EQ(Describe(events), Describe(c.expected)) << c.name;
    // Deadline is 0 when nothing waits. A sequence still open here, fed at time 0, would give
    // kEscapeTimeout instead.
    EXPECT_EQ(parser.Deadline(), 0) << c.name << ": nothing may wait";
  }
}

// The player seeks further with Shift and an arrow, whose keystroke is the
// arrow's own: the Shift comes as the BIOS's shift state with the key.
TEST(TerminalInput, ShiftWithACursorKeyComesAsTheBiosShiftState) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t code;
    std::uint8_t shift_flags;
  };
  // The second parameter is 1 plus a mask of Shift 1, Alt 2 and Ctrl 4. So 6 is 1 + 4 + 1, Ctrl
  // with Shift, while 5 is Ctrl alone and 3 is Alt alone. The flag expected for Shift, 0x02, is
  // the left Shift bit of the BIOS's shift state.
  const Case cases[] = {
      {"left", "\x1b[D", 0x4B00, 0},
      {"shift-left", "\x1b[1;2D", 0x4B00, 0x02},
      {"shift-right", "\x1b[1;2C", 0x4D00, 0x02},
      {"ctrl-shift-right", "\x1b[1;6C", 0x4D00, 0x02},
      {"ctrl-right: no Shift", "\x1b[1;5C", 0x4D00, 0},
      {"alt-left: no Shift", "\x1b[1;3D", 0x4B00, 0},
      {"shift-delete", "\x1b[3;2~", 0x5300, 0x02},
      {"shift-F1: no cursor key", "\x1b[1;2P", 0x3B00, 0},
      {"a private parameter is no modifier", "\x1b[?2D", 0x4B00, 0},
  };
  for (const Case& c : cases) {
    InputParser parser;
    std::vector<InputEvent> events;
    parser.Feed(c.bytes, 0, events);
    // An assertion that ends the test, since events[0] is read next and must exist.
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].code, c.code) << c.name;
    EXPECT_EQ(events[0].shift_flags, c.shift_flags) << c.name;
  }
}

struct SplitCase {
  const char* name;
  std::string first;
  std::string second;
  std::vector<InputEvent> expected;
};

// The parser has to keep its state between calls of Feed, for escape sequences and for UTF-8
// characters alike. In "ESC, then a letter" the x cannot continue a sequence, so it settles the
// waiting ESC as the Escape key and then counts as a key itself.
TEST(TerminalInput, SequenceSplitAcrossReadsIsJoined) {
  const SplitCase cases[] = {
      {"ESC, then [A", "\x1b", "[A", {Key(0x4800)}},
      {"ESC [, then A", "\x1b[", "A", {Key(0x4800)}},
      {"ESC [1, then 5~", "\x1b[1", "5~", {Key(0x3F00)}},
      {"ESC O, then P", "\x1bO", "P", {Key(0x3B00)}},
      {"ESC, then a letter", "\x1b", "x", {Key(0x011B), Key(0x2D78)}},
      {"UTF-8 cut in two", "\xc3", "\xa9", {Key(0x0082)}},
  };
  for (const SplitCase& c : cases) {
    InputParser parser;
    std::vector<InputEvent> events;
    parser.Feed(c.first, 0, events);
    EXPECT_TRUE(events.empty()) << c.name << ": the first part alone is no key yet";
    // 5 ms later, with no Expire in between.
    parser.Feed(c.second, 5 * pc::kNanosPerMs, events);
    EXPECT_EQ(Describe(events), Describe(c.expected)) << c.name;
  }
}

// The clock starts at 100 ms and not at 0, which shows that Deadline is a point in time and not a
// length of time.
TEST(TerminalInput, LoneEscIsEscapeOnceItsTimeIsUp) {
  InputParser parser;
  std::vector<InputEvent> events;
  parser.Feed("\x1b", 100 * pc::kNanosPerMs, events);
  EXPECT_EQ(parser.Deadline(), 100 * pc::kNanosPerMs + InputParser::kEscapeTimeout);
  // One nanosecond early must give nothing, while the deadline itself already counts as expired.
  parser.Expire(parser.Deadline() - 1, events);
  EXPECT_TRUE(events.empty()) << "not before its time";
  parser.Expire(parser.Deadline(), events);
  EXPECT_EQ(Describe(events), Describe({Key(0x011B)}));
  EXPECT_EQ(parser.Deadline(), 0);
}

TEST(TerminalInput, UnfinishedSequenceEndsAsTheKeysTyped) {
  // Escape, then '[' and '1' as the keys they are.
  InputParser parser;
  std::vector<InputEvent> events;
  parser.Feed("\x1b[1", 0, events);
  // The bytes came at time 0, so the timeout is also the deadline.
  parser.Expire(InputParser::kEscapeTimeout, events);
  // No typed byte is lost: '[' comes as 0x1A5B and '1' as 0x0231.
  EXPECT_EQ(Describe(events), Describe({Key(0x011B), Key(0x1A5B), Key(0x0231)}));
}

// A later byte does not renew the wait. With ESC at 0 and '[' at 20 ms the deadline is still
// kEscapeTimeout, not 20 ms after it, so bytes trickling in cannot put off the decision.
TEST(TerminalInput, WaitingSequenceKeepsTheTimeOfItsFirstByte) {
  InputParser parser;
  std::vector<InputEvent> events;
  parser.Feed("\x1b", 0, events);
  parser.Feed("[", 20 * pc::kNanosPerMs, events);
  EXPECT_EQ(parser.Deadline(), InputParser::kEscapeTimeout);
}

// After too many parameters the parser stops waiting but remembers that it is inside a sequence.
// The second thousand digits and the closing '~' are therefore swallowed as well, and only the y
// after them is a key.
TEST(TerminalInput, EndlessParametersAreSwallowedNotHoarded) {
  InputParser parser;
  std::vector<InputEvent> events;
  parser.Feed("\x1b[" + std::string(1000, '1'), 0, events);
  // No deadline in the middle of the sequence: there is nothing left for Expire to hand back as
  // typed digits.
  EXPECT_EQ(parser.Deadline(), 0);
  parser.Feed(std::string(1000, '2') + "~y", 0, events);
  EXPECT_EQ(Describe(events), Describe({Key(0x1579)})) << "only the key after the sequence";
}

}  // namespace
