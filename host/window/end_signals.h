// The signals that end a window run: SIGTERM, SIGHUP, SIGINT and SIGQUIT.
// The handler only notes the signal; the window looks at it between its
// short sleeps, closes, silences the sound and ends with 128 + its number,
// as the terminal run does.
#pragma once

namespace host {

class EndSignals {
 public:
  // Catches the four; the handlers found are put back by the destructor.
  EndSignals();
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // The first signal that came, or 0; it stays noted.
  int Pending() const;
};

}  // namespace host
