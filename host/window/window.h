// The window as the program sees it, whatever draws it: the desktop window
// of the sdl module (host/window/sdl_window.cpp, loaded at run time:
// host/modules/module.h) behind an interface with no SDL in it. The module
// only draws and reads keys; what a key does to the machine, the recording
// chords and the signals that end a run stay in the program
// (host/window/window_host.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/window/layout.h"
#include "pc/time.h"
#include "pc/video.h"
#include "vga/font.h"
#include "vga/vga_frame.h"

namespace host {

// Exit code of a run ended by closing the window, as for Ctrl-Break.
inline constexpr int kWindowClosedExitCode = 255;

// How the picture reaches the window.
enum class Presentation {
  // Through the GPU where there is one; through the window's own pixels
  // where drawing would only be done in software anyway (no GPU, or a
  // software rasteriser such as an X server without one gives).
  kAuto,
  // SDL's renderer: the frame as a texture, widened by whole pixels, then
  // scaled smoothly the rest of the way (sharp but even).
  kRenderer,
  // The window's own 32-bit pixels, scaled by nearest neighbour on the CPU,
  // and only the lines that changed sent to the display.
  kWindowSurface,
};

// The desktop the window is to appear on, as the environment names it: read
// once by the entry point, passed in by tests. Unset is nullopt.
struct DisplayEnvironment {
  std::optional<std::string> display;          // DISPLAY: an X server
  std::optional<std::string> wayland_display;  // WAYLAND_DISPLAY
  std::optional<std::string> video_driver;     // SDL_VIDEODRIVER: a driver asked for by name
};

// A function key pressed, and the modifiers held with it: the window's
// recording chords are of these.
struct KeyChord {
  int function_key = 0;  // 1 to 12: F1 to F12
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool operator==(const KeyChord&) const = default;
};

// What the window hands on and asks while it runs.
class WindowInput {
 public:
  // A keystroke word for the BIOS queue, with the BIOS's shift state
  // (0040:0017) as the modifiers stood; Ctrl-Break.
  virtual void TypeKey(std::uint16_t code, std::uint8_t shift_state) = 0;
  virtual void CtrlBreak() = 0;
  // A chord went down: true when it is one of the program's (a recording
  // started or stopped; nothing happens on the key's `repeat`), which the
  // window then takes no further.
  virtual bool Chord(const KeyChord& chord, bool repeat) = 0;
  // The signal that ends the run (SIGTERM, SIGHUP, SIGINT, SIGQUIT), or 0.
  virtual int EndSignal() = 0;

 protected:
  ~WindowInput() = default;
};

class WindowScreen {
 public:
  virtual ~WindowScreen() = default;

  // Real time since the window opened.
  virtual pc::Nanos Now() const = 0;
  // Shows `video` and hands keys to `input` until `until`. Returns 0 at
  // `until`, or the exit code that ends the run at once: 255 when the
  // window was closed, 128 + the number of an ending signal.
  virtual int IdleUntil(const pc::VideoState& video, WindowInput& input, pc::Nanos until) = 0;
  // Keeps the final screen `video` shown, with `exit_code` in the title,
  // until a key, a click or closing the window (full screen and
  // screenshots still work; chords reach `input`). Returns `exit_code`, or
  // 128 + the number of a signal that ended the wait.
  virtual int HoldFinalScreen(const pc::VideoState& video, WindowInput& input, int exit_code) = 0;
  // Where Ctrl+F5 saves its screenshots (the current directory by default).
  virtual void SetScreenshotDirectory(std::string directory) = 0;

  // ---- For tests ----------------------------------------------------------
  // The frame last put on screen.
  virtual const VgaFrame& ShownFrame() const = 0;
  // Reads back, from the renderer, the frame as last uploaded, widened by
  // the layout's whole-pixel factors: `width` x `height` RGB pixels.
  virtual bool ReadPicture(std::vector<std::uint8_t>& rgb, int& width, int& height) = 0;
  // The window's whole output as it was last sent, RGB.
  virtual bool ReadOutput(std::vector<std::uint8_t>& rgb, int& width, int& height) = 0;
  // SDL's number of the window (SDL_GetWindowFromID).
  virtual std::uint32_t WindowId() const = 0;
  virtual bool UsesWindowSurface() const = 0;
  virtual PictureLayout Layout() const = 0;
};

}  // namespace host
