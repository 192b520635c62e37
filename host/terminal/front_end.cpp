/*
 * Runs the terminal as the PC's screen and keyboard while the machine idles. Start saves the
 * terminal's settings and takes it over; IdleUntil then loops over signals, screen, expired input
 * and a wait for bytes or a signal, and Stop gives everything back. Suspending goes through the
 * same leave and enter steps, so both paths restore and redraw alike. A lost terminal or an ending
 * signal leaves the loop as a PowerOff exception carrying the exit status.
 */
#include "host/terminal/front_end.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "host/process/signals.h"
#include "pc/machine.h"

namespace host {
namespace {

// The alternate screen (with the cursor saved), the cursor hidden.
constexpr std::string_view kTakeOverSequence = "\x1b[?1049h\x1b[?25l";

// Without a size from the terminal, take the PC's own.
constexpr TerminalSize kFallbackSize = {pc::kTextColumns, pc::kTextRows};

std::int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

termios RawMode(termios mode) {
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG off: Ctrl-C, Ctrl-Z and Ctrl-\ arrive as bytes, and the PC decides.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  // A read waits for at least one byte, so ReadInput can take a result of 0 as the end of the
  // terminal; with VMIN at 0 it could just mean that no key was pressed.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

SignalWatch signals;
int wake_fd = -1;

}  // namespace

struct TerminalFrontEnd::Settings {
  termios mode{};
};

std::string TerminalFrontEnd::CheckTerminal(int input_fd, int output_fd) {
  if (isatty(input_fd) && isatty(output_fd)) return {};
  return "hitakey: a terminal is needed to show the show (or use --headless)";
}

TerminalFrontEnd::TerminalFrontEnd(TerminalOptions options)
    : options_(std::move(options)), epoch_ns_(SteadyNanos()), saved_(std::make_unique<Settings>()) {
  events_.reserve(64);
  frame_bytes_.reserve(static_cast<std::size_t>(kScreenCells) * 48);
}

bool TerminalFrontEnd::SetsConsolePalette() const {
  return options_.colour_mode == ColourMode::kConsolePalette;
}

TerminalFrontEnd::~TerminalFrontEnd() {
  Stop();
}

pc::Nanos TerminalFrontEnd::Now() const {
  // Time spent suspended is taken out: 12 s on the clock with a 5 s stop reads as 7 s.
  const pc::Nanos raw = options_.clock ? options_.clock() : SteadyNanos() - epoch_ns_;
  return raw - paused_ns_;
}

void TerminalFrontEnd::Start() {
  if (active_) return;
  if (tcgetattr(options_.input_fd, &saved_->mode) != 0) {
    throw std::system_error(errno, std::generic_category(),
                            "hitakey: cannot read the terminal's settings");
  }
  wake_fd = signals.Install();
  // Set before EnterTerminal, whose failure path calls Stop: were it still false, Stop would
  // return at once and leave the signals installed and the last resort armed.
  active_ = true;
  EnterTerminal();
}

void TerminalFrontEnd::EnterTerminal() {
  const termios raw = RawMode(saved_->mode);
  // Armed before the settings change, so a crash at any point after that still gives the terminal
  // back.
  ArmLastResort(options_.input_fd, options_.output_fd, saved_->mode, SetsConsolePalette());
  if (tcsetattr(options_.input_fd, TCSANOW, &raw) != 0) {
    // Kept because the calls inside Stop may overwrite errno.
    const int error = errno;
    Stop();
    throw std::system_error(error, std::generic_category(), "hitakey: cannot set the terminal up");
  }
  WriteAll(kTakeOverSequence);
  size_ = QuerySize();
  // What was shown before no longer counts on the new screen: the next frame is drawn even if the
  // text is unchanged, and all sixteen palette entries are sent again.
  redraw_ = true;
  renderer_.Invalidate();
  console_palette_.reset();
}

void TerminalFrontEnd::LeaveTerminal(const pc::VideoState* final_screen) {
  // One write while the terminal is still raw, so the final screen's bytes
  // reach it as they are.
  final_bytes_.assign(SetsConsolePalette() ? kGiveBackWithPaletteSequence : kGiveBackSequence);
  if (final_screen != nullptr) AppendFinalScreen(*final_screen, options_.colour_mode, final_bytes_);
  WriteAll(final_bytes_);
  // TCSADRAIN waits until the bytes just written have gone out before raw mode ends. The last
  // resort stays armed until the settings are back.
  tcsetattr(options_.input_fd, TCSADRAIN, &saved_->mode);
  DisarmLastResort();
}

void TerminalFrontEnd::Stop(const pc::VideoState* final_screen) {
  if (!active_) return;
  // Cleared first, so a second Stop, such as the destructor's, does nothing.
  active_ = false;
  LeaveTerminal(final_screen);
  signals.Uninstall();
  wake_fd = -1;
}

void TerminalFrontEnd::WriteStandardOutput(std::string_view bytes) {
  WriteAll(bytes);
}

TerminalSize TerminalFrontEnd::QuerySize() const {
  winsize size{};
  // The input is asked only when the output gives no size.
  if (ioctl(options_.output_fd, TIOCGWINSZ, &size) != 0 &&
      ioctl(options_.input_fd, TIOCGWINSZ, &size) != 0) {
    return kFallbackSize;
  }
  if (size.ws_col == 0 || size.ws_row == 0) return kFallbackSize;
  return {size.ws_col, size.ws_row};
}

// Goes on after partial writes: if 60 of 100 bytes are taken, the other 40 go in the next turn.
// False means the output failed; ShowScreen treats that as a hangup, while LeaveTerminal carries
// on restoring.
bool TerminalFrontEnd::WriteAll(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = write(options_.output_fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking output that is full is waited for without a time limit, then the write is
      // tried again.
      pollfd out{options_.output_fd, POLLOUT, 0};
      poll(&out, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

void TerminalFrontEnd::HungUp() const {
  throw pc::PowerOff{128 + SIGHUP};
}

void TerminalFrontEnd::Suspend() {
  LeaveTerminal(nullptr);
  const std::int64_t stopped_at = SteadyNanos();
  // SIGSTOP cannot be caught, so the process halts here, with the terminal already given back,
  // until it is continued.
  raise(SIGSTOP);
  // Going on after SIGCONT: the stop is no machine time, and the terminal
  // may have been changed meanwhile, so its settings are read again.
  paused_ns_ += SteadyNanos() - stopped_at;
  // Forgets the SIGCONT that ended this stop; otherwise HandleSignals would take the terminal over
  // a second time.
  signals.TakeContinue();
  if (tcgetattr(options_.input_fd, &saved_->mode) != 0) HungUp();
  EnterTerminal();
}

void TerminalFrontEnd::HandleSignals() {
  // Emptied before the signals are taken: one that comes in between leaves the pipe readable and
  // ends the next wait at once, where draining last could swallow its wake-up.
  signals.Drain();
  if (const int signal_number = signals.TakeEndSignal(); signal_number != 0) {
    // SIGTERM, number 15, ends the run with 143.
    throw pc::PowerOff{128 + signal_number};
  }
  if (signals.TakeStop()) Suspend();
  if (signals.TakeContinue()) {
    // Stopped by someone else's SIGSTOP: take the terminal again.
    EnterTerminal();
  }
  if (signals.TakeResize()) {
    size_ = QuerySize();
    redraw_ = true;
    renderer_.Invalidate();
  }
}

void TerminalFrontEnd::ShowScreen(const pc::VideoState& video) {
  // The text is compared only when no redraw is due and the generation is the same, so an
  // unchanged screen costs one memcmp and no output.
  if (!redraw_ && video.generation == shown_generation_ &&
      std::memcmp(video.text.data(), shown_text_.data(), pc::kPageBytes) == 0) {
    return;
  }
  frame_bytes_.assign(kBeginFrame);
  if (SetsConsolePalette()) {
    if (size_.columns >= pc::kTextColumns && size_.rows >= pc::kTextRows) {
      AppendConsolePalette(video, console_palette_, frame_bytes_);
    } else if (console_palette_) {
      // The message of a terminal too small is in the console's own
      // colours, whatever the DAC holds.
      frame_bytes_ += kResetConsolePalette;
      console_palette_.reset();
    }
  }
  frame_bytes_ += renderer_.Render(video, size_, options_.colour_mode);
  // A frame holding nothing but its opening sequence has no change to show and is not sent.
  if (frame_bytes_.size() > kBeginFrame.size()) {
    frame_bytes_ += kEndFrame;
    if (!WriteAll(frame_bytes_)) HungUp();
  }
  redraw_ = false;
  shown_generation_ = video.generation;
  std::memcpy(shown_text_.data(), video.text.data(), pc::kPageBytes);
}

void TerminalFrontEnd::Deliver(pc::Machine& machine) {
  // A Ctrl-Z among the keys stops the process after the keys before it.
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const InputEvent& event = events_[i];
    switch (event.kind) {
      case InputEvent::Kind::kKeystroke:
        machine.SetShiftState(event.shift_flags);
        machine.TypeKey(event.code);
        break;
      case InputEvent::Kind::kCtrlBreak:
        machine.CtrlBreak();
        break;
      case InputEvent::Kind::kSuspend:
        Suspend();
        break;
    }
  }
  // The list is reused by each pass, so events left in it would be typed again.
  events_.clear();
}

void TerminalFrontEnd::ReadInput(pc::Machine& machine) {
  char bytes[512];
  const ssize_t n = read(options_.input_fd, bytes, sizeof bytes);
  if (n == 0) HungUp();  // end of file: the terminal is gone
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    HungUp();
  }
  parser_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), Now(), events_);
  Deliver(machine);
}

void TerminalFrontEnd::IdleUntil(pc::Machine& machine, pc::Nanos until) {
  for (;;) {
    // These steps run at least once, even when `until` has already passed, so a machine that never
    // has to wait still answers signals and keys.
    HandleSignals();
    ShowScreen(machine.Video());
    const pc::Nanos now = Now();
    parser_.Expire(now, events_);
    Deliver(machine);
    if (now >= until) return;

    pc::Nanos wake_at = until;
    // A deadline of 0 means none. With `until` 40 ms away and a deadline 20 ms away, the wait is
    // 20 ms, and Expire runs on the next pass.
    if (parser_.Deadline() != 0 && parser_.Deadline() < wake_at) wake_at = parser_.Deadline();
    const pc::Nanos wait_ns = wake_at - now;
    const timespec timeout{static_cast<time_t>(wait_ns / pc::kNanosPerSecond),
                           static_cast<long>(wait_ns % pc::kNanosPerSecond)};
    pollfd fds[2] = {{options_.input_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // Without a wake pipe only the terminal is polled.
    const int ready = ppoll(fds, wake_fd >= 0 ? 2 : 1, &timeout, nullptr);
    if (ready <= 0) continue;  // the time is up, or a signal: both seen at the top
    // Input goes before a hangup, so bytes that came before the terminal closed are still
    // delivered.
    if ((fds[0].revents & POLLIN) != 0) {
      ReadInput(machine);
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      HungUp();
    }
  }
}

}  // namespace host
