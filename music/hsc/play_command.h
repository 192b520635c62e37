// The hitakey-play command: plays an HSC module's register writes for some
// machine seconds into outputs named on the command line.
//
//   hitakey-play MODULE.hsc [--seconds S] --dro FILE
//
// Option parsing, reading the module and the outputs are kept apart, so that
// more inputs (a capture to replay) and outputs (a sound render, the sound
// card) are new sinks and a new branch in RunPlayCommand, not a new tool.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace hsc {

struct PlayCommand {
  std::string module_path;
  double seconds = 60.0;  // machine time to play
  std::string dro_path;   // empty: no capture
  bool help = false;
};

struct ParsedPlayCommand {
  PlayCommand command;
  std::string error;  // empty when the arguments were understood
};

inline constexpr double kMaxPlaySeconds = 86'400.0;

// Parses the arguments after the program's name.
ParsedPlayCommand ParsePlayCommand(std::span<const std::string_view> args);

std::string PlayUsage();

// Exit codes of the tool.
inline constexpr int kPlayOk = 0;
inline constexpr int kPlayOutputFailed =
    1;                                   // the module played, but an output could not be written
inline constexpr int kPlayBadInput = 2;  // bad arguments, or the module is missing or no module

// Runs the whole command; messages go to `err`, one line each, usage to `out`.
int RunPlayCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace hsc
