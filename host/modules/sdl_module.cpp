// The sdl module's entry point (host/modules/module.h).
#include "host/modules/sdl_module.h"
#include "host/sound/sdl_audio.h"
#include "host/window/sdl_window.h"

namespace {

const host::SdlModule kSdlModule{
    .header = {.abi = host::kModuleAbi, .build = host::kModuleBuild},
    .open_audio = &host::OpenSdlAudio,
    .open_window = &host::OpenSdlWindow,
};

}  // namespace

// LoadSdlModule casts this pointer back to the whole table, which works because header is the
// first member of SdlModule.
HITAKEY_MODULE_ENTRY {
  return &kSdlModule.header;
}
