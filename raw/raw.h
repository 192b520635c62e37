// RAW captures (Rdos raw OPL capture):
//   0   8 bytes  "RAWADATA"
//   8   u16      the PIT divisor of a tick at the start (0: 65,536)
//   10  pairs of bytes, value first, then register:
//       (d, 00h)        delay d ticks (d = 0: 256 ticks [uncertain: captures
//                       never hold it]), each tick divisor / 1,193,182 s
//       (00h, 02h), then (lo, hi)   the divisor is now hi x 256 + lo (0: 65,536)
//       (01h, 02h) / (02h, 02h)     the writes that follow go to register
//                       set 0 (000h-0FFh, where the data starts) / set 1
//                       (100h-1FFh); another value: nothing
//       (FFh, FFh)      the end of the data; (v, FFh) otherwise: nothing
//       (v, r)          register r of the selected set := v
//   after FFh FFh an optional tag: 1Ah title 00h, 1Bh author 00h, 1Ch
//   description 00h (a part may be missing after the title), code page 437.
//
// A capture with a write to set 1 plays on an OPL3 (the second chip select
// addresses its 38Ah/38Bh ports), any other on an OPL2 [uncertain: no dual
// OPL2 capture is known]. Timeline: the chip reset, 01h := 20h, then each
// write at the running count of PIT counts, a write at count T at chip
// sample floor(T x 49,716 / 1,193,182); the music ends at the end mark's
// time and plays once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hsc/timed_sink.h"
#include "opl/board.h"

namespace raw {

struct Tag {
  std::string title;
  std::string author;
  std::string description;
};

struct File {
  std::vector<std::uint8_t> bytes;
  std::size_t data_end = 0;  // the end mark, or the last whole pair's end
  opl::BoardType board = opl::BoardType::kOpl2;
  std::uint64_t counts = 0;  // PIT counts up to the end
  Tag tag;
  std::vector<std::string> warnings;  // "RAW: ..."
};

// Reads a RAW capture's bytes into `file`. Returns "" or the one-line reason
// it is refused (without the file's name).
[[nodiscard]] std::string Read(std::vector<std::uint8_t> bytes, File& file);

// The capture's writes with their machine times: 01h := 20h, then the file's.
class Player final : public hsc::TimedWriteSource {
 public:
  // `file` must stay as it is while the player reads it.
  explicit Player(const File& file);
  bool Next(hsc::TimedWrite& write, pc::Nanos until) override;

 private:
  const File& file_;
  bool started_ = false;
  std::size_t at_ = 0;
  std::uint64_t counts_ = 0;
  std::uint32_t divisor_ = 0;
  std::uint16_t set_ = 0;  // 000h or 100h
};

// The machine time of the end mark.
pc::Nanos EndTime(const File& file);

}  // namespace raw
