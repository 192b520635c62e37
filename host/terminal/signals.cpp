/*
 * Signal handlers record what came in flags and write a byte to a non-blocking pipe, so a wait on
 * its read end wakes and ordinary code can take the flags later. Separately, an armed last resort
 * writes an escape sequence and restores saved terminal settings on a crash signal or at exit. All
 * state is file-wide, because a handler receives just the signal number. After a wake, drain the
 * pipe before taking the flags: a signal arriving in between then leaves its byte for the next
 * wait.
 */
#include "host/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace host {
namespace {

volatile std::sig_atomic_t end_signal = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t continued = 0;
int wake_read_fd = -1;
int wake_write_fd = -1;

constexpr std::array<int, 7> kWatched = {SIGTERM,  SIGHUP,  SIGINT, SIGQUIT,
                                         SIGWINCH, SIGTSTP, SIGCONT};
std::array<struct sigaction, kWatched.size()> watched_before{};

void Wake() {
  if (wake_write_fd < 0) return;
  // The interrupted code may be about to read errno, which a failed write would change.
  const int saved_errno = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(wake_write_fd, &byte, 1);  // a full pipe wakes anyway
  errno = saved_errno;
}

void OnSignal(int signal_number) {
  switch (signal_number) {
    case SIGWINCH:
      resized = 1;
      break;
    case SIGTSTP:
      stop_asked = 1;
      break;
    case SIGCONT:
      continued = 1;
      break;
    default:
      // The first ending signal is kept until taken: SIGTERM followed by SIGINT still reports
      // SIGTERM.
      if (end_signal == 0) end_signal = signal_number;
      break;
  }
  Wake();
}

// ---- The last resort --------------------------------------------------------

volatile std::sig_atomic_t armed = 0;
int last_resort_tty_fd = -1;
int last_resort_output_fd = -1;
termios last_resort_saved{};
std::string_view last_resort_give_back = kGiveBackSequence;
bool exit_hook_registered = false;

constexpr std::array<int, 5> kCrashes = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, kCrashes.size()> crashes_before{};

void GiveBackNow() {
  if (armed == 0) return;
  // Cleared before the work, so a crash in here or a later exit does not repeat it.
  armed = 0;
  [[maybe_unused]] const ssize_t n =
      write(last_resort_output_fd, last_resort_give_back.data(), last_resort_give_back.size());
  tcsetattr(last_resort_tty_fd, TCSANOW, &last_resort_saved);
}

void OnCrash(int signal_number) {
  GiveBackNow();
  // SA_RESETHAND put the default action back; it ends the process once
  // this handler returns (a fault repeats, a raised signal is delivered).
  raise(signal_number);
}

void OnExit() {
  GiveBackNow();
}

}  // namespace

int SignalWatch::Install() {
  end_signal = 0;
  resized = 0;
  stop_asked = 0;
  continued = 0;
  int fds[2] = {-1, -1};
  if (pipe(fds) == 0) {
    for (int fd : fds) {
      // Without O_NONBLOCK, a full pipe would block the handler and an empty one would block
      // Drain.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wake_read_fd = fds[0];
    wake_write_fd = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kWatched.size(); ++i) {
    sigaction(kWatched[i], &action, &watched_before[i]);
  }
  return wake_read_fd;
}

void SignalWatch::Uninstall() {
  // Handlers go back before the pipe closes, so OnSignal cannot write to a closed or reused
  // descriptor.
  for (std::size_t i = 0; i < kWatched.size(); ++i) {
    sigaction(kWatched[i], &watched_before[i], nullptr);
  }
  if (wake_read_fd >= 0) close(wake_read_fd);
  if (wake_write_fd >= 0) close(wake_write_fd);
  wake_read_fd = -1;
  wake_write_fd = -1;
}

void SignalWatch::Drain() {
  if (wake_read_fd < 0) return;
  char bytes[64];
  // With 70 bytes waiting, the reads give 64, then 6, then -1 on the empty pipe, which ends the
  // loop.
  while (read(wake_read_fd, bytes, sizeof bytes) > 0) {
  }
}

// Reads a flag and clears it. A signal between the two is not lost: it
// sets the flag again, and its byte in the wake pipe brings the next look.
int Take(volatile std::sig_atomic_t& flag) {
  const int value = flag;
  flag = 0;
  return value;
}

int SignalWatch::TakeEndSignal() {
  return Take(end_signal);
}

bool SignalWatch::TakeResize() {
  return Take(resized) != 0;
}

bool SignalWatch::TakeStop() {
  return Take(stop_asked) != 0;
}

bool SignalWatch::TakeContinue() {
  return Take(continued) != 0;
}

void ArmLastResort(int tty_fd, int output_fd, const termios& saved, bool reset_palette) {
  last_resort_give_back = reset_palette ? kGiveBackWithPaletteSequence : kGiveBackSequence;
  last_resort_tty_fd = tty_fd;
  last_resort_output_fd = output_fd;
  last_resort_saved = saved;
  // An atexit hook cannot be withdrawn, so it is registered once and `armed` decides whether it
  // acts; a failed registration is tried again at the next arming.
  if (!exit_hook_registered) {
    exit_hook_registered = std::atexit(OnExit) == 0;
  }
  struct sigaction action {};
  action.sa_handler = OnCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kCrashes.size(); ++i) {
    sigaction(kCrashes[i], &action, &crashes_before[i]);
  }
  // Set last, so that GiveBackNow acts only once the descriptors, settings and sequence are in
  // place.
  armed = 1;
}

void DisarmLastResort() {
  if (armed == 0) return;
  armed = 0;
  for (std::size_t i = 0; i < kCrashes.size(); ++i) {
    sigaction(kCrashes[i], &crashes_before[i], nullptr);
  }
}

}  // namespace host
