#include "host/terminal/input.h"

#include <algorithm>
#include <array>
#include <optional>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/utf8.h"

namespace host {

using pc::Key;
using pc::KeystrokeForChar;
using pc::KeystrokeForKey;

namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kLongestSequence = 32;  // longer ones are swallowed, not kept

struct Scan {
  enum class Result {
    kKey,         // a whole sequence of `length` bytes; `code` when it is a key we know
    kUnfinished,  // a sequence whose end has not come yet
    kNotASequence,
    kTooLong,  // a CSI past kLongestSequence: the rest of it is skipped
  };
  Result result = Result::kNotASequence;
  std::size_t length = 0;
  std::optional<std::uint16_t> code;
  std::uint8_t shift_flags = 0;
};

constexpr Scan kUnfinished = {Scan::Result::kUnfinished, 0, std::nullopt};
constexpr Scan kNotASequence = {Scan::Result::kNotASequence, 0, std::nullopt};

std::uint16_t Word(Key key) {
  return KeystrokeForKey(key);
}

// Final bytes of CSI or SS3 whose numbers do not matter: the cursor keys,
// Home/End and F1-F4, as xterm sends them in either form.
struct FinalByteKey {
  char final_byte;
  Key key;
};
constexpr FinalByteKey kFinalByteKeys[] = {
    {'A', Key::kUp},  {'B', Key::kDown}, {'C', Key::kRight}, {'D', Key::kLeft}, {'H', Key::kHome},
    {'F', Key::kEnd}, {'P', Key::kF1},   {'Q', Key::kF2},    {'R', Key::kF3},   {'S', Key::kF4},
};

std::optional<std::uint16_t> LetterKey(char final_byte) {
  for (const FinalByteKey& k : kFinalByteKeys) {
    if (k.final_byte == final_byte) return Word(k.key);
  }
  return std::nullopt;
}

// CSI n ~: the VT220 editing and function keys (1/4 and 7/8 are the Home
// and End of the VT and rxvt families).
struct TildeNumberKey {
  int number;
  Key key;
};
constexpr TildeNumberKey kTildeKeys[] = {
    {1, Key::kHome}, {7, Key::kHome},   {2, Key::kInsert},   {3, Key::kDelete}, {4, Key::kEnd},
    {8, Key::kEnd},  {5, Key::kPageUp}, {6, Key::kPageDown}, {11, Key::kF1},    {12, Key::kF2},
    {13, Key::kF3},  {14, Key::kF4},    {15, Key::kF5},      {17, Key::kF6},    {18, Key::kF7},
    {19, Key::kF8},  {20, Key::kF9},    {21, Key::kF10},     {23, Key::kF11},   {24, Key::kF12},
};

std::optional<std::uint16_t> TildeKey(int number) {
  for (const TildeNumberKey& k : kTildeKeys) {
    if (k.number == number) return Word(k.key);
  }
  return std::nullopt;
}

// Shift-Tab: scan code 0Fh, no character.
constexpr std::uint16_t kBackTab = 0x0F00;

// Keys whose keystroke word is the same with Shift (the cursor and editing
// keys): a program tells Shift from the BIOS's shift state alone.
bool SameWhenShifted(std::uint16_t code) {
  for (const Key key : {Key::kUp, Key::kDown, Key::kLeft, Key::kRight, Key::kHome, Key::kEnd,
                        Key::kPageUp, Key::kPageDown, Key::kInsert, Key::kDelete}) {
    if (code == Word(key)) return true;
  }
  return false;
}
constexpr std::uint8_t kLeftShift = 0x02;

// `s` starts with ESC [.
Scan ScanCsi(std::string_view s) {
  if (s.size() < 3) return kUnfinished;
  if (s[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
    if (s.size() < 4) return kUnfinished;
    if (s[3] >= 'A' && s[3] <= 'E') {
      return {Scan::Result::kKey, 4,
              Word(static_cast<Key>(static_cast<int>(Key::kF1) + (s[3] - 'A')))};
    }
    return kNotASequence;
  }
  // The first parameter names the key; the second, xterm's modifier, is 1
  // plus bit 0 for Shift (bit 1 Alt, bit 2 Ctrl, which are not told apart).
  int first_number = -1;
  int modifier = -1;
  int parameter = 0;
  bool in_first = true;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (in_first) first_number = (first_number < 0 ? 0 : first_number * 10) + (c - '0');
      if (first_number > 9999) first_number = 9999;
      if (parameter == 1) modifier = std::min((modifier < 0 ? 0 : modifier * 10) + (c - '0'), 99);
    } else if (c == ';') {
      in_first = false;
      ++parameter;
    } else if (c >= 0x30 && c <= 0x3F) {  // : < = > ?
      in_first = false;
      parameter = 2;
    } else if (c >= 0x20 && c <= 0x2F) {  // intermediate bytes
      in_first = false;
    } else if (c >= 0x40 && c <= 0x7E) {  // the final byte
      Scan scan{Scan::Result::kKey, i + 1, std::nullopt};
      if (c == '~') {
        scan.code = TildeKey(first_number);
      } else if (c == 'Z') {
        scan.code = kBackTab;
      } else {
        scan.code = LetterKey(c);
      }
      if (scan.code && SameWhenShifted(*scan.code) && modifier > 1 && ((modifier - 1) & 1) != 0) {
        scan.shift_flags = kLeftShift;
      }
      return scan;
    } else {
      return kNotASequence;
    }
    if (i + 1 >= kLongestSequence) return {Scan::Result::kTooLong, i + 1, std::nullopt};
  }
  return kUnfinished;
}

