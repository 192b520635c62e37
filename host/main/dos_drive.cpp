#include "host/main/dos_drive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

std::string DosDrive::Open(const std::optional<std::string>& dos_dir,
                           const std::string& temp_root) {
  Remove();
  if (dos_dir) {
    struct stat info {};
    if (::stat(dos_dir->c_str(), &info) != 0) {
      return "--dos-dir: '" + *dos_dir + "': " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) return "--dos-dir: '" + *dos_dir + "' is not a folder";
    std::error_code ec;
    const fs::path full = fs::absolute(*dos_dir, ec).lexically_normal();
    folder_ = ec ? *dos_dir : full.string();
    if (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    private_ = false;
    // One run at a time: two would share the song file the program writes
    // there, and one of them would play the other's half-written copy. The
    // lock goes with the process, however it ends.
    lock_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_fd_ < 0) return "--dos-dir: '" + *dos_dir + "': " + std::strerror(errno);
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      Remove();
      if (error == EWOULDBLOCK) return "--dos-dir: '" + *dos_dir + "' is in use by another run";
      return "--dos-dir: '" + *dos_dir + "': cannot lock: " + std::strerror(error);
    }
    return {};
  }
  // mkdtemp makes it with mode 700.
  std::string pattern = (fs::path(temp_root) / "hitakey-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return "cannot make a private DOS folder in '" + temp_root + "': " + std::strerror(errno);
  }
  folder_ = pattern;
  private_ = true;
  return {};
}

void DosDrive::Remove() {
  if (private_ && !folder_.empty()) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  folder_.clear();
  private_ = false;
}

}  // namespace host
