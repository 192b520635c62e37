#include "hsc/module.h"

#include <array>

namespace hsc {
namespace {

// Two hex digits and an h, as the tracker shows its numbers: 7Fh.
std::string Hex(unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 15], kDigits[value & 15], 'h'};
}

std::string CheckInstruments(std::span<const std::uint8_t> data) {
  struct Limit {
    std::size_t byte;
    const char* name;
    std::uint8_t max;
  };
  constexpr std::array<Limit, 3> kLimits = {{
      {kConnection, "feedback and connection", kMaxConnectionByte},
      {kCarrierWaveform, "carrier waveform", kMaxWaveformByte},
      {kModulatorWaveform, "modulator waveform", kMaxWaveformByte},
  }};
  for (std::size_t i = 0; i < kInstrumentCount; ++i) {
    const std::uint8_t* record = data.data() + i * kInstrumentBytes;
    for (const Limit& limit : kLimits) {
      const std::uint8_t value = record[limit.byte];
      if (value > limit.max) {
        return "instrument " + Hex(static_cast<unsigned>(i)) + ": " + limit.name + " byte is " +
               Hex(value) + ", past " + Hex(limit.max);
      }
    }
  }
  return {};
}

// Follows the order list from position 0 as the player does, through jumps,
// to the first pattern it plays.
std::string CheckOrder(std::span<const std::uint8_t> data, std::size_t patterns) {
  const std::uint8_t* order = data.data() + kOrderOffset;
  std::array<bool, kPositions> visited{};
  std::size_t position = 0;
  while (true) {
    const std::uint8_t entry = order[position];
    const std::size_t number = entry & kOrderNumber;
    // An end mark: a number not below the pattern count, jumps included.
    if (number >= patterns) return "order list names no pattern the file holds";
    if ((entry & kOrderJump) == 0) return {};
    if (visited[number]) return "order list jumps round without naming a pattern";
    visited[number] = true;
    position = number;  // below the pattern count, so below 50
  }
}

// Every note byte is something by the format: 0 no note, 1-96 a note, 97-127
// a key-off (octave 8 and up, 7Fh among them), 80h-FFh an instrument change.
// What a tracker cannot save is an instrument change to a number past 7Fh.
std::string CheckCells(std::span<const std::uint8_t> data, std::size_t patterns) {
  for (std::size_t p = 0; p < patterns; ++p) {
    const std::uint8_t* pattern = data.data() + kPatternsOffset + p * kPatternBytes;
    for (std::size_t row = 0; row < kRowsPerPattern; ++row) {
      for (std::size_t c = 0; c < kChannels; ++c) {
        const std::uint8_t* cell = pattern + row * kRowBytes + c * kCellBytes;
        if ((cell[0] & kInstrumentChange) != 0 && cell[1] >= kInstrumentCount) {
          return "pattern " + std::to_string(p) + ", row " + std::to_string(row) + ", channel " +
                 std::to_string(c) + ": instrument change to " + Hex(cell[1]) + ", past " +
                 Hex(kInstrumentCount - 1);
        }
      }
    }
  }
  return {};
}

}  // namespace

std::string CheckLayout(std::span<const std::uint8_t> data) {
  const std::size_t size = data.size();
  if (size == 0) return "file is empty";
  if (size < kMinModuleBytes) {
    return "file is " + std::to_string(size) + " bytes, shorter than one pattern (" +
           std::to_string(kMinModuleBytes) + " bytes)";
  }
  const std::size_t patterns = WholePatterns(size);
  if (patterns > kMaxPatterns) {
    return "file is " + std::to_string(size) + " bytes and holds " + std::to_string(patterns) +
           " patterns, more than " + std::to_string(kMaxPatterns);
  }
  return {};
}

std::string CheckModule(std::span<const std::uint8_t> data) {
  if (std::string reason = CheckLayout(data); !reason.empty()) return reason;
  const std::size_t patterns = WholePatterns(data.size());
  if (std::string reason = CheckInstruments(data); !reason.empty()) return reason;
  if (std::string reason = CheckOrder(data, patterns); !reason.empty()) return reason;
  return CheckCells(data, patterns);
}

}  // namespace hsc
