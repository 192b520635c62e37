#include "host/process/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/process/scratch.h"

namespace host {
namespace {

volatile std::sig_atomic_t end_signal = 0;
std::atomic<bool> end_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set by the signal handler");
volatile std::sig_atomic_t answering = 0;  // SignalAnswer objects alive
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t continued = 0;
int wake_read_fd = -1;
int wake_write_fd = -1;

constexpr std::array<int, 4> kEnding = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 3> kJobControl = {SIGWINCH, SIGTSTP, SIGCONT};
std::array<struct sigaction, kJobControl.size()> job_control_before{};

void Wake() {
  if (wake_write_fd < 0) return;
  const int saved_errno = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(wake_write_fd, &byte, 1);  // a full pipe wakes anyway
  errno = saved_errno;
}

void GiveBackNow();

// The end of the process by an ending signal nothing answers.
void LastResort(int signal_number) {
  GiveBackNow();
  RemoveScratch();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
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
      if (answering == 0 || end_signal != 0) {
        LastResort(signal_number);
        return;
      }
      end_signal = signal_number;
      end_asked.store(true);
      break;
  }
  Wake();
}

void Handle(int signal_number, struct sigaction* before) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, before);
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

void InstallSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  int fds[2] = {-1, -1};
  if (pipe(fds) == 0) {
    for (int fd : fds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wake_read_fd = fds[0];
    wake_write_fd = fds[1];
  }
  for (const int signal_number : kEnding) Handle(signal_number, nullptr);
  // A capture to a closed pipe fails as a write, reported, instead of
  // ending the process with the private folder left behind.
  signal(SIGPIPE, SIG_IGN);
}

SignalAnswer::SignalAnswer() {
  InstallSignals();
  answering = answering + 1;
}

SignalAnswer::~SignalAnswer() {
  answering = answering - 1;
}

int EndSignal() {
  return end_signal;
}

const std::atomic<bool>& EndAsked() {
  return end_asked;
}

namespace {

// The terminal's answer while it is installed.
SignalAnswer* terminal_answer = nullptr;

}  // namespace

int SignalWatch::Install() {
  InstallSignals();
  if (terminal_answer == nullptr) terminal_answer = new SignalAnswer;
  end_signal = 0;
  end_asked.store(false);
  resized = 0;
  stop_asked = 0;
  continued = 0;
  for (std::size_t i = 0; i < kJobControl.size(); ++i) {
    Handle(kJobControl[i], &job_control_before[i]);
  }
  return wake_read_fd;
}

void SignalWatch::Uninstall() {
  for (std::size_t i = 0; i < kJobControl.size(); ++i) {
    sigaction(kJobControl[i], &job_control_before[i], nullptr);
  }
  delete terminal_answer;
  terminal_answer = nullptr;
}

void SignalWatch::Drain() {
  if (wake_read_fd < 0) return;
  char bytes[64];
  while (read(wake_read_fd, bytes, sizeof bytes) > 0) {
  }
}

namespace {

// Reads a flag and clears it. A signal between the two is not lost: it
// sets the flag again, and its byte in the wake pipe brings the next look.
int Take(volatile std::sig_atomic_t& flag) {
  const int value = flag;
  flag = 0;
  return value;
}

}  // namespace

int SignalWatch::TakeEndSignal() {
  // Noted still for the last resort of a second signal.
  return end_signal;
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
