// The HSC-Tracker module layout: where the instruments, the order list and the
// patterns lie in a module image, and the test that an image is a module.
//
//   offset  size              content
//   0       128 x 12 = 1,536  instrument records, 12 bytes each
//   1,536   51                order list, one byte per position
//   1,587   n x 1,152         n patterns (1 to 50): 64 rows x 9 channels x 2 bytes
//
// A module of n patterns is 1,587 + 1,152 x n bytes; bytes past the last whole
// pattern are not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "hsc/instrument.h"

namespace hsc {

inline constexpr std::size_t kInstrumentCount = 128;
inline constexpr std::size_t kOrderOffset = kInstrumentCount * kInstrumentBytes;  // 1,536
inline constexpr std::size_t kOrderBytes = 51;
inline constexpr std::size_t kPatternsOffset = kOrderOffset + kOrderBytes;  // 1,587
inline constexpr std::size_t kChannels = 9;
inline constexpr std::size_t kRowsPerPattern = 64;
inline constexpr std::size_t kCellBytes = 2;
inline constexpr std::size_t kRowBytes = kChannels * kCellBytes;           // 18
inline constexpr std::size_t kPatternBytes = kRowsPerPattern * kRowBytes;  // 1,152
inline constexpr std::size_t kMaxPatterns = 50;
inline constexpr std::size_t kMinModuleBytes = kPatternsOffset + kPatternBytes;  // 2,739
// Positions 0-49 are played; the order list's 51st byte is never reached.
inline constexpr std::size_t kPositions = 50;

// Number of whole patterns an image of `size_bytes` holds (0 if it is shorter
// than the header).
constexpr std::size_t WholePatterns(std::size_t size_bytes) {
  return size_bytes < kPatternsOffset ? 0 : (size_bytes - kPatternsOffset) / kPatternBytes;
}

// Returns an empty string when `data` is a module, else a one-line reason.
std::string CheckModule(std::span<const std::uint8_t> data);

}  // namespace hsc
