// The window front end: the PC's monitor and keyboard in a desktop window.
// Machine time is the real clock. While the machine waits, the window shows
// each change of the screen at once, blinks the cursor and blinking text in
// the VGA's rhythm, and hands keys to the PC's keyboard.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <optional>
#include <span>

#include "host/window/end_signals.h"
#include "host/window/layout.h"
#include "host/window/painter.h"
#include "host/window/recorders.h"
#include "pc/host.h"
#include "pc/video.h"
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

DisplayEnvironment ReadDisplayEnvironment();

class WindowHost final : public pc::Host {
 public:
  // Opens the window on the desktop `environment` names into `host` and
  // returns "", or returns a one-line message (what is missing and what to
  // do) when there is none.
  static std::string Open(const VgaFont& font, const DisplayEnvironment& environment,
                          std::unique_ptr<WindowHost>& host,
                          Presentation presentation = Presentation::kAuto);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  pc::Nanos Now() const override;
  // Shows the screen and hands keys to the machine until `until`. Throws
  // PowerOff with 255 when the window is closed, and with 128 + the
  // signal's number after SIGTERM, SIGHUP, SIGINT or SIGQUIT.
  void IdleUntil(pc::Machine& machine, pc::Nanos until) override;

  // Once the program has ended (`exit_code`, by its own end, Ctrl-Break or
  // an error): stops the recordings, then keeps the final screen shown,
  // with the exit code in the title, until a key, a click or closing the
  // window; screenshots and full screen still work. Returns the run's exit
  // code: `exit_code`, or 128 + a signal's number that ended the wait. Does
  // not wait when the window itself switched the machine off.
  int HoldFinalScreen(pc::Machine& machine, int exit_code);

  // Runs just before a closed window or a signal switches the machine off,
  // so that the owner can silence the sound at once.
  void SetPowerOffHook(std::function<void()> hook) { power_off_hook_ = std::move(hook); }
  // What Ctrl+Alt+F5 does: start or stop a recording of the machine.
  void SetRecordHook(std::function<void(pc::Machine&)> hook) { record_hook_ = std::move(hook); }
  // Where Ctrl+F5 saves its screenshots (the current directory by default).
  void SetScreenshotDirectory(std::string directory) { screenshot_dir_ = std::move(directory); }
  // Recordings that keys start and stop (recorders.h); the keys never reach
  // the program.
  void AddCaptureKeys(std::span<const CaptureKey> keys) {
    capture_keys_.insert(capture_keys_.end(), keys.begin(), keys.end());
  }

  // ---- For tests ----------------------------------------------------------
  // The frame last put on screen.
  const VgaFrame& ShownFrame() const { return frame_; }
  // Reads back, from the renderer, the frame as last uploaded, widened by
  // the layout's whole-pixel factors: `width` x `height` RGB pixels.
  bool ReadPicture(std::vector<std::uint8_t>& rgb, int& width, int& height);
  // The window's whole output as it was last sent, RGB.
  bool ReadOutput(std::vector<std::uint8_t>& rgb, int& width, int& height);
  SDL_Window* Window() const { return window_; }
  bool UsesWindowSurface() const { return renderer_ == nullptr; }
  const PictureLayout& Layout() const { return layout_; }

 private:
  WindowHost(const VgaFont& font, SDL_Window* window, SDL_Renderer* renderer);
  // Shows the screen if it looks different now; true when something on it
  // blinks.
  bool ShowIfChanged(const pc::VideoState& video, pc::Nanos now);
  // Sends frame lines [first_line, end_line) to the window, or all of it.
  void Present(int first_line, int end_line, bool whole);
  void Draw();
  void Relayout();
  // Handles one event; throws PowerOff when the window was closed.
  void Handle(const SDL_Event& event, pc::Machine& machine);
  // Resizes, uncovering, lost textures; true when `event` was one.
  bool HandleWindowChange(const SDL_Event& event);
  // Handles one event while the final screen is held; true when it ends
  // the wait.
  bool HandleWhileHolding(const SDL_Event& event);
  [[noreturn]] void SwitchOff(int exit_code);
  void StopRecordings(pc::Nanos now);
  void ToggleFullscreen();
  void SaveScreenshotNow();
  bool ReadTarget(SDL_Texture* target, int width, int height, std::vector<std::uint8_t>& rgb);

  CellGlyphs glyphs_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: the window surface is drawn on
  SDL_Surface* surface_ = nullptr;    // the window's own pixels, owned by SDL
  PicturePainter painter_;
  SDL_Texture* frame_texture_ = nullptr;      // 720 x 400, the frame as rendered
  SDL_Texture* prescaled_texture_ = nullptr;  // the frame widened by whole pixels
  bool targets_supported_ = false;
  PictureLayout layout_{};
  std::chrono::steady_clock::time_point start_{};
  pc::Nanos last_poll_ = INT64_MIN / 2;  // when events were last looked for
  VgaFrame frame_;
  // What the frame on screen was drawn from.
  DrawnScreen drawn_{};
  bool redraw_ = false;  // the window needs drawing again (resized, exposed)
  // The windowed size and place to go back to from full screen.
  int windowed_x_ = 0;
  int windowed_y_ = 0;
  int windowed_width_ = 0;
  int windowed_height_ = 0;
  std::function<void()> power_off_hook_;
  std::function<void(pc::Machine&)> record_hook_;
  std::string screenshot_dir_ = ".";
  EndSignals signals_;
  std::vector<CaptureKey> capture_keys_;
  bool switched_off_ = false;  // closed or signalled: no final screen to hold
};

}  // namespace host
