/*
 * Reads score text line by line into a Score and stops at the first fault with a ScoreError. Parse
 * cleans and splits each line, then picks a handler by its first word and the block that is open.
 * An instrument is gathered in record_ and stored when the next header or the end of the text
 * closes it, while pattern rows go straight into score_. Order entries and instrument changes may
 * name things defined further down, so their lines are kept and Finish checks them last. A Parser
 * serves one text, since Parse moves the score out of it.
 */
#include "tools/songc/score.h"

#include "hsc/instrument.h"

#include <charconv>
#include <map>
#include <set>

namespace songc {

namespace {

constexpr std::size_t kMaxInstrument = hsc::kInstrumentCount - 1;  // 7Fh
constexpr unsigned kOctaves = 8;                                   // blocks 0-7

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  // A blank string has to leave here: substr would throw std::out_of_range if it were given npos
  // as its start.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// A comment starts at a '#' that begins a word, so that the sharp in C#4 is not one.
std::string_view StripComment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = s.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) break;
    const auto end = s.find_first_of(" \t\r", at);
    // For the last word end is npos, which makes the count huge; substr cuts it to what is left of
    // the string.
    words.push_back(s.substr(at, end - at));
    if (end == std::string_view::npos) break;
    at = end;
  }
  return words;
}

std::string Hex2(unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// Reads a whole word as a number in `base`; nothing else may follow.
std::optional<unsigned> Number(std::string_view word, int base) {
  unsigned value = 0;
  // from_chars stops at the first character that is no digit in this base, so "4x" leaves end
  // short of the word's end and is refused. Signs, leading blanks and a 0x prefix fail the same
  // way, and a number too big for unsigned sets error.
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return {};
  return value;
}

class Parser {
 public:
  Score Parse(std::string_view text);

 private:
  enum class Block { kNone, kInstrument, kPattern };

  [[noreturn]] void Fail(const std::string& message) const { throw ScoreError(line_, message); }

  unsigned Field(std::string_view key, std::string_view value, unsigned max);
  void StartInstrument(const std::vector<std::string_view>& words);
  void OperatorLine(const std::vector<std::string_view>& words, bool carrier);
  void VoiceLine(const std::vector<std::string_view>& words);
  void EndInstrument();
  void StartPattern(const std::vector<std::string_view>& words);
  void RowLine(std::string_view line);
  Cell ParseCell(std::string_view text, std::size_t channel);
  std::uint8_t ParseNote(std::string_view word);
  std::uint8_t ParseEffect(std::string_view word);
  void OrderLine(const std::vector<std::string_view>& words);
  void Finish();

  Score score_;
  int line_ = 0;
  Block block_ = Block::kNone;

  // The instrument being read.
  std::size_t instrument_ = 0;
  int instrument_line_ = 0;
  InstrumentRecord record_{};
  // Holds views into the text given to Parse, not copies, so that text must stay alive while an
  // instrument is being read.
  std::set<std::string_view> parts_seen_;

  // The pattern being read.
  std::size_t pattern_ = 0;
  // The lowest row number still allowed. It makes rows rise without repeats, yet lets a pattern
  // skip rows.
  int next_row_ = 0;

  std::map<std::size_t, int> pattern_lines_;        // pattern number -> header line
  std::vector<std::pair<std::uint8_t, int>> uses_;  // instrument changes and their lines
  std::vector<int> order_lines_;                    // line of each order entry
};

Score Parser::Parse(std::string_view text) {
  std::size_t at = 0;
  while (at <= text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    ++line_;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The comment is cut off before trimming, so blanks in front of the '#' go too, as does the
    // '\r' of a CRLF line end.
    line = Trim(StripComment(line));
    if (line.empty()) continue;
    const std::vector<std::string_view> words = Words(line);
    const std::string_view keyword = words.front();
    if (keyword == "instrument" || keyword == "pattern" || keyword == "order") {
      // A header closes the open instrument before it is handled itself, so a part missing there
      // is reported ahead of any fault in the new header. An order line closes the block as well:
      // rows after it need a new pattern header.
      if (block_ == Block::kInstrument) EndInstrument();
      block_ = Block::kNone;
    }
    if (keyword == "instrument") {
      StartInstrument(words);
    } else if (keyword == "pattern") {
      StartPattern(words);
    } else if (keyword == "order") {
      OrderLine(words);
    } else if (block_ == Block::kInstrument && (keyword == "carrier" || keyword == "modulator")) {
      OperatorLine(words, keyword == "carrier");
    } else if (block_ == Block::kInstrument && keyword == "voice") {
      VoiceLine(words);
    } else if (block_ == Block::kPattern && Number(Trim(line.substr(0, line.find('|'))), 10)) {
      RowLine(line);
    } else {
      Fail("'" + std::string(keyword) + "' is not a keyword here (expected instrument, pattern, " +
           "order, or the lines of the instrument or pattern being read)");
    }
  }
  // The last instrument may have no header after it to close it.
  if (block_ == Block::kInstrument) EndInstrument();
  Finish();
  // score_ is a member, so without std::move the return would copy it.
  return std::move(score_);
}

// Reads a decimal field and checks its upper bound. An empty value, as in "mult=", fails here as
// well, because Number refuses an empty word.
unsigned Parser::Field(std::string_view key, std::string_view value, unsigned max) {
  const auto number = Number(value, 10);
  if (!number || *number > max) {
    Fail(std::string(key) + "=" + std::string(value) + " is out of range: " + std::string(key) +
         " takes 0 to " + std::to_string(max));
  }
  return *number;
}

void Parser::StartInstrument(const std::vector<std::string_view>& words) {
  const auto number = words.size() >= 2 ? Number(words[1], 16) : std::nullopt;
  if (!number) Fail("an instrument needs a hex number: instrument 00 name");
  // This bound must be tested before the number indexes score_.instruments below.
  if (*number > kMaxInstrument) {
    Fail("instrument " + std::string(words[1]) + " is past 7F (instruments are 00 to 7F)");
  }
  if (score_.instruments[*number]) Fail("instrument " + Hex2(*number) + " is defined twice");
  block_ = Block::kInstrument;
  instrument_ = *number;
  instrument_line_ = line_;
  // Both are reset so that nothing carries over from the instrument before: bytes that no line
  // sets stay zero, and all three parts are required afresh.
  record_ = {};
  parts_seen_.clear();
}

// Collects flags and fields in whatever order they come, then packs them into five bytes of
// record_. The seven numeric fields are required; ksl may be left out and then counts as 0. A
// repeated flag changes nothing, since flags are OR-ed together.
void Parser::OperatorLine(const std::vector<std::string_view>& words, bool carrier) {
  const std::string_view part = words.front();
  if (!parts_seen_.insert(part).second)
    Fail("this instrument has two " + std::string(part) + " lines");
  std::map<std::string_view, unsigned> fields;
  unsigned flags = 0;
  unsigned ksl_field = 0;
  bool ksl_given = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const auto eq = word.find('=');
    if (eq == std::string_view::npos) {
      if (word == "tremolo") {
        flags |= 0x80;
      } else if (word == "vibrato") {
        flags |= 0x40;
      } else if (word == "hold") {
        flags |= 0x20;
      } else if (word == "ksr") {
        flags |= 0x10;
      } else {
        Fail("unknown operator flag '" + std::string(word) + "' (flags: tremolo vibrato hold ksr)");
      }
      continue;
    }
    const std::string_view key = word.substr(0, eq);
    const std::string_view value = word.substr(eq + 1);
    // ksl needs its own marker: its value is matched as text, because of 1.5, and is never put in
    // fields, where a repeat would otherwise be found.
    if (fields.contains(key) || (key == "ksl" && ksl_given)) {
      Fail(std::string(key) + " is given twice");
    }
    if (key == "ksl") {
      ksl_given = true;
      // The chip's key scale level field, by its dB per octave.
      if (value == "0") {
        ksl_field = 0;
      } else if (value == "3") {
        ksl_field = 1;
      } else if (value == "1.5") {
        ksl_field = 2;
      } else if (value == "6") {
        ksl_field = 3;
      } else {
        Fail("ksl=" + std::string(value) + " is not a key scale level (0, 1.5, 3 or 6 dB/octave)");
      }
      continue;
    }
    // These limits also keep each value inside its bits, so the packing below needs no masks: mult
    // stays under the flag bits and atten under the two ksl bits.
    static const std::map<std::string_view, unsigned> kMax = {
        {"mult", 15},    {"atten", 63},   {"attack", 15}, {"decay", 15},
        {"sustain", 15}, {"release", 15}, {"wave", 3}};
    const auto max = kMax.find(key);
    if (max == kMax.end()) {
      Fail("unknown operator field '" + std::string(key) +
           "' (fields: mult atten attack decay sustain release wave ksl)");
    }
    fields[key] = Field(key, value, max->second);
  }
  for (const std::string_view key :
       {"mult", "atten", "attack", "decay", "sustain", "release", "wave"}) {
    // Without this check fields[...] below would quietly insert 0 for a field the line lacks.
    if (!fields.contains(key)) Fail(std::string(part) + " line has no " + std::string(key) + "=");
  }
  const auto byte = [](unsigned value) { return static_cast<std::uint8_t>(value); };
  // In the pairs indexed with side, the carrier's byte comes first and the modulator's right after
  // it.
  const std::size_t side = carrier ? 0 : 1;
  // For example, tremolo hold mult=2 gives 0x80 | 0x20 | 2 = 0xA2.
  record_[hsc::kCarrierFlags + side] = byte(flags | fields["mult"]);
  // Stored in the tracker's bit order, which the player turns back for the chip.
  record_[hsc::kCarrierLevel + side] = hsc::StoredLevel(byte(ksl_field << 6 | fields["atten"]));
  record_[hsc::kCarrierAttackDecay + side] = byte(fields["attack"] << 4 | fields["decay"]);
  record_[hsc::kCarrierSustainRelease + side] = byte(fields["sustain"] << 4 | fields["release"]);
  record_[carrier ? hsc::kCarrierWaveform : hsc::kModulatorWaveform] = byte(fields["wave"]);
}

