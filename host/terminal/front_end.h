// The terminal front end: shows the modelled PC's screen in the terminal the
// program was started from, in real time, and types the keys pressed there
// into the PC's keyboard. It owns the terminal from Start to Stop and gives
// it back as it found it on every way out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/console_palette.h"
#include "host/terminal/input.h"
#include "host/terminal/look.h"
#include "host/terminal/renderer.h"
#include "pc/host.h"
#include "pc/video.h"

namespace host {

// Synchronized output (DEC private mode 2026): a terminal that knows it
// shows what comes between the two at once; others ignore both.
inline constexpr std::string_view kBeginFrame = "\x1b[?2026h";
inline constexpr std::string_view kEndFrame = "\x1b[?2026l";

struct TerminalOptions {
  int input_fd = 0;
  int output_fd = 1;
  // As ChooseColourMode (colour_choice.h) decided.
  ColourMode colour_mode = ColourMode::kTrueColour;
  // Machine time's source; empty for the steady clock since construction.
  std::function<pc::Nanos()> clock;
};

// One at a time in a process: the signals it answers are the process's.
class TerminalFrontEnd final : public pc::Host {
 public:
  // "" when both are terminals; otherwise what to tell the user.
  [[nodiscard]] static std::string CheckTerminal(int input_fd = 0, int output_fd = 1);

  explicit TerminalFrontEnd(TerminalOptions options = {});
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;
  // Gives the terminal back if that has not been done (an exception on its
  // way out passes here).
  ~TerminalFrontEnd() override;

  // Raw input without signals from the keyboard, the alternate screen, the
  // cursor hidden, handlers for the signals that end, stop, resume or resize.
  // Throws std::system_error when the terminal cannot be set up.
  void Start();
  // Gives the terminal back exactly as Start found it: its settings, the
  // console's palette where it was set, SGR reset, the cursor visible in its default style, the
  // normal screen. With `final_screen` (a normal end) the top of that screen down to its cursor
  // stays visible above the shell's prompt. Does nothing when not started.
  void Stop(const pc::VideoState* final_screen = nullptr);
  // Writes bytes as they are: what the program wrote to DOS's standard
  // output, once the terminal is given back.
  void WriteStandardOutput(std::string_view bytes);

  pc::Nanos Now() const override;
  // Shows the screen when it changed, each frame one synchronized update
  // (on the Linux console with the palette set first), then waits for input or `until`,
  // typing what comes in. Throws pc::PowerOff{128 + signal} once SIGTERM,
  // SIGHUP, SIGINT or SIGQUIT came, and {128 + SIGHUP} when the terminal
  // went away.
  void IdleUntil(pc::Machine& machine, pc::Nanos until) override;

 private:
  bool SetsConsolePalette() const;
  void EnterTerminal();
  void LeaveTerminal(const pc::VideoState* final_screen);
  void HandleSignals();
  void Suspend();
  void ShowScreen(const pc::VideoState& video);
  void ReadInput(pc::Machine& machine);
  void Deliver(pc::Machine& machine);
  TerminalSize QuerySize() const;
  bool WriteAll(std::string_view bytes) const;
  [[noreturn]] void HungUp() const;

  TerminalOptions options_;
  std::int64_t epoch_ns_ = 0;  // steady clock at construction
  pc::Nanos paused_ns_ = 0;    // time spent stopped, not machine time
  bool active_ = false;
  struct Settings;                   // the terminal's settings as Start found them
  std::unique_ptr<Settings> saved_;  // (kept out of this header: no termios for its users)
  TerminalSize size_{};
  TerminalRenderer renderer_;
  std::optional<ConsolePalette> console_palette_;  // as last set; unknown: set all
  std::string frame_bytes_;
  bool redraw_ = true;
  std::uint64_t shown_generation_ = 0;
  std::array<std::uint8_t, pc::kPageBytes> shown_text_{};
  InputParser parser_;
  std::vector<InputEvent> events_;
  std::string final_bytes_;
};

}  // namespace host
