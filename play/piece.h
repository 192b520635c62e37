// A piece: what a file holds to play, loaded and checked. Its description
// (format, length, the board it plays on, its tags) is known before a
// sample is rendered; its writes come from a new WriteSource each time it
// is played.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "opl/board.h"
#include "opl/chip.h"
#include "pc/sample_clock.h"
#include "pc/time.h"
#include "play/source.h"

namespace play {

// A module with no asked-for length plays once through to where its order
// list starts over, but no longer than this.
inline constexpr pc::Nanos kMaxModuleLength = 10 * 60 * pc::kNanosPerSecond;

// One item of what a file says about itself beyond its title and author
// ("game", "system", "comment", ... as each format names them).
struct Tag {
  std::string key;
  std::string value;
  bool operator==(const Tag&) const = default;
};

// The chip a board is, as a player names it: "OPL2", "dual OPL2", "OPL3"
// (what opl::Board::description() says before any write).
inline const char* BoardName(opl::BoardType board) {
  switch (board) {
    case opl::BoardType::kOpl2:
      return "OPL2";
    case opl::BoardType::kDualOpl2:
      return "dual OPL2";
    case opl::BoardType::kOpl3:
      break;
  }
  return "OPL3";
}

struct PieceInfo {
  std::string name;    // the file's name as given: a path, "-", a dropped file's name
  std::string format;  // "HSC-Tracker module", "DOSBox Raw OPL capture v2.0", ...
  std::string title;   // empty where the format keeps none
  std::string author;
  std::vector<Tag> tags;
  // What it plays on (a capture's by its content, dro/hardware_choice.h).
  opl::BoardType board = opl::BoardType::kOpl2;
  // The rate the piece's chips make their samples at: 49,716 Hz on the
  // AdLib's clock. A format whose chips have another clock says so; the
  // session then takes their sound to 49,716 Hz (host::ChipOutput).
  pc::SampleRate chip_rate;
  // A dual OPL2 whose two chips are mixed into both sides (a file that
  // asks for it) rather than one on each.
  bool centred = false;
  // Its own length: a module's once through to where its order list
  // starts over (at most LoadOptions::module_limit), a capture's as far as
  // the delays in its data reach.
  pc::Nanos length = 0;
  // Whether it plays on past `length` when asked to (a module's order list
  // starts over); a capture ends there.
  bool repeats = false;
  // Whether `length` already holds LoadOptions::loops times through (a VGM
  // file's loop after its start), so that a player asks for no more.
  bool loops_in_length = false;
  // Whether writes at `length` itself belong to it (a VGM file's last
  // key-off comes with its end mark): they reach the write sinks when the
  // session ends there, after the sound.
  bool writes_at_end = false;
  // What plays otherwise than the file says, one line each ("VGM: the
  // SN76489 part is not played"), for the front end to show.
  std::vector<std::string> warnings;
  // A few words the status line adds after the chip ("IMF at 560 Hz,
  // assumed").
  std::string note;
};

class Piece {
 public:
  explicit Piece(PieceInfo info) : info_(std::move(info)) {}
  virtual ~Piece() = default;
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;

  const PieceInfo& info() const { return info_; }
  // A new source of its writes, from the start. A source reads the piece in
  // place: the piece outlives it. Returns "" or a one-line reason.
  [[nodiscard]] virtual std::string OpenWrites(std::unique_ptr<WriteSource>& source) const = 0;

 private:
  PieceInfo info_;
};

struct LoadOptions {
  // Set (by a signal) to stop a long first read at once: loading then fails
  // with "stopped".
  const std::atomic<bool>* stop = nullptr;
  // The longest a module plays once through before it counts as ended.
  pc::Nanos module_limit = kMaxModuleLength;
  // Times through a VGM file's loop or an IMF file's records, counted into
  // the piece's length (PieceInfo::loops_in_length; a module's are counted
  // by the player, PlaylistOptions::loops). 0: once through for the
  // length, and on for as long as the session is asked to play.
  int loops = 1;
  // An IMF file's tick rate (0: by its name); given, any file no signature
  // takes is read as IMF.
  std::uint32_t imf_rate_hz = 0;
};

}  // namespace play
