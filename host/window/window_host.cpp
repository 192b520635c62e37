/*
 * Joins a running machine to the screen object that the SDL module opens. Key callbacks reach the
 * machine through a pointer set only while it idles, so keys typed during the final hold are
 * dropped. A nonzero code from idling leaves as a thrown PowerOff, and the later hold then returns
 * without waiting.
 */
#include "host/window/window_host.h"

#include <cstdio>
#include <cstdlib>

#include "host/modules/sdl_module.h"
#include "pc/machine.h"

namespace host {
namespace {

std::optional<std::string> Get(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

DisplayEnvironment ReadDisplayEnvironment() {
  return {Get("DISPLAY"), Get("WAYLAND_DISPLAY"), Get("SDL_VIDEODRIVER")};
}

std::string WindowHost::Open(const VgaFont& font, const DisplayEnvironment& environment,
                             std::unique_ptr<WindowHost>& host, Presentation presentation) {
  const SdlModule* module = nullptr;
  if (std::string error = LoadSdlModule(module); !error.empty()) return error;
  std::unique_ptr<WindowScreen> screen;
  if (std::string error = module->open_window(font, environment, presentation, screen);
      !error.empty()) {
    return error;
  }
  // Reached only on success, so a failed open leaves the caller's host as it was.
  host.reset(new WindowHost(std::move(screen)));
  return {};
}

void WindowHost::IdleUntil(pc::Machine& machine, pc::Nanos until) {
  machine_ = &machine;
  const int code = screen_->IdleUntil(machine.Video(), *this, until);
  // Cleared before SwitchOff, which leaves by throwing.
  machine_ = nullptr;
  if (code != 0) SwitchOff(code);
}

void WindowHost::TypeKey(std::uint16_t code, std::uint8_t shift_state) {
  if (!machine_) return;
  machine_->SetShiftState(shift_state);
  machine_->TypeKey(code);
}

void WindowHost::CtrlBreak() {
  if (machine_) machine_->CtrlBreak();
}

bool WindowHost::Chord(const KeyChord& chord, bool repeat) {
  Recorder* recorder = CaptureKeyFor(capture_keys_, chord);
  if (!recorder) return false;
  // A held chord is still consumed, but must not toggle the recording again.
  if (repeat) return true;
  if (ended_ || !machine_) {
    std::fprintf(stderr, "hitakey: the program has ended; there is nothing to record\n");
  } else {
    recorder->Toggle(machine_->Video(), machine_->Now());
  }
  return true;
}

void WindowHost::SwitchOff(int exit_code) {
  switched_off_ = true;
  if (power_off_hook_) power_off_hook_();
  throw pc::PowerOff{exit_code};
}

void WindowHost::StopRecordings(const CaptureEnd& end) {
  for (const CaptureKey& key : capture_keys_) key.recorder->Stop(end);
}

int WindowHost::HoldFinalScreen(pc::Machine& machine, int exit_code) {
  // The recordings end with the final screen, as --png shows it.
  StopRecordings({.now = machine.Now(), .video = &machine.Video()});
  // Tested after the recordings stop, so they are saved even when the window was closed.
  if (switched_off_) return exit_code;
  ended_ = true;
  const int code = screen_->HoldFinalScreen(machine.Video(), *this, exit_code);
  // With exit_code 0, a key returns 0 and skips the hook; SIGTERM returns 128 + 15 = 143 and runs
  // it.
  if (code != exit_code && power_off_hook_) power_off_hook_();
  return code;
}

}  // namespace host
