// The hitakey-play command line:
//
//   hitakey-play [OPTION]... FILE...
//
// Each FILE is any file the format table takes (play/formats.h): an
// HSC-Tracker or RAD module, a DOSBox Raw OPL capture (versions 0.1 and 2.0;
// OPL2, dual OPL2 or OPL3), a VGM file (a VGZ inflated first) or a RAW
// capture, told apart by content, or an IMF file, by its name; "-" is
// standard input. They
// play one after another. In a terminal it shows the player's screen and
// plays through the sound device; --window shows the screen in the VGA
// window; --headless plays in machine time. --wav, --audio, --dro or --trace alone
// render one file as fast as it goes. The command itself is
// host::RunPlayCommand (host/main/play.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/capture/video_settings.h"
#include "host/terminal/colour_choice.h"
#include "pc/time.h"

namespace hsc {

struct PlayCommand {
  std::string input_path;                // the first of them
  std::vector<std::string> input_paths;  // every FILE, in order
  std::optional<double> seconds;         // none: the input's own length
  std::string dro_path;                  // empty: no capture
  std::string wav_path;                  // empty: no sound file
  std::string audio_path;                // empty: none; else .wav, .flac, .opus, .ogg or .mp3
  std::string trace_path;                // empty: no trace
  bool stereo = false;                   // an OPL2 (a module, an OPL2 capture) on both sides
  int loops = 1;                         // times through a module, a VGM file's loop, an IMF file
  std::uint32_t imf_rate_hz = 0;         // an IMF file's tick rate; 0: by its name
  std::optional<double> fade;            // seconds faded out at each file's end
  bool headless = false;                 // machine time, no terminal, window or sound device
  bool window = false;                   // the VGA window
  std::string png_path;                  // the player's screen at the end, as the VGA shows it
  std::string screen_path;               // its 4,000 bytes
  std::string stems_dir;                 // a WAV file for each voice, in this folder
  std::string video_path;                // the screen and the sound, .mkv or .mp4
  host::ColourChoice color = host::ColourChoice::kAuto;
  bool help = false;
  bool version = false;
  // No file named: the sound device plays it.
  bool live() const {
    return dro_path.empty() && wav_path.empty() && audio_path.empty() && trace_path.empty() &&
           stems_dir.empty() && video_path.empty();
  }
  // Played by the player (host/main/player.h): the screen shown or
  // captured, several files, loops or a fade; else one file rendered, or
  // played with the status line, as it goes.
  bool player(bool in_terminal) const {
    return headless || window || !png_path.empty() || !screen_path.empty() || !stems_dir.empty() ||
           !video_path.empty() || input_paths.size() > 1 || loops > 1 || fade.has_value() ||
           (live() && in_terminal);
  }
};

// --audio names a .wav file: the --wav capture, with its limits.
inline bool AudioIsWav(const PlayCommand& c) {
  return !c.audio_path.empty() && host::AudioFormatOfPath(c.audio_path) == host::AudioFormat::kWav;
}

// The longest render: what a WAV file's 32-bit sizes hold at the chip's rate
// (about 12 hours), in mono; a stereo WAV file holds half as much.
inline constexpr double kMaxPlaySeconds = 43'195.0;
inline constexpr double kMaxStereoWavSeconds = 21'597.0;
// The most times through a module's order list --loops takes.
inline constexpr int kMaxLoops = 1000;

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
