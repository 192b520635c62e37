// The process's signals, all in one home: one handler for every signal the
// programs catch, installed once by each program's main, so that what a
// signal does never hangs on the order in which parts of the program set
// their handlers up.
//
// The signals that end a run (SIGTERM, SIGHUP, SIGINT, SIGQUIT): while a
// front end answers them (a SignalAnswer lives: the terminal, the window,
// hitakey-play), the first is noted, its wait is woken through the wake
// pipe, and it ends the run itself, files completed, with 128 + the
// signal's number. Without one, or at a second signal the first did not yet
// end, the last resort: the terminal is given back, the scratch (the private
// DOS folder, the captures' temporary files: host/process/scratch.h) is
// removed, and the process ends by the signal as it would have. The handler
// uses nothing but async-signal-safe calls.
//
// The terminal's job control and resizes (SIGWINCH, SIGTSTP, SIGCONT) are
// noted the same way while the terminal watches them (SignalWatch). A
// write to a closed pipe fails and is reported instead of ending the
// process (SIGPIPE is ignored).
#pragma once

#include <termios.h>

#include <atomic>
#include <string_view>

namespace host {

// Once, first thing in main.
void InstallSignals();

// While one lives, the ending signals are the run's to answer.
class SignalAnswer {
 public:
  SignalAnswer();
  ~SignalAnswer();
  SignalAnswer(const SignalAnswer&) = delete;
  SignalAnswer& operator=(const SignalAnswer&) = delete;
};

// The first ending signal noted, or 0; it stays noted.
int EndSignal();
// True once an ending signal has been noted (for a loop that polls).
const std::atomic<bool>& EndAsked();

// Escape sequences that give a terminal back: SGR reset, the cursor's
// default style, the cursor shown, the normal screen.
inline constexpr std::string_view kGiveBackSequence = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
// The same on a Linux console whose palette was set: the palette reset
// (ESC ] R) first.
inline constexpr std::string_view kGiveBackWithPaletteSequence =
    "\x1b]R\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

// The terminal front end's signals, for the one front end that holds the
// terminal at a time: it answers the ending signals and watches job
// control and resizes while installed. It acts on them between frames.
class SignalWatch {
 public:
  // Returns the fd that becomes readable when a signal came (-1 if no pipe
  // could be made: the wait then ends on its own time).
  int Install();
  void Uninstall();
  // Empties the wake pipe.
  void Drain();

  // Each returns what came since it was last asked, and forgets it.
  int TakeEndSignal();  // the signal number, or 0
  bool TakeResize();
  bool TakeStop();
  bool TakeContinue();
};

// The terminal's last resort: while armed, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, a process exit and an ending signal's last resort write
// kGiveBackSequence (kGiveBackWithPaletteSequence with `reset_palette`)
// and `saved` back to the terminal before the process goes.
void ArmLastResort(int tty_fd, int output_fd, const termios& saved, bool reset_palette = false);
void DisarmLastResort();

}  // namespace host
