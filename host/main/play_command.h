// The hitakey-play command's inputs: its arguments and the file it plays.
//
//   hitakey-play [--seconds S] [--wav FILE] [--dro FILE] [--stereo] FILE
//
// FILE is an HSC-Tracker module or a DOSBox Raw OPL capture (versions 0.1
// and 2.0; OPL2, dual OPL2 or OPL3), told apart by content. Without --wav or
// --dro it plays through the sound device. The command itself, which needs the synthesizer and the
// sound device, is host::RunPlayCommand (host/main/play.h); this part knows
// only the player and the capture format.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dro/dro.h"
#include "hsc/timed_sink.h"
#include "opl/board.h"
#include "pc/time.h"

namespace hsc {

class Player;

struct PlayCommand {
  std::string input_path;
  std::optional<double> seconds;  // none: the input's own length
  std::string dro_path;           // empty: no capture
  std::string wav_path;           // empty: no sound file
  bool stereo = false;            // an OPL2 (a module, an OPL2 capture) on both sides
  bool help = false;
  bool version = false;
  // Neither file named: the sound device plays it.
  bool live() const { return dro_path.empty() && wav_path.empty(); }
};

// The longest render: what a WAV file's 32-bit sizes hold at the chip's rate
// (about 12 hours), in mono; a stereo WAV file holds half as much.
inline constexpr double kMaxPlaySeconds = 43'195.0;
inline constexpr double kMaxStereoWavSeconds = 21'597.0;
// A module with no --seconds plays once through to where its order list
// starts over, but no longer than this.
inline constexpr pc::Nanos kMaxModuleLength = 10 * 60 * pc::kNanosPerSecond;

// Parses the arguments after the program's name (host/main/command_line.h).
// Returns "" or a one-line reason (without the program's name).
std::string ParsePlayCommand(std::span<const std::string_view> args, PlayCommand& command);

std::string PlayUsage();

// Exit codes of the tool.
inline constexpr int kPlayOk = 0;
// It played, but an output could not be written (or there is no sound device).
inline constexpr int kPlayOutputFailed = 1;
// Bad arguments, or the input is missing, unreadable or neither a module nor a capture.
inline constexpr int kPlayBadInput = 2;
// Stopped by Ctrl-C (SIGINT), 128 + 2 as shells report it; outputs are complete up to there.
// (The program itself answers SIGTERM and SIGHUP the same way, with 128 + their numbers.)
inline constexpr int kPlayInterrupted = 130;

// What a play input turned out to be.
struct PlayInput {
  enum class Kind { kModule, kCapture };
  Kind kind = Kind::kModule;
  std::string path;
  std::vector<std::uint8_t> module;  // the module's bytes, which the player reads in place
  dro::Capture capture;              // a capture's header; its writes are read as it plays
  dro::Hardware plays_on =
      dro::Hardware::kOpl2;                 // a capture's, by its content (dro/hardware_choice.h)
  std::vector<std::uint8_t> capture_bytes;  // a capture given in memory; empty: read from `path`
  // The input's own length: a module's to where it starts over (at most
  // kMaxModuleLength), a capture's as far as the delays in its data reach.
  pc::Nanos length = 0;
};

// Reads `path` and tells a capture ("DBRAWOPL") from a module. A capture is
// read through once, in pieces, and checked; a module is read whole. Returns
// an empty string, or a one-line reason starting with the path.
std::string ReadPlayInput(const std::string& path, PlayInput& input);
// The same for bytes already in memory (a file dropped onto the web page),
// `name` naming it in the messages.
std::string IdentifyPlayInput(const std::string& name, std::vector<std::uint8_t> bytes,
                              PlayInput& input);

// The board that plays the input: a module plays on the AdLib's YM3812; a
// capture on the YM3812, on two of them (a dual OPL2) or on the YMF262, as
// its content shows (dro::HardwareChoice).
opl::BoardType ChipFor(const PlayInput& input);
// The capture type that names `board`, for a capture of what it played.
dro::Hardware CaptureHardware(opl::BoardType board);

// How long a module plays once through: the machine time of the first timer
// tick at which its order list has started over (or plays nothing any
// more), at most `limit`.
pc::Nanos ModuleLength(std::span<const std::uint8_t> module, pc::Nanos limit);

// The player's place as hitakey-play's status line and the web page show
// it: "NAME: position P  pattern N  row R  m:ss.t / m:ss.t  CHIP", the time
// `t` played of `length` and the chip (opl::Board::description()); without
// `player` (a capture) "NAME:  m:ss.t / m:ss.t  CHIP".
std::string PlayStatusText(std::string_view name, const Player* player, pc::Nanos t,
                           pc::Nanos length, std::string_view chip);

// Plays a capture's writes (of both banks or chips, as 9-bit registers) that
// come before `duration` into `sink`, at their times, reading the file as it
// goes, then the sink's Finish at `duration`. Returns what Finish returns, or why the file could
// not be read.
std::string PlayCapture(const PlayInput& input, pc::Nanos duration, TimedOplSink& sink);

}  // namespace hsc
