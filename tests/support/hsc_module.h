// Small modules built in the test, and an OPL2 writer that records.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "hsc/module.h"
#include "hsc/player.h"

namespace hsc_test {

struct Write {
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
  bool operator==(const Write&) const = default;
};

// Keeps every write in order and the last value of each register.
class RecordingOpl final : public hsc::OplWriter {
 public:
  void write(std::uint8_t reg, std::uint8_t value) override {
    writes.push_back({reg, value});
    registers[reg] = value;
    ever_written[reg] = true;
  }
  void ClearLog() { writes.clear(); }
  // The writes made to `reg`, oldest first.
  std::vector<std::uint8_t> ValuesOf(std::uint8_t reg) const {
    std::vector<std::uint8_t> values;
    for (const Write& w : writes) {
      if (w.reg == reg) values.push_back(w.value);
    }
    return values;
  }

  std::vector<Write> writes;
  std::array<std::uint8_t, 256> registers{};
  std::array<bool, 256> ever_written{};
};

// Note byte of a note: octave 0-7 (higher keys off), semitone 0-11 from C.
constexpr std::uint8_t Note(unsigned octave, unsigned semitone) {
  return static_cast<std::uint8_t>(octave * 12 + semitone + 1);
}

// Operator offsets of channel c.
constexpr std::uint8_t Modulator(std::size_t c) {
  constexpr std::array<std::uint8_t, 9> kOffsets = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  return kOffsets[c];
}
constexpr std::uint8_t Carrier(std::size_t c) {
  return static_cast<std::uint8_t>(Modulator(c) + 3);
}
constexpr std::uint8_t Reg(std::uint8_t group, std::size_t offset) {
  return static_cast<std::uint8_t>(group + offset);
}

class ModuleBuilder {
 public:
  // A module of `patterns` empty patterns whose order list plays pattern 0 once.
  explicit ModuleBuilder(std::size_t patterns = 1)
      : bytes_(hsc::kPatternsOffset + patterns * hsc::kPatternBytes, 0) {
    Order({0});
  }

  // Order list from position 0; every later entry is FFh.
  ModuleBuilder& Order(std::initializer_list<std::uint8_t> entries) {
    for (std::size_t i = 0; i < hsc::kOrderBytes; ++i) bytes_[hsc::kOrderOffset + i] = 0xFF;
    std::size_t i = 0;
    for (const std::uint8_t e : entries) bytes_[hsc::kOrderOffset + i++] = e;
    return *this;
  }
  ModuleBuilder& OrderAt(std::size_t position, std::uint8_t entry) {
    bytes_[hsc::kOrderOffset + position] = entry;
    return *this;
  }
  ModuleBuilder& Cell(std::size_t pattern, std::size_t row, std::size_t channel, std::uint8_t note,
                      std::uint8_t effect) {
    const std::size_t at = hsc::kPatternsOffset + pattern * hsc::kPatternBytes +
                           row * hsc::kRowBytes + channel * hsc::kCellBytes;
    bytes_.at(at) = note;
    bytes_.at(at + 1) = effect;
    return *this;
  }
  ModuleBuilder& Instrument(std::size_t number, const std::array<std::uint8_t, 12>& record) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      bytes_[number * hsc::kInstrumentBytes + i] = record[i];
    }
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The outside modules, where the build found them; the tests about them are
// skipped where they are not at hand.
inline bool HaveCorpus() {
  return std::string_view(HITAKEY_CORPUS) != "";
}
inline constexpr const char* kNoCorpus =
    "the outside modules (shared/corpus) are not here; set HITAKEY_CORPUS_DIR";
inline std::string CorpusPath(const std::string& name) {
  return std::string(HITAKEY_CORPUS) + "/" + name;
}
// Our own tune, as the build compiles it from its score.
inline std::string TunePath() {
  return std::string(HITAKEY_BINARY_DIR) + "/talvor.hsc";
}

}  // namespace hsc_test