void Parser::VoiceLine(const std::vector<std::string_view>& words) {
  if (!parts_seen_.insert(words.front()).second) Fail("this instrument has two voice lines");
  // Optionals tell a field that was not given from one given as 0 or fm; finetune has a default
  // instead and may be left out.
  std::optional<unsigned> feedback;
  std::optional<bool> additive;
  unsigned fine_tune = 0;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const auto eq = word.find('=');
    // A word without '=' becomes a key with an empty value, so a bare "feedback" fails in Field
    // and a bare "connection" in the branch for bad values.
    const std::string_view key = word.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? "" : word.substr(eq + 1);
    if (key == "feedback") {
      feedback = Field(key, value, 7);
    } else if (key == "connection" && (value == "fm" || value == "additive")) {
      additive = value == "additive";
    } else if (key == "connection") {
      Fail("connection=" + std::string(value) + " is neither fm nor additive");
    } else if (key == "finetune") {
      fine_tune = Field(key, value, 15);
    } else {
      Fail("unknown voice field '" + std::string(word) +
           "' (fields: feedback connection finetune)");
    }
  }
  if (!feedback) Fail("voice line has no feedback=");
  if (!additive) Fail("voice line has no connection=");
  // Feedback sits above the connection bit: feedback=5 with additive gives 5 << 1 | 1 = 0x0B.
  record_[hsc::kConnection] = static_cast<std::uint8_t>(*feedback << 1 | (*additive ? 1U : 0U));
  record_[hsc::kFineTune] = hsc::FineTuneByte(fine_tune);
}

