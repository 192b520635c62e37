// The signals the terminal front end answers, for the one front end that
// holds the terminal at a time. Handlers only set a flag and wake the
// front end's wait through a pipe; the front end acts on them between
// frames. The crash handlers are the exception: they put the saved terminal
// settings back themselves, with nothing but async-signal-safe calls.
#pragma once

#include <termios.h>

#include <string_view>

namespace host {

// Escape sequences that give a terminal back: SGR reset, the cursor's
// default style, the cursor shown, the normal screen.
inline constexpr std::string_view kGiveBackSequence = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
// The same on a Linux console whose palette was set: the palette reset
// (ESC ] R) first.
inline constexpr std::string_view kGiveBackWithPaletteSequence =
    "\x1b]R\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

class SignalWatch {
 public:
  // Catches SIGTERM, SIGHUP, SIGINT, SIGQUIT (end the run), SIGWINCH,
  // SIGTSTP and SIGCONT; returns the fd that becomes readable when one came
  // (-1 if no pipe could be made: the wait then ends on its own time).
  int Install();
  // Puts back the handlers found by Install and closes the pipe.
  void Uninstall();
  // Empties the wake pipe.
  void Drain();

  // Each returns what came since it was last asked, and forgets it.
  int TakeEndSignal();  // the signal number, or 0
  bool TakeResize();
  bool TakeStop();
  bool TakeContinue();
};

// The last resort: while armed, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and
// a process exit write kGiveBackSequence (kGiveBackWithPaletteSequence with
// `reset_palette`) and `saved` back to the terminal before the process goes.
void ArmLastResort(int tty_fd, int output_fd, const termios& saved, bool reset_palette = false);
void DisarmLastResort();

}  // namespace host
