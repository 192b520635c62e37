// The tune's score: the tracker-like text in music/tune/ (its syntax is in
// music/tune/FORMAT.md) read into the cells, instrument records and order list
// of an HSC-Tracker module.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hsc/module.h"

namespace songc {

// One channel of one row, as the module stores it: a note byte and an effect byte.
struct Cell {
  std::uint8_t note = 0;
  std::uint8_t effect = 0;
};

using Row = std::array<Cell, hsc::kChannels>;
using Pattern = std::array<Row, hsc::kRowsPerPattern>;
using InstrumentRecord = std::array<std::uint8_t, hsc::kInstrumentBytes>;

struct Score {
  // Instruments the score defines; the others stay all zero in the module.
  std::array<std::optional<InstrumentRecord>, hsc::kInstrumentCount> instruments{};
  // Patterns 0 to n - 1, in number order.
  std::vector<Pattern> patterns;
  // The pattern played at each position, without the end mark.
  std::vector<std::uint8_t> order;
};

// A score that cannot be compiled, with the 1-based line the fault is on.
class ScoreError : public std::runtime_error {
 public:
  ScoreError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_ = 0;
};

// Reads a whole score. Throws ScoreError at the first fault.
Score ParseScore(std::string_view text);

}  // namespace songc
