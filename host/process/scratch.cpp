#include "host/process/scratch.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <csignal>
#include <cstring>

namespace host {
namespace {

// Plain arrays: the handler reads them with nothing but async-signal-safe
// calls (the folder's entries through the getdents64 system call, as
// opendir may allocate).
constexpr std::size_t kMaxFiles = 16;
char folder[PATH_MAX] = {};
std::array<std::array<char, PATH_MAX>, kMaxFiles> files{};
volatile std::sig_atomic_t file_count = 0;

// A getdents64 record: u64 inode, s64 offset, u16 record length, u8 type,
// then the name, ended by a zero byte.
constexpr std::size_t kRecordLengthAt = 16;
constexpr std::size_t kNameAt = 19;

void RemoveFolder() {
  if (folder[0] == '\0') return;
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        unsigned short length = 0;
        std::memcpy(&length, buffer + at + kRecordLengthAt, sizeof length);
        if (length == 0) break;
        const char* name = buffer + at + kNameAt;
        const bool dot = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (!dot) ::unlinkat(fd, name, 0);
        at += length;
      }
    }
    ::close(fd);
  }
  ::rmdir(folder);
}

bool Copy(const std::string& from, char* to) {
  if (from.size() >= PATH_MAX) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

}  // namespace

void RemoveScratch() {
  for (std::sig_atomic_t i = 0; i < file_count; ++i) {
    ::unlink(files[static_cast<std::size_t>(i)].data());
  }
  RemoveFolder();
}

void SetScratchFolder(const std::string& path) {
  if (!Copy(path, folder)) folder[0] = '\0';
}

bool AddScratchFile(const std::string& path) {
  if (file_count >= static_cast<std::sig_atomic_t>(kMaxFiles)) return false;
  if (!Copy(path, files[static_cast<std::size_t>(file_count)].data())) return false;
  file_count = file_count + 1;
  return true;
}

void ForgetScratch() {
  file_count = 0;
  folder[0] = '\0';
}

}  // namespace host
