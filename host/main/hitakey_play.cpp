// hitakey-play: plays an HSC-Tracker module or a DOSBox Raw OPL capture on a
// modelled AdLib, through the sound device or into files (see
// music/hsc/play_command.h and host/audio/play.h).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string_view>
#include <vector>

#include "host/main/play.h"

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int) {
  interrupted.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  // The first Ctrl-C stops the play cleanly; a second one, should that hang,
  // ends the process as usual.
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  host::PlayContext context;
  context.out = &std::cout;
  context.err = &std::cerr;
  context.err_is_terminal = isatty(STDERR_FILENO) != 0;
  context.interrupted = &interrupted;
  return host::RunPlayCommand(args, context);
}
