#include "host/modules/module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>

namespace host {
namespace {

// The folder of the running program.
std::string ProgramFolder() {
  std::array<char, PATH_MAX> path{};
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  std::string folder(path.data(), static_cast<std::size_t>(n));
  const std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// Where a module is looked for, relative to the program's folder: the
// installed layout (bin/ beside lib/hitakey/), then the build tree's
// (the programs beside lib/hitakey/).
constexpr std::array<const char*, 2> kModuleFolders = {HITAKEY_INSTALLED_MODULE_DIR, "lib/hitakey"};

std::string FindModule(const std::string& name) {
  const std::string folder = ProgramFolder();
  const std::string file = name + ".so";
  std::string first;
  for (const char* relative : kModuleFolders) {
    const std::string path =
        std::filesystem::path(folder + "/" + relative + "/" + file).lexically_normal().string();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return path;
    if (first.empty()) first = path;
  }
  return first;  // named in the message when it is nowhere
}

[[nodiscard]] std::string Load(const std::string& name, const ModuleHeader*& table) {
  const std::string path = FindModule(name);
  const std::string what = "cannot load the " + name + " module " + path + ": ";
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    std::string reason = error != nullptr ? error : "unknown error";
    // dlerror repeats the path first.
    if (reason.starts_with(path + ": ")) reason = reason.substr(path.size() + 2);
    return what + reason + " (reinstall hitakey)";
  }
  using Entry = const ModuleHeader* (*)();
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "hitakey_module"));
  const ModuleHeader* header = entry != nullptr ? entry() : nullptr;
  if (header == nullptr) {
    ::dlclose(handle);
    return what + "it is not a hitakey module (reinstall hitakey)";
  }
  if (header->abi != kModuleAbi || header->build == nullptr ||
      std::strcmp(header->build, kModuleBuild) != 0) {
    const std::string build = header->build != nullptr ? header->build : "?";
    ::dlclose(handle);
    return what + "it is of another build (" + build + ", this program is " + kModuleBuild +
           "; reinstall hitakey)";
  }
  // Kept loaded until the process ends: the objects it made may live as long.
  table = header;
  return {};
}

}  // namespace

std::string LoadModule(const std::string& name, const ModuleHeader*& table) {
  // Each module is loaded once; its answer (the table or why not) is kept.
  static std::map<std::string, std::pair<const ModuleHeader*, std::string>> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end()) {
    const ModuleHeader* found = nullptr;
    std::string error = Load(name, found);
    it = loaded.emplace(name, std::make_pair(found, std::move(error))).first;
  }
  table = it->second.first;
  return it->second.second;
}

}  // namespace host
