// The live output (host/sound/live_audio.h) on SDL2's default audio device,
// in the sdl module.
#pragma once

#include <memory>
#include <string>

#include "host/sound/live_audio.h"

namespace host {

// LiveAudio::Open without the module: the module's own factory.
[[nodiscard]] std::string OpenSdlAudio(const LiveAudioOptions& options,
                                       std::unique_ptr<LiveAudio>& audio);

}  // namespace host
