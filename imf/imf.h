// IMF files (id Software's music format): 4-byte records of register,
// value and a 16-bit delay, the ticks to wait after the write, for one
// OPL2 (registers 00h-FFh).
//
// Two layouts, told apart by the first 16-bit word W:
//   type 0, W = 0: records from offset 0 to the end (a partial record at
//           the end is ignored); such files begin with 00 00 00 00.
//   type 1, W != 0: W is the byte count of the records after the word;
//           what follows them is free: nothing, padding or a tag,
//           1Ah, title 00h, composer 00h, remarks 00h, then the writing
//           program's name in 9 bytes (00h-padded) [uncertain: the 9 bytes
//           come from the convention's description]. Code page 437.
//
// The file does not say its tick rate, the game's music interrupt: 280 Hz
// (Duke Nukem II), 560 Hz (Commander Keen 4-6 and others), 700 Hz
// (Wolfenstein 3-D and its engine's games). Named .wlf it is 700 Hz, else
// 560 Hz unless the player is told (the nominal rates; the games' PIT
// divisors are uncertain).
//
// Timeline: the chip reset, 01h := 20h (the games' driver turns waveform
// select on before any music), then record i at the sum of the delays of
// records 0 ... i - 1; the song ends when the last delay has passed. Going
// on: record 0 again at that time, with no reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hsc/timed_sink.h"
#include "pc/sample_clock.h"

namespace imf {

// The tag's text in UTF-8.
struct Tag {
  std::string title;
  std::string composer;
  std::string remarks;
  std::string program;
};

struct File {
  std::vector<std::uint8_t> bytes;
  int type = 0;
  std::size_t records_at = 0;  // 0 (type 0) or 2
  std::size_t records = 0;     // whole records
  std::uint64_t ticks = 0;     // the sum of all delays
  Tag tag;
  std::vector<std::string> warnings;  // "IMF: ..."
};

// Reads an IMF file's bytes into `file`. Returns "" or the one-line reason
// it is refused (without the file's name).
[[nodiscard]] std::string Read(std::vector<std::uint8_t> bytes, File& file);

// Whether a file's name says IMF: .imf or .wlf, in any case.
bool IsImfName(std::string_view path);

// The tick rate a file plays at: `option_hz` when given (not 0), else 700 Hz
// for a .wlf name and 560 Hz for any other; `assumed` when neither the
// option nor the name says it.
struct TickRate {
  std::uint32_t hz = 560;
  bool assumed = true;
};
TickRate RateFor(std::string_view path, std::uint32_t option_hz);
inline constexpr std::uint32_t kMaxRateHz = 65'535;

// The file's writes with their machine times at `rate_hz` ticks a second:
// 01h := 20h first, then the records, `passes` times through (0: on for as
// long as asked; a file whose delays are all 0 plays once).
class Player final : public hsc::TimedWriteSource {
 public:
  // `file` must stay as it is while the player reads it.
  Player(const File& file, std::uint32_t rate_hz, int passes = 1)
      : file_(file), rate_hz_(rate_hz), passes_(passes) {}
  bool Next(hsc::TimedWrite& write, pc::Nanos until) override;

 private:
  const File& file_;
  std::uint32_t rate_hz_ = 560;
  int passes_ = 1;
  int pass_ = 1;
  bool started_ = false;
  std::size_t record_ = 0;
  std::uint64_t ticks_ = 0;
};

// The machine time of the end after `passes` times through.
pc::Nanos EndTime(const File& file, std::uint32_t rate_hz, int passes);

}  // namespace imf
