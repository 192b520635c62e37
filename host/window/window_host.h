// The window front end: the PC's monitor and keyboard in a desktop window.
// Machine time is the real clock. While the machine waits, the window (the
// sdl module's screen, host/window/window.h) shows each change of the
// screen at once, blinks the cursor and blinking text in the VGA's rhythm,
// and hands keys to the PC's keyboard; the recording chords and the
// signals that end a run are answered here, in the program.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/process/signals.h"
#include "host/window/recorders.h"
#include "host/window/window.h"
#include "pc/host.h"

namespace host {

DisplayEnvironment ReadDisplayEnvironment();

class WindowHost final : public pc::Host, private WindowInput {
 public:
  // Loads the sdl module and opens the window on the desktop `environment`
  // names into `host` and returns "", or returns a one-line message (what
  // is missing and what to do) when there is none.
  [[nodiscard]] static std::string Open(const VgaFont& font, const DisplayEnvironment& environment,
                                        std::unique_ptr<WindowHost>& host,
                                        Presentation presentation = Presentation::kAuto);
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  pc::Nanos Now() const override { return screen_->Now(); }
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
  // Where Ctrl+F5 saves its screenshots (the current directory by default).
  void SetScreenshotDirectory(std::string directory) {
    screen_->SetScreenshotDirectory(std::move(directory));
  }
  // Recordings that keys start and stop (recorders.h); the keys never reach
  // the program.
  void AddCaptureKeys(std::span<const CaptureKey> keys) {
    capture_keys_.insert(capture_keys_.end(), keys.begin(), keys.end());
  }

  // Stops and saves the recordings the keys started.
  void StopRecordings(const CaptureEnd& end);

  // ---- For tests (host/window/window.h) ------------------------------------
  const VgaFrame& ShownFrame() const { return screen_->ShownFrame(); }
  bool ReadPicture(std::vector<std::uint8_t>& rgb, int& width, int& height) {
    return screen_->ReadPicture(rgb, width, height);
  }
  bool ReadOutput(std::vector<std::uint8_t>& rgb, int& width, int& height) {
    return screen_->ReadOutput(rgb, width, height);
  }
  std::uint32_t WindowId() const { return screen_->WindowId(); }
  bool UsesWindowSurface() const { return screen_->UsesWindowSurface(); }
  PictureLayout Layout() const { return screen_->Layout(); }

 private:
  explicit WindowHost(std::unique_ptr<WindowScreen> screen) : screen_(std::move(screen)) {}
  void TypeKey(std::uint16_t code, std::uint8_t shift_state) override;
  void CtrlBreak() override;
  bool Chord(const KeyChord& chord, bool repeat) override;
  int EndSignal() override { return host::EndSignal(); }
  [[noreturn]] void SwitchOff(int exit_code);

  std::unique_ptr<WindowScreen> screen_;
  pc::Machine* machine_ = nullptr;  // while it idles
  bool ended_ = false;              // the final screen is held
  std::function<void()> power_off_hook_;
  SignalAnswer signals_;  // the ending signals are the window's to answer
  std::vector<CaptureKey> capture_keys_;
  bool switched_off_ = false;  // closed or signalled: no final screen to hold
};

}  // namespace host
