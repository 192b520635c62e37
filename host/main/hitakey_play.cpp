// hitakey-play: plays an HSC-Tracker module or a DOSBox Raw OPL capture on a
// modelled AdLib, through the sound device or into files (see
// host/main/play_command.h and host/main/play.h).
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "host/main/play.h"
#include "host/main/play_command.h"
#include "host/process/signals.h"
#include "host/terminal/terminfo.h"
#include "host/window/window_host.h"

int main(int argc, char** argv) {
  // The first Ctrl-C, SIGTERM, SIGHUP or SIGQUIT stops the play cleanly,
  // files completed; a second one, should that hang, ends the process as
  // usual (host/process/signals.h).
  host::InstallSignals();
  const host::SignalAnswer answer;

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  host::PlayContext context;
  context.out = &std::cout;
  context.err = &std::cerr;
  context.err_is_terminal = isatty(STDERR_FILENO) != 0;
  context.interrupted = &host::EndAsked();
  context.terminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
  context.environment = host::ReadTerminalEnvironment();
  context.display = host::ReadDisplayEnvironment();
  const int code = host::RunPlayCommand(args, context);
  if (code == hsc::kPlayInterrupted && host::EndSignal() != 0) return 128 + host::EndSignal();
  return code;
}
