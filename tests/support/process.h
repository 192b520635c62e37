// Support for the tests that run the real programs: a private folder,
// small file helpers and a tmpfs to fill up or make read-only.
#pragma once

#include <stdlib.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace process_test {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry of a folder with its contents.
inline std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] =
        entry.is_regular_file() ? Slurp(entry.path()) : std::string("(not a file)");
  }
  return files;
}

// A new folder under the temporary folder, removed with what is in it (and
// any tmpfs mounted in it) at the end.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    Unmount();
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& Root() const { return root_; }
  // A small tmpfs at `path` (`options` such as "size=8k"; MS_RDONLY in
  // `flags` for a read-only one), or false where this process may not
  // mount one.
  bool MountTmpfs(const fs::path& path, const char* options, unsigned long flags = 0) {
    fs::create_directories(path);
    if (::mount("tmpfs", path.c_str(), "tmpfs", flags, options) != 0) return false;
    mounts_.push_back(path);
    return true;
  }
  void Unmount() {
    for (const fs::path& mount : mounts_) ::umount(mount.c_str());
    mounts_.clear();
  }

 private:
  fs::path root_;
  std::vector<fs::path> mounts_;
};

}  // namespace process_test
