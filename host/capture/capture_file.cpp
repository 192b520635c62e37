/*
 * Checks output names before a run, and writes each output so that a regular file changes only by
 * a final rename. CheckCapturePaths reduces each name to an identity and refuses two that match.
 * CaptureFile::Open chooses standard output, a direct write or a temporary file in the target's
 * folder; Commit then flushes, closes and renames, while Discard closes and removes. An empty
 * temporary_ means there is nothing to rename or unlink.
 */
#include "host/capture/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace host {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// A bare name such as "a.wav" has an empty parent, which stands for the current folder.
std::string Folder(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The permission bits a new file gets: 0666 less the process's umask.
mode_t NewFileMode() {
  // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644.
  // The static keeps the first answer for the whole process.
  static const mode_t mode = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// What names one file: "-", the device and inode of a file that is there,
// or the full name of one that is not there yet.
std::string Identity(const CapturePath& capture, const struct stat* info) {
  if (capture.path == "-") return "-";
  if (info != nullptr) {
    // Two links to one file share these numbers, so they count as the same output.
    return "inode " + std::to_string(info->st_dev) + ":" + std::to_string(info->st_ino);
  }
  std::error_code ec;
  // Resolves the part of the path that exists, so "a.wav" and "./a.wav" give the same text.
  const fs::path full = fs::weakly_canonical(fs::absolute(capture.path, ec), ec);
  return "path " + (ec ? capture.path : full.string());
}

[[nodiscard]] std::string CheckOne(const CapturePath& capture, std::string& identity) {
  const std::string& path = capture.path;
  if (path == "-") {
    identity = "-";
    return {};
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return capture.option + ": " + Quoted(path) + " is a folder";
    if (::access(path.c_str(), W_OK) != 0) {
      return capture.option + ": cannot write " + Quoted(path) + ": " + std::strerror(errno);
    }
    identity = Identity(capture, &info);
    if (!S_ISREG(info.st_mode)) return {};  // written directly
    char real[PATH_MAX];
    // The rename happens in the folder of the file a link points to, so that folder is the one
    // that must be writable.
    const std::string folder = ::realpath(path.c_str(), real) ? Folder(real) : Folder(path);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      return capture.option + ": cannot replace " + Quoted(path) + ": " + std::strerror(errno);
    }
    return {};
  }
  if (errno == ENOTDIR) {
    return capture.option + ": cannot create " + Quoted(path) + ": " + std::strerror(errno);
  }
  // Only ENOENT goes on from here: the name is free, and its folder decides.
  if (errno != ENOENT) {
    return capture.option + ": cannot write " + Quoted(path) + ": " + std::strerror(errno);
  }
  const std::string folder = Folder(path);
  const auto refuse = [&](int error_number) {
    return capture.option + ": cannot create " + Quoted(path) + ": " + std::strerror(error_number);
  };
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0) return refuse(errno);
  if (!S_ISDIR(folder_info.st_mode)) return refuse(ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return refuse(errno);
  identity = Identity(capture, nullptr);
  return {};
}

}  // namespace

std::string CheckCapturePaths(std::span<const CapturePath> paths) {
  std::map<std::string, const CapturePath*> seen;
  for (const CapturePath& capture : paths) {
    if (capture.path.empty()) continue;
    std::string identity;
    if (std::string error = CheckOne(capture, identity); !error.empty()) return error;
    // emplace keeps the earlier capture when the identity is taken, so the message can name both
    // options.
    const auto [it, first] = seen.emplace(identity, &capture);
    if (!first) {
      const std::string what = capture.path == "-" ? "standard output" : Quoted(capture.path);
      return it->second->option + " and " + capture.option + " both name " + what;
    }
  }
  return {};
}

std::string CaptureFile::Failure(const char* what, int error_number) const {
  const std::string name = path_.path == "-" ? "standard output" : Quoted(path_.path);
  return path_.option + ": cannot " + what + " " + name + ": " + std::strerror(error_number);
}

std::string CaptureFile::Open(const CapturePath& path) {
  // Opening again drops whatever output was held before.
  Discard();
  path_ = path;
  if (path.path == "-") {
    file_ = stdout;
    is_stdout_ = true;
    return {};
  }
  struct stat info {};
  const bool exists = ::stat(path.path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    file_ = std::fopen(path.path.c_str(), "wb");
    return file_ != nullptr ? std::string() : Failure("write", errno);
  }
  // Beside the file a symbolic link names, so the rename replaces the file.
  target_ = path.path;
  if (exists) {
    char real[PATH_MAX];
    if (::realpath(path.path.c_str(), real) != nullptr) target_ = real;
  }
  // A short name of its own, so that any name the folder takes can be a
  // capture's (a name of 255 bytes has no room for a suffix).
  std::string name = (fs::path(Folder(target_)) / ".hitakey-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Failure("create", errno);
  // Set only once the file exists, so that Discard has something to remove. mkostemp has put the
  // real name into `name` and made the file with mode 0600, hence the change of mode that follows.
  temporary_ = name;
  ::fchmod(fd, exists ? (info.st_mode & 07777) : NewFileMode());
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    // Saved first, because the clean-up calls may change errno.
    const int error_number = errno;
    ::close(fd);
    Discard();
    return Failure("write", error_number);
  }
  return {};
}

// A second call after a success does nothing, so Commit can call this again. EINVAL from fsync
// means the file cannot be synced, and is not counted as a failure.
std::string CaptureFile::Flush() {
  if (file_ == nullptr || flushed_) return {};
  // ferror may report an earlier write whose errno is gone; with errno cleared, that case gives
  // EIO instead of a stale reason.
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) return Failure("write", errno ? errno : EIO);
  // A temporary file reaches the disk before it takes the name.
  if (!temporary_.empty() && ::fsync(fileno(file_)) != 0 && errno != EINVAL) {
    return Failure("write", errno);
  }
  flushed_ = true;
  return {};
}

std::string CaptureFile::Commit() {
  if (file_ == nullptr) return {};
  std::string error = Flush();
  // Standard output is flushed and let go, but stays open for the process.
  if (is_stdout_) {
    file_ = nullptr;
    is_stdout_ = false;
    flushed_ = false;
    return error;
  }
  // The stream is gone even when fclose fails, so file_ is cleared either way. An earlier error is
  // the one kept.
  if (std::fclose(file_) != 0 && error.empty()) error = Failure("write", errno);
  file_ = nullptr;
  flushed_ = false;
  if (!temporary_.empty()) {
    // Reached with no error only after the flush and close worked; otherwise the temporary file is
    // removed and the target is left alone.
    if (error.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
      error = Failure("replace", errno);
    }
    if (!error.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  return error;
}

// Harmless to repeat or to call after Commit, as the destructor does: each step checks that there
// is still something to close or remove.
void CaptureFile::Discard() {
  if (file_ != nullptr && !is_stdout_) std::fclose(file_);
  file_ = nullptr;
  is_stdout_ = false;
  flushed_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace host
