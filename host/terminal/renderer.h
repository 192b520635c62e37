// Turns the modelled screen into terminal bytes: a pure function from what
// the terminal shows now and what it should show to the bytes between them.
// Only cells whose look changed are sent, SGR only where the style changes
// from one sent cell to the next, and a cursor move only where a run of
// sent cells breaks.
#pragma once

#include <string>
#include <string_view>

#include "host/terminal/look.h"
#include "pc/video.h"

namespace host {

// The SGR state a terminal is left in.
struct SgrPen {
  TerminalColour foreground = kUnknownColour;
  TerminalColour background = kUnknownColour;
  bool blink = false;
  bool operator==(const SgrPen&) const = default;
};

enum class TerminalFrameKind {
  kUnknown,   // whatever the terminal shows is not known: the next frame redraws all
  kScreen,    // the modelled screen, centred
  kTooSmall,  // the terminal cannot hold 80 x 25: a message instead
};

// What a terminal shows (or is to show).
struct TerminalFrame {
  TerminalFrameKind kind = TerminalFrameKind::kUnknown;
  TerminalSize size{};
  ColourMode mode = ColourMode::kTrueColour;
  ScreenLook look{};
  SgrPen pen{};  // set by RenderTerminalFrame: the SGR state after the frame's bytes
};

// Fills `frame` with how `video` looks on a terminal of `size` in `mode`.
void MakeTerminalFrame(const pc::VideoState& video, TerminalSize size, ColourMode mode,
                       TerminalFrame& frame);

// Appends to `out` the bytes that take a terminal showing `previous` to
// showing `next` (nothing when they look alike) and records in next.pen the
// SGR state they leave.
void RenderTerminalFrame(const TerminalFrame& previous, TerminalFrame& next, std::string& out);

// The message shown instead of the screen on a terminal that is too small.
std::string TooSmallMessage(TerminalSize size);

// Keeps the last frame sent and one reused output buffer.
class TerminalRenderer {
 public:
  TerminalRenderer();
  // The bytes that bring the terminal up to date with `video`; empty when
  // nothing changed. Valid until the next call.
  std::string_view Render(const pc::VideoState& video, TerminalSize size, ColourMode mode);
  // The terminal's content is no longer known (a resize, a resume): the next
  // Render redraws everything.
  void Invalidate();

 private:
  TerminalFrame frames_[2];
  int shown_ = 0;  // frames_[shown_] is what the terminal shows
  std::string out_;
};

// The rows of the final screen from the top down to the cursor's row (all
// rows when the cursor is below the screen), in their colours, trailing
// blanks trimmed, for the normal screen once the show is over: what DOS
// left above the prompt. Ends with SGR reset.
void AppendFinalScreen(const pc::VideoState& video, ColourMode mode, std::string& out);

}  // namespace host
