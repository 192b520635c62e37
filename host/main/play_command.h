// The hitakey-play command's inputs: its arguments and the file it plays.
//
//   hitakey-play FILE [--seconds S] [--wav FILE] [--dro FILE]
//
// FILE is an HSC-Tracker module or a DOSBox Raw OPL capture (versions 0.1
// and 2.0), told apart by content. Without --wav or --dro it plays through
// the sound device. The command itself, which needs the synthesizer and the
// sound device, is host::RunPlayCommand (host/audio/play.h); this part knows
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
#include "pc/time.h"

namespace hsc {

struct PlayCommand {
  std::string input_path;
  std::optional<double> seconds;  // none: the input's own length
  std::string dro_path;           // empty: no capture
  std::string wav_path;           // empty: no sound file
  bool help = false;
  // Neither file named: the sound device plays it.
  bool live() const { return dro_path.empty() && wav_path.empty(); }
};

struct ParsedPlayCommand {
  PlayCommand command;
  std::string error;  // empty when the arguments were understood
};

inline constexpr double kMaxPlaySeconds = 86'400.0;
// A module with no --seconds plays once through to where its order list
// starts over, but no longer than this.
inline constexpr pc::Nanos kMaxModuleLength = 10 * 60 * pc::kNanosPerSecond;

// Parses the arguments after the program's name.
ParsedPlayCommand ParsePlayCommand(std::span<const std::string_view> args);

std::string PlayUsage();

// Exit codes of the tool.
inline constexpr int kPlayOk = 0;
// It played, but an output could not be written (or there is no sound device).
inline constexpr int kPlayOutputFailed = 1;
// Bad arguments, or the input is missing, unreadable or neither a module nor a capture.
inline constexpr int kPlayBadInput = 2;
// Stopped by Ctrl-C (SIGINT), 128 + 2 as shells report it; outputs are complete up to there.
inline constexpr int kPlayInterrupted = 130;

// What a play input turned out to be.
struct PlayInput {
  enum class Kind { kModule, kCapture };
  Kind kind = Kind::kModule;
  std::vector<std::uint8_t> module;  // the module's bytes, which the player reads in place
  dro::Capture capture;
  // The input's own length: a module's to where it starts over (at most
  // kMaxModuleLength), a capture's as long as its header or its last write.
  pc::Nanos length = 0;
};

// Reads `path` and tells a capture ("DBRAWOPL") from a module. Returns an
// empty string, or a one-line reason starting with the path.
std::string ReadPlayInput(const std::string& path, PlayInput& input);
// The same for `bytes` already read from the file `path` (a web page's
// dropped file has no path of its own).
std::string IdentifyPlayInput(const std::string& path, std::vector<std::uint8_t> bytes,
                              PlayInput& input);

// How long a module plays once through: the machine time of the first timer
// tick at which its order list has started over (or plays nothing any
// more), at most `limit`.
pc::Nanos ModuleLength(std::span<const std::uint8_t> module, pc::Nanos limit);

// Plays a capture's first-chip writes that come before `duration` into
// `sink`, at their times, then the sink's Finish at `duration`. Returns
// what Finish returns.
std::string PlayCapture(const dro::Capture& capture, pc::Nanos duration, TimedOplSink& sink);

}  // namespace hsc