// Stores the record once all three parts have been seen. It throws with the header's line instead
// of calling Fail, because line_ has by now moved on to the next header or the end of the text.
void Parser::EndInstrument() {
  for (const std::string_view part : {"carrier", "modulator", "voice"}) {
    if (!parts_seen_.contains(part)) {
      throw ScoreError(instrument_line_, "instrument " + Hex2(static_cast<unsigned>(instrument_)) +
                                             " has no " + std::string(part) + " line");
    }
  }
  score_.instruments[instrument_] = record_;
}

void Parser::StartPattern(const std::vector<std::string_view>& words) {
  const auto number = words.size() >= 2 ? Number(words[1], 10) : std::nullopt;
  if (!number) Fail("a pattern needs a number: pattern 0 name");
  // Checked before the resize below, so a huge number cannot ask for a huge list.
  if (*number >= hsc::kMaxPatterns) {
    Fail("pattern " + std::to_string(*number) + " is past 49 (a module holds at most 50)");
  }
  if (pattern_lines_.contains(*number)) {
    Fail("pattern " + std::to_string(*number) + " is defined twice");
  }
  pattern_lines_[*number] = line_;
  // Patterns may come in any order. If pattern 3 is first, the list grows to four and 0 to 2 are
  // zeroed fillers; pattern_lines_ is what tells a filler from a defined pattern. The size test
  // keeps a lower number from shrinking the list.
  if (score_.patterns.size() <= *number) score_.patterns.resize(*number + 1);
  block_ = Block::kPattern;
  pattern_ = *number;
  next_row_ = 0;
}

