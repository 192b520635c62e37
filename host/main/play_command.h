// The hitakey-play command line:
//
//   hitakey-play [--seconds S] [--loops N] [--imf-rate HZ] [--wav FILE] [--dro FILE]
//                [--trace FILE] [--stereo] FILE
//
// FILE is any file the format table takes (play/formats.h): an HSC-Tracker
// module, a DOSBox Raw OPL capture (versions 0.1 and 2.0; OPL2, dual OPL2
// or OPL3), a VGM file (a VGZ inflated first), a RAW capture, told apart by
// content, or an IMF file, by its name; "-" is standard input. Without --wav,
// --dro or --trace it plays through the sound device. The command itself is
// host::RunPlayCommand (host/main/play.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/time.h"

namespace hsc {

struct PlayCommand {
  std::string input_path;
  std::optional<double> seconds;  // none: the input's own length
  std::string dro_path;           // empty: no capture
  std::string wav_path;           // empty: no sound file
  std::string trace_path;         // empty: no trace
  bool stereo = false;            // an OPL2 (a module, an OPL2 capture) on both sides
  int loops = 1;                  // times through a module, a VGM file's loop, an IMF file
  std::uint32_t imf_rate_hz = 0;  // an IMF file's tick rate; 0: by its name
  bool help = false;
  bool version = false;
  // No file named: the sound device plays it.
  bool live() const { return dro_path.empty() && wav_path.empty() && trace_path.empty(); }
};

// The longest render: what a WAV file's 32-bit sizes hold at the chip's rate
// (about 12 hours), in mono; a stereo WAV file holds half as much.
inline constexpr double kMaxPlaySeconds = 43'195.0;
inline constexpr double kMaxStereoWavSeconds = 21'597.0;
// The most times through --loops asks for.
inline constexpr int kMaxLoops = 1'000;

// Parses the arguments after the program's name (host/main/command_line.h).
// Returns "" or a one-line reason (without the program's name).
[[nodiscard]] std::string ParsePlayCommand(std::span<const std::string_view> args,
                                           PlayCommand& command);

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

}  // namespace hsc
