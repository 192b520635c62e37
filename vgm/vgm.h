// VGM files: a header, a stream of one-byte commands with operands, and an
// optional GD3 tag. Read here from the plain bytes (a VGZ is inflated
// before it reaches this reader, by the host).
//
// Header (all little-endian; a field "from X" counts from its own offset X):
//   00h "Vgm "        04h end-of-file offset (file length - 4)
//   08h version, BCD (00000151h = 1.51)
//   14h GD3 offset, from 14h (0: no tag)
//   1Ch loop offset, from 1Ch (0: no loop)
//   34h data offset, from 34h (1.50 on; below 1.50 the data starts at 40h)
//   50h YM3812 clock   54h YM3526 clock   58h Y8950 clock   5Ch YMF262 clock (1.51 on)
// A field counts only in versions that have it, and header bytes at or after
// the data start are read as 0 (the data may begin inside the header). A
// clock's bits 0-29 are the input clock in Hz (0: no such chip), bit 30 two
// chips of the kind, and bit 31 with bit 30 of the YM3812 clock that the two
// are hard-panned, the first left and the second right.
//
// Commands: 5Ah/AAh YM3812 (first/second chip), 5Bh/ABh YM3526, 5Ch/ACh
// Y8950, 5Eh/5Fh YMF262 banks 0/1 (AEh/AFh a second YMF262): register aa :=
// dd. 61h nnnn, 62h, 63h, 70h-7Fh, 80h-8Fh wait; 66h ends the data; 67h 66h
// tt size data is a data block; every other command of a defined length
// (the table in vgm.cpp) belongs to another chip and is skipped.
//
// Time is in samples of 44,100 Hz; a write made when the waits so far total
// T plays at chip sample floor(T x chip rate / 44,100) (pc/sample_clock.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hsc/timed_sink.h"
#include "opl/board.h"
#include "pc/sample_clock.h"

namespace vgm {

inline constexpr std::uint64_t kSampleRateHz = 44'100;

// The OPL chips a header can name, in the order of their clock fields.
enum class ChipKind : std::uint8_t { kYm3812, kYm3526, kY8950, kYmf262 };
const char* ChipName(ChipKind kind);

// The GD3 tag's strings in UTF-8, English and original language where the
// tag gives both.
struct Tag {
  enum Field : std::size_t {
    kTitle,
    kTitleOriginal,
    kGame,
    kGameOriginal,
    kSystem,
    kSystemOriginal,
    kAuthor,
    kAuthorOriginal,
    kDate,
    kMaker,
    kNotes,
    kFieldCount
  };
  std::array<std::string, kFieldCount> fields;
  // The English string, else the original.
  const std::string& title() const { return Shown(kTitle); }
  const std::string& game() const { return Shown(kGame); }
  const std::string& system() const { return Shown(kSystem); }
  const std::string& author() const { return Shown(kAuthor); }

 private:
  const std::string& Shown(Field english) const {
    return fields[english].empty() ? fields[english + 1] : fields[english];
  }
};

// Where a chip command's writes go.
struct Route {
  std::int8_t bank = -1;  // 0: 000h-0FFh, 1: 100h-1FFh, -1: skipped
  ChipKind kind = ChipKind::kYm3812;
};

struct File {
  std::vector<std::uint8_t> bytes;
  std::uint32_t version = 0;       // BCD, as the header gives it
  std::size_t data_start = 0;      // the first command
  std::size_t data_end = 0;        // the 66h, or where the commands stop
  std::size_t loop_start = 0;      // the loop's first command; 0: no loop
  std::uint64_t end_samples = 0;   // the waits up to the end
  std::uint64_t loop_samples = 0;  // the waits from the loop point to the end
  // The board, and for a dual OPL2 whether the chips are hard-panned (else
  // both play in the centre: each side the mean of the two).
  opl::BoardType board = opl::BoardType::kOpl2;
  bool hard_panned = false;
  // The playing chips' kinds (one, or two for a dual OPL2, left first) and
  // the clock, in Hz, of the first.
  std::vector<ChipKind> chips;
  std::uint32_t clock_hz = 0;
  // The rate the chips run at: 49,716 Hz at a typical clock (within 0.1%),
  // else the chip's own, clock / 72 (clock / 288 for the YMF262).
  pc::SampleRate chip_rate;
  // Each write command's route, by command byte.
  std::array<Route, 256> routes{};
  Tag tag;
  // What plays otherwise than the file says, one line each ("VGM: ...").
  std::vector<std::string> warnings;

  bool loops() const { return loop_start != 0; }
};

// Reads a VGM file's bytes into `file`. Returns "" or the one-line reason it
// is refused (without the file's name).
[[nodiscard]] std::string Read(std::vector<std::uint8_t> bytes, File& file);

// The typical input clock of a chip kind (3,579,545 Hz, the YMF262
// 14,318,180 Hz), and the rate a chip clocked at `clock_hz` runs at.
std::uint32_t TypicalClock(ChipKind kind);
pc::SampleRate ChipRate(ChipKind kind, std::uint32_t clock_hz);

// The file's writes in order, with their machine times on the file's chip
// rate: `passes` times through (the first pass the whole file, each further
// one from the loop point on, with no gap), or with `passes` 0 on for as
// long as asked where the file loops. The
// writes of a YM3526 or a Y8950 come filtered for the YM3812 model (no
// waveform select; no ADPCM, keyboard, DAC or I/O registers).
class Player final : public hsc::TimedWriteSource {
 public:
  // `file` must stay as it is while the player reads it.
  explicit Player(const File& file, int passes = 1)
      : file_(file), passes_(passes), at_(file.data_start) {}
  bool Next(hsc::TimedWrite& write, pc::Nanos until) override;
  // The waits so far, in samples of 44,100 Hz.
  std::uint64_t samples() const { return samples_; }

 private:
  const File& file_;
  int passes_ = 1;
  int pass_ = 1;
  std::size_t at_ = 0;
  std::uint64_t samples_ = 0;
};

// The machine time of the file's end after `passes` times through (the
// first pass the whole file, each further one the loop; without a loop one
// pass).
pc::Nanos EndTime(const File& file, int passes);

}  // namespace vgm
