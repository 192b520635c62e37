// The HSC-Tracker module layout: where the instruments, the order list and the
// patterns lie in a module image, and the tests that an image is a module.
//
//   offset  size              content
//   0       128 x 12 = 1,536  instrument records, 12 bytes each (hsc/instrument.h)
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
// The largest image that is still read as a module: 50 patterns (59,187
// bytes) and 1,151 bytes of a 51st that is not read, 60,338 bytes.
inline constexpr std::size_t kMaxModuleBytes =
    kPatternsOffset + (kMaxPatterns + 1) * kPatternBytes - 1;
// Positions 0-49 are played; the order list's 51st byte is never reached.
inline constexpr std::size_t kPositions = 50;

// An order list entry is a pattern number, or with bit 7 set the position to
// jump to. An entry whose low seven bits are not below the module's pattern
// count is an end mark, jumps included (FFh, B2h up and 32h-7Fh always are).
inline constexpr std::uint8_t kOrderJump = 0x80;
inline constexpr std::uint8_t kOrderNumber = 0x7F;

// A cell's note byte: 0 no note; 1-96 a note, octave (n - 1) / 12 and
// semitone (n - 1) % 12; 97-127 a key-off (octave 8 and up; the tracker
// writes 7Fh); bit 7 set an instrument change to the number in the effect
// byte, 0-127.
inline constexpr std::uint8_t kKeyOff = 0x7F;
inline constexpr std::uint8_t kInstrumentChange = 0x80;

// Number of whole patterns an image of `size_bytes` holds (0 if it is shorter
// than the header).
constexpr std::size_t WholePatterns(std::size_t size_bytes) {
  return size_bytes < kPatternsOffset ? 0 : (size_bytes - kPatternsOffset) / kPatternBytes;
}

// Whether `data` is laid out as a module: at least one whole pattern and at
// most 50. This is all the player needs to play an image without reading
// outside it. Returns an empty string, else a one-line reason.
std::string CheckLayout(std::span<const std::uint8_t> data);

// Whether `data` is plausibly a module a tracker saved, as a module has no
// signature: laid out as one (CheckLayout), every instrument record's C0h and
// E0h bytes within the bits the chip has, an order list that names a pattern
// the image holds before any end mark, and no instrument change to a number
// past the 128 records. Returns an empty string, else a one-line reason.
std::string CheckModule(std::span<const std::uint8_t> data);

}  // namespace hsc
