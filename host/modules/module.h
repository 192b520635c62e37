// Run-time modules: the adapters that need a large outside library (SDL for
// the window and the live sound, FFmpeg for the video encoder) are shared
// objects the programs load only when a run uses them, so a headless show
// or `--help` never maps those libraries.
//
// A module is lib/hitakey/NAME.so beside the running program (found from
// /proc/self/exe, never from the environment or the current directory): in
// the build tree `BUILD/lib/hitakey/`, after `cmake --install`
// `PREFIX/lib/hitakey/`. It exports one C function, `hitakey_module`, which
// returns its table: a ModuleHeader, then the module's own C++ factories
// (host/capture/video.h, host/modules/sdl_module.h). Everything else in a
// module is hidden; what it makes goes out as objects behind interfaces of
// the program's, so state the program keeps (its signal handling, the
// scratch files, the machine) has one home, in the program.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Changed whenever a module's table or an interface it implements changes,
// so a module of another build is refused instead of called.
inline constexpr std::uint32_t kModuleAbi = 1;

struct ModuleHeader {
  std::uint32_t abi = kModuleAbi;
  const char* build = nullptr;  // kModuleBuild of the module's own build
};

// The version and the compiler that built this program; a module must
// carry the same.
inline constexpr const char* kModuleBuild = HITAKEY_MODULE_BUILD;

// Loads module `name` ("video", "sdl") once and gives its table (to be cast
// to the module's own table type). Returns "" or one line naming the module
// file and why it cannot be used (missing, unreadable, of another build).
[[nodiscard]] std::string LoadModule(const std::string& name, const ModuleHeader*& table);

}  // namespace host

// The one symbol a module exports.
#define HITAKEY_MODULE_ENTRY \
  extern "C" __attribute__((visibility("default"))) const host::ModuleHeader* hitakey_module()
