// hitakey-play: plays an HSC-Tracker module or a DOSBox Raw OPL capture on a
// modelled AdLib, through the sound device or into files (see
// host/main/play_command.h and host/main/play.h).
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "host/main/play.h"
#include "host/main/play_command.h"
#include "host/main/scratch.h"
#include "host/terminal/terminfo.h"

namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnStop(int signal_number) {
  // A second signal, should the first not be answered: the process goes,
  // its outputs' temporary files with it.
  int first = 0;
  if (!stop_signal.compare_exchange_strong(first, signal_number)) {
    host::RemoveScratch();
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
    return;
  }
  interrupted.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  // The first Ctrl-C, SIGTERM or SIGHUP stops the play cleanly, files
  // completed; a second one, should that hang, ends the process as usual.
  struct sigaction action {};
  action.sa_handler = &OnStop;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
  // An output to a closed pipe fails as a write and is reported.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  host::PlayContext context;
  context.out = &std::cout;
  context.err = &std::cerr;
  context.err_is_terminal = isatty(STDERR_FILENO) != 0;
  context.interrupted = &interrupted;
  context.terminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
  context.environment = host::ReadTerminalEnvironment();
  context.display = host::ReadDisplayEnvironment();
  const int code = host::RunPlayCommand(args, context);
  if (code == hsc::kPlayInterrupted && stop_signal.load() != 0) return 128 + stop_signal.load();
  return code;
}