// `s` starts with ESC O.
Scan ScanSs3(std::string_view s) {
  if (s.size() < 3) return kUnfinished;
  const char c = s[2];
  if (c == 'M') return {Scan::Result::kKey, 3, Word(Key::kEnter)};  // keypad Enter
  if (c >= 0x40 && c <= 0x7E) return {Scan::Result::kKey, 3, LetterKey(c)};
  return kNotASequence;
}

Scan ScanEscape(std::string_view s) {
  if (s.size() < 2) return kUnfinished;
  if (s[1] == '[') return ScanCsi(s);
  if (s[1] == 'O') return ScanSs3(s);
  return kNotASequence;
}

// A character outside ASCII comes in as the code page 437 character with
// no scan code, as the BIOS stores a character typed by its number (Alt
// and the keypad).
Scan ScanUtf8(std::string_view s) {
  const pc::Utf8Sequence seq = pc::DecodeUtf8(s);
  switch (seq.status) {
    case pc::Utf8Sequence::Status::kIncomplete:
      return kUnfinished;
    case pc::Utf8Sequence::Status::kInvalid:
      return {Scan::Result::kKey, seq.length, std::nullopt};  // dropped
    case pc::Utf8Sequence::Status::kComplete:
      break;
  }
  const std::optional<std::uint8_t> code = pc::Cp437FromCodePoint(seq.code_point);
  if (!code || *code < 0x80) return {Scan::Result::kKey, seq.length, std::nullopt};
  return {Scan::Result::kKey, seq.length, static_cast<std::uint16_t>(*code)};
}

// Ctrl with \ ] ^ _ (bytes 1Ch-1Fh), as the BIOS stores them.
constexpr std::array<std::uint16_t, 4> kCtrlPunctuation = {0x2B1C, 0x1B1D, 0x071E, 0x0C1F};

std::optional<InputEvent> EventForByte(std::uint8_t byte) {
  using Kind = InputEvent::Kind;
  switch (byte) {
    case 0x03:
      return InputEvent{Kind::kCtrlBreak, 0};
    case 0x1A:
      return InputEvent{Kind::kSuspend, 0};
    case 0x0D:
      return InputEvent{Kind::kKeystroke, Word(Key::kEnter)};
    case 0x08:
    case 0x7F:
      return InputEvent{Kind::kKeystroke, Word(Key::kBackspace)};
    case 0x09:
      return InputEvent{Kind::kKeystroke, Word(Key::kTab)};
    case 0x1B:
      return InputEvent{Kind::kKeystroke, Word(Key::kEscape)};
    default:
      break;
  }
  if (byte >= 0x1C && byte <= 0x1F)
    return InputEvent{Kind::kKeystroke, kCtrlPunctuation[byte - 0x1C]};
  if (const auto code = KeystrokeForChar(static_cast<char>(byte))) {
    return InputEvent{Kind::kKeystroke, *code};
  }
  return std::nullopt;  // 00h (Ctrl-Space) has no keystroke of its own here
}

}  // namespace

void InputParser::Feed(std::string_view bytes, pc::Nanos now, std::vector<InputEvent>& events) {
  if (pending_.empty()) {
    Parse(bytes, true, events);
    if (!pending_.empty()) pending_since_ = now;
    return;
  }
  // The rest of a sequence: its time still counts from its first byte.
  std::string joined = std::move(pending_);
  pending_.clear();
  joined += bytes;
  const pc::Nanos since = pending_since_;
  Parse(joined, true, events);
  if (!pending_.empty()) pending_since_ = since;
}

void InputParser::Expire(pc::Nanos now, std::vector<InputEvent>& events) {
  if (pending_.empty() || now < Deadline()) return;
  const std::string waiting = std::move(pending_);
  pending_.clear();
  Parse(waiting, false, events);
}

void InputParser::Parse(std::string_view bytes, bool more_may_follow,
                        std::vector<InputEvent>& events) {
  std::size_t i = 0;
  while (skipping_ && i < bytes.size()) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte < 0x20 || byte > 0x7E) {
      skipping_ = false;  // not part of a sequence: read it as a key
    } else {
      ++i;
      if (byte >= 0x40) skipping_ = false;  // the final byte
    }
  }
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    const auto byte = static_cast<std::uint8_t>(rest[0]);
    if (byte == kEsc || byte >= 0x80) {
      const Scan scan = byte == kEsc ? ScanEscape(rest) : ScanUtf8(rest);
      if (scan.result == Scan::Result::kUnfinished && more_may_follow) {
        pending_.assign(rest);
        return;
      }
      if (scan.result == Scan::Result::kTooLong) {
        skipping_ = true;
        Parse(rest.substr(scan.length), more_may_follow, events);
        return;
      }
      if (scan.result == Scan::Result::kKey) {
        if (scan.code) {
          events.push_back({InputEvent::Kind::kKeystroke, *scan.code, scan.shift_flags});
        }
        i += scan.length;
        continue;
      }
      if (byte >= 0x80) {  // an unfinished character that will not be finished
        ++i;
        continue;
      }
      // A lone ESC, or one that no sequence follows: the Escape key.
    }
    if (const auto event = EventForByte(byte)) events.push_back(*event);
    ++i;
  }
}

}  // namespace host
