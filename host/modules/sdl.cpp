// The program's side of the sdl module: LiveAudio::Open and the window's
// screen load it.
#include "host/modules/sdl_module.h"

namespace host {

std::string LoadSdlModule(const SdlModule*& module) {
  const ModuleHeader* header = nullptr;
  if (std::string error = LoadModule("sdl", header); !error.empty()) return error;
  module = reinterpret_cast<const SdlModule*>(header);
  return {};
}

std::string LiveAudio::Open(const LiveAudioOptions& options, std::unique_ptr<LiveAudio>& audio) {
  const SdlModule* module = nullptr;
  if (std::string error = LoadSdlModule(module); !error.empty()) return error;
  return module->open_audio(options, audio);
}

}  // namespace host
