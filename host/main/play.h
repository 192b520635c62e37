// The hitakey-play command (its arguments and inputs: host/main/play_command.h):
// a module or a capture played through the sound device in real time, or
// rendered into a WAV file and/or a capture as fast as it goes.
#pragma once

#include <atomic>
#include <ostream>
#include <span>
#include <string_view>

#include "host/sound/live_audio.h"
#include "host/terminal/colour_choice.h"
#include "host/window/window_host.h"

namespace host {

struct PlayContext {
  std::ostream* out = nullptr;  // usage
  std::ostream* err = nullptr;  // messages, the status line
  // A status line, kept up to date in place, while it plays or renders;
  // only when `err` is a terminal, as a log would fill with its updates.
  bool err_is_terminal = false;
  // Set (by the signal handler, host/process/signals.h) to stop: silence at once, files completed
  // up to there, exit code 130. Null: never stopped.
  const std::atomic<bool>* interrupted = nullptr;
  LiveAudioOptions audio;
  // Standard input and output are a terminal: the player's screen is shown
  // there.
  bool terminal = false;
  TerminalEnvironment environment;  // TERM, COLORTERM, NO_COLOR
  DisplayEnvironment display;       // for --window
};

// Runs the whole command; returns its exit code (hsc::kPlay...).
int RunPlayCommand(std::span<const std::string_view> args, const PlayContext& context);

}  // namespace host
