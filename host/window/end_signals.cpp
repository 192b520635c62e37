/*
 * Records the first ending signal in one process-wide flag that Pending reads, with the earlier
 * handlers kept in `before`, so only one EndSignals may live at a time.
 */
#include "host/window/end_signals.h"

#include <array>
#include <csignal>

namespace host {
namespace {

volatile std::sig_atomic_t pending = 0;

constexpr std::array<int, 4> kEnding = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
std::array<struct sigaction, kEnding.size()> before{};

void OnSignal(int signal_number) {
  if (pending == 0) pending = signal_number;
}

}  // namespace

EndSignals::EndSignals() {
  pending = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Restartable system calls interrupted by a signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEnding.size(); ++i) sigaction(kEnding[i], &action, &before[i]);
}

EndSignals::~EndSignals() {
  for (std::size_t i = 0; i < kEnding.size(); ++i) sigaction(kEnding[i], &before[i], nullptr);
}

int EndSignals::Pending() const {
  return pending;
}

}  // namespace host
