// What every format gives the session that plays it: its register writes
// in machine-time order (a WriteSource), and for a module its player's place
// and patterns (a ModuleView), for the status line and the player's screen.
// A new format implements these two (play/README.md says how).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/time.h"

namespace play {

// One register write at machine time `time` (from the start of the piece).
// The register has 9 bits: 000h-0FFh the first bank (the first chip),
// 100h-1FFh the OPL3's second bank (a dual OPL2's second chip).
struct Write {
  pc::Nanos time = 0;
  std::uint16_t reg = 0;
  std::uint8_t value = 0;
  bool operator==(const Write&) const = default;
};

// Where a module's player stands: the order list position it plays, the
// pattern there, the row its next row tick plays, and its speed (ticks a
// row); `row_name` is the format's own word for a row ("line" in RAD).
struct ModulePlace {
  std::size_t position = 0;
  std::size_t pattern = 0;
  std::size_t row = 0;
  unsigned speed = 0;
  std::string_view row_name = "row";
  bool operator==(const ModulePlace&) const = default;
};

// One cell of a pattern, as a tracker's screen shows it.
struct PatternCell {
  enum class Note : std::uint8_t { kNone, kNote, kKeyOff };
  Note note = Note::kNone;
  int octave = 0;       // kNote: 0-7
  int semitone = 0;     // kNote: 0 (C) to 11 (B)
  int instrument = -1;  // an instrument change to this number, else -1
  int effect = -1;      // the effect byte as the format stores it, else -1
  int parameter = -1;   // the effect's parameter where it is stored apart (RAD), else -1
  bool operator==(const PatternCell&) const = default;
};

// A module's player and patterns as they stand, read-only. The values are
// those of the time the session has played up to.
class ModuleView {
 public:
  virtual ~ModuleView() = default;
  virtual ModulePlace place() const = 0;
  // Channels a row has, rows a pattern has, order list positions played.
  virtual std::size_t channels() const = 0;
  virtual std::size_t rows() const = 0;
  virtual std::size_t positions() const = 0;
  // The pattern the order list plays at `position`, or -1 where the entry
  // is no pattern (an end mark, a jump).
  virtual int pattern_at(std::size_t position) const = 0;
  virtual PatternCell cell(std::size_t pattern, std::size_t row, std::size_t channel) const = 0;
  // The instrument the player last loaded into `channel`.
  virtual int channel_instrument(std::size_t channel) const = 0;
};

// A piece's register writes, one at a time, in time order (times never go
// back; several may share a time). Pull-driven: the session asks for the
// writes before the time it renders up to, so a source never runs ahead of
// the sound (a module's player stands where the sound is).
class WriteSource {
 public:
  virtual ~WriteSource() = default;
  // The next write, when its time is before `before`: true and `write` set.
  // False when the next write is at `before` or later (it stays for a later
  // call), at the end of the writes, or when they cannot be read on
  // (error() then says why). A source without an end (a module, whose order
  // list starts over) gives writes for as long as it is asked.
  virtual bool Next(pc::Nanos before, Write& write) = 0;
  // Back to the start: the next write is the first one again, everything as
  // when the source was made. Returns "" or the one-line reason.
  [[nodiscard]] virtual std::string Rewind() = 0;
  // "" or the one-line reason the writes stopped early (naming the file).
  virtual std::string error() const { return {}; }
  // A module's player and patterns; null for a capture.
  virtual const ModuleView* module() const { return nullptr; }
};

}  // namespace play
