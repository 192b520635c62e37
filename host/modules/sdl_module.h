// The sdl module's table: the live sound (host/sound/live_audio.h) and the
// desktop window (host/window/window.h), both through SDL2.
#pragma once

#include <memory>
#include <string>

#include "host/modules/module.h"
#include "host/sound/live_audio.h"
#include "host/window/window.h"

namespace host {

struct SdlModule {
  ModuleHeader header;
  std::string (*open_audio)(const LiveAudioOptions& options,
                            std::unique_ptr<LiveAudio>& audio) = nullptr;
  std::string (*open_window)(const VgaFont& font, const DisplayEnvironment& environment,
                             Presentation presentation,
                             std::unique_ptr<WindowScreen>& screen) = nullptr;
};

// The program's side: loads the module and gives its table, or why not.
[[nodiscard]] std::string LoadSdlModule(const SdlModule*& module);

}  // namespace host