void Parser::RowLine(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    const auto bar = line.find('|', at);
    fields.push_back(Trim(line.substr(at, bar - at)));
    if (bar == std::string_view::npos) break;
    at = bar + 1;
  }
  // A row may end with a bar, which leaves one empty field to drop. Just one is dropped, so an
  // empty cell elsewhere still counts and is refused by ParseCell.
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
  // The optional is known to hold a value: Parse calls RowLine after reading this same text as a
  // number.
  const unsigned row = *Number(fields.front(), 10);
  if (row >= hsc::kRowsPerPattern) {
    Fail("pattern " + std::to_string(pattern_) + " does not fit: row " + std::to_string(row) +
         " is past row 63 (a pattern holds 64 rows)");
  }
  // Rows that are skipped keep the zero cells from the resize, so they play no note and no effect.
  if (static_cast<int>(row) < next_row_) {
    Fail("row " + std::to_string(row) + " comes after row " + std::to_string(next_row_ - 1) +
         ": rows go in rising order");
  }
  // The first field is the row number, hence the - 1. The loop below relies on this test when it
  // reads fields[c + 1].
  if (fields.size() - 1 != hsc::kChannels) {
    Fail("row " + std::to_string(row) + " has " + std::to_string(fields.size() - 1) +
         " channels; a row holds 9 cells separated by |");
  }
  for (std::size_t c = 0; c < hsc::kChannels; ++c) {
    score_.patterns[pattern_][row][c] = ParseCell(fields[c + 1], c);
  }
  next_row_ = static_cast<int>(row) + 1;
}

Cell Parser::ParseCell(std::string_view text, std::size_t channel) {
  const std::vector<std::string_view> words = Words(text);
  if (words.size() != 2) {
    Fail("channel " + std::to_string(channel) + " cell '" + std::string(text) +
         "' needs a note and an effect, like 'C-4 ..' or '... F1'");
  }
  const std::string_view note = words[0];
  // An instrument change is recognised before notes are tried; no note name begins with 'I', so
  // the two cannot clash. "I05 .." becomes the change marker with 5 as its effect byte.
  if (note.size() == 3 && note[0] == 'I') {
    const auto number = Number(note.substr(1), 16);
    if (!number) Fail("'" + std::string(note) + "' is not an instrument change (I00 to I7F)");
    if (*number > kMaxInstrument) {
      Fail("instrument " + std::string(note.substr(1)) + " is past 7F (instruments are 00 to 7F)");
    }
    if (words[1] != "..") {
      Fail("an instrument change carries no effect: the effect byte holds the instrument");
    }
    // The instrument may be defined later in the text, so the use is noted with its line for
    // Finish.
    uses_.emplace_back(static_cast<std::uint8_t>(*number), line_);
    return {hsc::kInstrumentChange, static_cast<std::uint8_t>(*number)};
  }
  // Braces evaluate from left to right, so in a cell with two faults the note's is the one
  // reported.
  return {ParseNote(note), ParseEffect(words[1])};
}

std::uint8_t Parser::ParseNote(std::string_view word) {
  if (word == "...") return 0;
  if (word == "OFF") return hsc::kKeyOff;
  static const std::map<std::string_view, unsigned> kSemitones = {
      {"C-", 0}, {"C#", 1}, {"D-", 2}, {"D#", 3}, {"E-", 4},  {"F-", 5},
      {"F#", 6}, {"G-", 7}, {"G#", 8}, {"A-", 9}, {"A#", 10}, {"B-", 11}};
  // Words of another length never reach the word[2] tests below, because the end iterator
  // short-circuits them.
  const auto semitone = word.size() == 3 ? kSemitones.find(word.substr(0, 2)) : kSemitones.end();
  if (semitone == kSemitones.end() || word[2] < '0' || word[2] > '9') {
    Fail("'" + std::string(word) + "' is not a note (C-4, C#4 ... B-7, OFF, ... or I00)");
  }
  const auto octave = static_cast<unsigned>(word[2] - '0');
  // Digits 8 and 9 pass the test above on purpose of this clearer message: "C-8" is a note, but
  // out of range.
  if (octave >= kOctaves) {
    Fail("note " + std::string(word) + " is above the note table (octaves 0 to 7)");
  }
  // Notes count from 1 because 0 means no note: C-0 is 1, C-4 is 4 * 12 + 0 + 1 = 49 and B-7 is 7
  // * 12 + 11 + 1 = 96.
  return static_cast<std::uint8_t>(octave * 12 + semitone->second + 1);
}

std::uint8_t Parser::ParseEffect(std::string_view word) {
  if (word == "..") return 0;
  const auto value = word.size() == 2 ? Number(word, 16) : std::nullopt;
  if (!value) Fail("'" + std::string(word) + "' is not an effect (two hex digits, or ..)");
  const unsigned kind = *value >> 4;
  const unsigned x = *value & 15;
  // 0x: 00 none, 01 pattern break, 03 fade in, 05 drum mode on, 06 drum mode off.
  const bool known_global = x == 0 || x == 1 || x == 3 || x == 5 || x == 6;
  // The high digit picks the effect and the low one is its value. High digits 3, 4, 7, 8, 9 and E
  // are refused; 68 passes here but fails the feedback test below.
  const bool known = (kind == 0x0 && known_global) || kind == 0x1 || kind == 0x2 || kind == 0x5 ||
                     kind == 0x6 || kind == 0xA || kind == 0xB || kind == 0xC || kind == 0xD ||
                     kind == 0xF;
  if (!known) Fail("unknown effect " + Hex2(*value));
  if (kind == 0x6 && x > 7) Fail("effect " + Hex2(*value) + ": feedback goes from 0 to 7");
  return static_cast<std::uint8_t>(*value);
}

// Appends to the list, so an order may be spread over several lines. order_lines_ grows in step
// with score_.order, which lets Finish use one index for both.
void Parser::OrderLine(const std::vector<std::string_view>& words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const auto number = Number(words[i], 10);
    if (!number || *number >= hsc::kMaxPatterns) {
      Fail("order entry '" + std::string(words[i]) + "' is not a pattern number (0 to 49)");
    }
    // Testing before the push keeps the list within kPositions; WriteModule copies it without a
    // check of its own.
    if (score_.order.size() == hsc::kPositions) {
      Fail("the order list is full: a song plays at most 50 positions");
    }
    score_.order.push_back(static_cast<std::uint8_t>(*number));
    order_lines_.push_back(line_);
  }
}

void Parser::Finish() {
  if (score_.patterns.empty()) throw ScoreError(line_, "the score has no pattern");
  for (std::size_t p = 0; p < score_.patterns.size(); ++p) {
    if (!pattern_lines_.contains(p)) {
      // The line blamed is the header of the highest pattern number, the one that made the list
      // this long. With patterns 0 and 2 the size is 3, pattern 1 is missing and pattern 2's line
      // is reported.
      throw ScoreError(pattern_lines_.rbegin()->second,
                       "pattern " + std::to_string(p) + " is missing: patterns are numbered 0 to " +
                           std::to_string(score_.patterns.size() - 1) + " without gaps");
    }
  }
  if (score_.order.empty()) throw ScoreError(line_, "the score has no order list");
  for (std::size_t i = 0; i < score_.order.size(); ++i) {
    // OrderLine has checked entries against the module's limit; how many patterns the score has is
    // known only now.
    if (score_.order[i] >= score_.patterns.size()) {
      throw ScoreError(order_lines_[i], "order position " + std::to_string(i) + " plays pattern " +
                                            std::to_string(score_.order[i]) +
                                            ", which the score does not define");
    }
  }
  // uses_ is in reading order, so the first use of an undefined instrument is the one reported.
  for (const auto& [number, line] : uses_) {
    if (!score_.instruments[number]) {
      throw ScoreError(line, "instrument " + Hex2(number) + " is not defined");
    }
  }
}

}  // namespace

Score ParseScore(std::string_view text) {
  return Parser().Parse(text);
}

}  // namespace songc
