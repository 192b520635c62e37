/*
 * Carries out DOS file calls on host files, giving each result as a value and a DOS error code, 0
 * for success. Create and Open turn a DOS name into a host path, open it and let Store put the
 * descriptor into a handle slot; Read, Write, Seek and Close find that slot again by its handle.
 * The slot keeps the file position, since host reads and writes are given absolute offsets, and
 * one sector of read data, which a write discards. Results leave through Finish, which passes them
 * to the machine.
 */
#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/machine.h"

namespace pc {
namespace {

// DOS keeps handles 0-4 for its standard devices, so slot i of files_ is handle 5 + i.
constexpr std::uint16_t kFirstHandle = 5;

std::uint16_t Critical(CriticalError error) {
  return static_cast<std::uint16_t>(kCriticalErrorBase + static_cast<std::uint16_t>(error));
}

constexpr std::uint16_t Code(DosError error) {
  return static_cast<std::uint16_t>(error);
}

DosResult Failed(std::uint16_t error) {
  return {0, error};
}
DosResult Failed(DosError error) {
  return {0, Code(error)};
}
// Must run before any other call that can change errno.
DosResult FailedErrno() {
  return Failed(DosErrorFromErrno(errno));
}

// DOS's read-only attribute is a file without any write permission bit, for
// every user: the superuser's right to write anyway is not DOS's.
bool ReadOnly(const struct stat& info) {
  // Mode 0444 is read-only, 0464 is not, as one write bit is enough; directories and devices never
  // count.
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

// Device failures are offset by kCriticalErrorBase to keep them apart from the ordinary codes. An
// errno without a case, such as EACCES, EPERM or the ELOOP of a refused symbolic link, becomes
// access denied.
std::uint16_t DosErrorFromErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return Code(DosError::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
      return Code(DosError::kPathNotFound);
    case EMFILE:
    case ENFILE:
      return Code(DosError::kTooManyOpenFiles);
    case EBADF:
      return Code(DosError::kInvalidHandle);
    case ENOMEM:
      return Code(DosError::kInsufficientMemory);
    case EINVAL:
      return Code(DosError::kInvalidAccessCode);
    case EROFS:
      return Critical(CriticalError::kWriteProtected);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return Critical(CriticalError::kDriveNotReady);
    case EIO:
      return Critical(CriticalError::kGeneralFailure);
    default:
      return Code(DosError::kAccessDenied);
  }
}

// Critical() is not constexpr, so the critical cases spell out its sum to serve as labels.
const char* DosErrorName(std::uint16_t code) {
  switch (code) {
    case Code(DosError::kInvalidFunction):
      return "invalid function";
    case Code(DosError::kFileNotFound):
      return "file not found";
    case Code(DosError::kPathNotFound):
      return "path not found";
    case Code(DosError::kTooManyOpenFiles):
      return "too many open files";
    case Code(DosError::kAccessDenied):
      return "access denied";
    case Code(DosError::kInvalidHandle):
      return "invalid handle";
    case Code(DosError::kInsufficientMemory):
      return "insufficient memory";
    case Code(DosError::kInvalidAccessCode):
      return "invalid access code";
    case kCriticalErrorBase + static_cast<std::uint16_t>(CriticalError::kWriteProtected):
      return "write-protected";
    case kCriticalErrorBase + static_cast<std::uint16_t>(CriticalError::kDriveNotReady):
      return "drive not ready";
    case kCriticalErrorBase + static_cast<std::uint16_t>(CriticalError::kWriteFault):
      return "write fault";
    case kCriticalErrorBase + static_cast<std::uint16_t>(CriticalError::kReadFault):
      return "read fault";
    case kCriticalErrorBase + static_cast<std::uint16_t>(CriticalError::kGeneralFailure):
      return "general failure";
    default:
      return "error";
  }
}

Dos::~Dos() {
  for (OpenFile& file : files_) {
    if (file.fd >= 0) ::close(file.fd);
  }
}

void Dos::SetProgramPath(std::string dos_path, std::string host_path) {
  program_dos_path_ = std::move(dos_path);
  program_host_path_ = std::move(host_path);
}

void Dos::SetCurrentDirectory(std::string host_directory) {
  directory_ = std::move(host_directory);
}

// The program's own name must match exactly and wins over the directory. With directory "/tmp/x",
// "A.DAT" becomes "/tmp/x/A.DAT", while a name starting with "/" is passed through unchanged.
std::string Dos::HostPath(std::string_view name) const {
  if (!program_dos_path_.empty() && name == program_dos_path_) return program_host_path_;
  if (directory_.empty() || name.starts_with('/')) return std::string(name);
  return directory_ + "/" + std::string(name);
}

// The subtraction is done in int, so handle 3 gives -2 and is refused instead of wrapping. A
// closed slot (fd below 0) gives null too.
Dos::OpenFile* Dos::Find(std::uint16_t handle) {
  const int index = handle - kFirstHandle;
  if (index < 0 || index >= kMaxHandles || files_[static_cast<std::size_t>(index)].fd < 0) {
    return nullptr;
  }
  return &files_[static_cast<std::size_t>(index)];
}

// Returns the result unchanged, so callers can wrap it around their return value.
DosResult Dos::Finish(std::string_view op, std::string_view name, DosResult result) {
  machine_.NoteDos(op, name, result.error);
  return result;
}

// Takes ownership of fd: it ends up in a slot or is closed here on failure, so callers never close
// it afterwards.
DosResult Dos::Store(int fd, std::string_view name) {
  struct stat info {};
  if (::fstat(fd, &info) < 0) {
    // Taken before the close, which may overwrite errno.
    const DosResult failed = FailedErrno();
    ::close(fd);
    return failed;
  }
  // The lowest free slot wins, so a closed handle number is reused first.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].fd < 0) {
      files_[i].fd = fd;
      files_[i].position = 0;
      files_[i].size = static_cast<std::uint32_t>(info.st_size);
      files_[i].name = std::string(name);
      // -1 equals no sector number, so the first Read has to fetch and cannot see the slot's
      // previous file.
      files_[i].buffered_sector = -1;
      files_[i].buffered_bytes = 0;
      return {static_cast<std::uint32_t>(kFirstHandle + i), 0};
    }
  }
  ::close(fd);
  return Failed(DosError::kTooManyOpenFiles);
}

DosResult Dos::Create(std::string_view name) {
  if (name.empty()) return Finish("create", name, Failed(DosError::kPathNotFound));
  const std::string path = HostPath(name);
  struct stat info {};
  // These checks must come before the open, whose O_TRUNC would already have emptied the file.
  // Unlinking a file with several names first leaves the contents under its other names intact.
  if (::lstat(path.c_str(), &info) == 0) {
    if (ReadOnly(info)) return Finish("create", name, Failed(DosError::kAccessDenied));
    // DOS has no links: a second name of another file gets a file of its own.
    if (S_ISREG(info.st_mode) && info.st_nlink > 1 && ::unlink(path.c_str()) != 0) {
      return Finish("create", name, FailedErrno());
    }
  }
  // A symbolic link planted under the name is refused.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  return Finish("create", name, fd < 0 ? FailedErrno() : Store(fd, name));
}

DosResult Dos::Open(std::string_view name, std::uint8_t mode) {
  static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  // Also keeps the index into kFlags within 0-2.
  if (mode > 2) return Finish("open", name, Failed(DosError::kInvalidAccessCode));
  if (name.empty()) return Finish("open", name, Failed(DosError::kFileNotFound));
  // Only the program's own file, whose host path was set through SetProgramPath, may be reached
  // through a symbolic link.
  const bool own_file = !program_dos_path_.empty() && name == program_dos_path_;
  const int flags = kFlags[mode] | O_CLOEXEC | (own_file ? 0 : O_NOFOLLOW);
  const int fd = ::open(HostPath(name).c_str(), flags);
  if (fd >= 0) {
    struct stat info {};
    // The host lets a directory be opened for reading; DOS does not. Asking the descriptor instead
    // of the path checks the very file that was opened.
    if (::fstat(fd, &info) == 0 && (S_ISDIR(info.st_mode) || (mode != 0 && ReadOnly(info)))) {
      ::close(fd);
      return Finish("open", name, Failed(DosError::kAccessDenied));
    }
  }
  return Finish("open", name, fd < 0 ? FailedErrno() : Store(fd, name));
}

DosResult Dos::Close(std::uint16_t handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return Finish("close", "", Failed(DosError::kInvalidHandle));
  const std::string name = file->name;
  const int rc = ::close(file->fd);
  // The slot is freed even if the close failed: Linux has released the descriptor by then, and
  // closing the number again could hit another file.
  file->fd = -1;
  return Finish("close", name, rc < 0 ? FailedErrno() : DosResult{});
}

// Copies piecewise through the slot's sector buffer, which outlives the call, so small reads in
// one sector cost one host read. With 512-byte sectors, 100 bytes from position 500 take 12 from
// sector 0 and 88 from sector 1. The position moves only on success; after an error it stays,
// though part of the buffer may be filled.
DosResult Dos::Read(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return Finish("read", "", Failed(DosError::kInvalidHandle));
  std::uint32_t done = 0;
  while (done < count) {
    const std::uint32_t at = file->position + done;
    const std::int64_t sector = at / kSectorBytes;
    if (sector != file->buffered_sector) {
      const ssize_t n = ::pread(file->fd, file->sector.data(), kSectorBytes,
                                static_cast<off_t>(sector * kSectorBytes));
      // Reading a file opened for writing only is refused by DOS.
      if (n < 0 && errno == EBADF)
        return Finish("read", file->name, Failed(DosError::kAccessDenied));
      if (n < 0) return Finish("read", file->name, FailedErrno());
      file->buffered_sector = sector;
      file->buffered_bytes = static_cast<std::uint32_t>(n);
    }
    const std::uint32_t offset = at % kSectorBytes;
    // A sector at the end comes back short or empty. Reading at the very end thus gives 0 bytes
    // and no error, which is how DOS signals end of file.
    if (offset >= file->buffered_bytes) break;  // the end of the file
    const std::uint32_t n = std::min<std::uint32_t>(count - done, file->buffered_bytes - offset);
    std::memcpy(buffer + done, file->sector.data() + offset, n);
    done += n;
  }
  file->position += done;
  return Finish("read", file->name, {done, 0});
}

DosResult Dos::Write(std::uint16_t handle, const std::uint8_t* buffer, std::uint16_t count) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return Finish("write", "", Failed(DosError::kInvalidHandle));
  std::uint32_t written = 0;
  // The host may accept fewer bytes than asked, so the rest is offered again from where it
  // stopped.
  while (written < count) {
    const ssize_t n = ::pwrite(file->fd, buffer + written, count - written,
                               static_cast<off_t>(file->position + written));
    if (n < 0 && errno == EINTR) continue;
    // DOS reports a full disk as a smaller count without an error; the program has to compare the
    // counts.
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;  // short
    if (n < 0) return Finish("write", file->name, FailedErrno());
    if (n == 0) break;
    written += static_cast<std::uint32_t>(n);
  }
  file->position += written;
  file->size = std::max(file->size, file->position);
  // The write may have changed the buffered sector, so the next Read must fetch it again.
  file->buffered_sector = -1;
  return Finish("write", file->name, {written, 0});
}

// Moves only the stored position and never touches the host file. Origin 0 counts from the start,
// 1 from the position, 2 from the size kept in the slot, which Write raises as the file grows.
DosResult Dos::Seek(std::uint16_t handle, std::int32_t offset, std::uint8_t origin) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return Finish("seek", "", Failed(DosError::kInvalidHandle));
  std::uint32_t base = 0;
  if (origin == 1) {
    base = file->position;
  } else if (origin == 2) {
    base = file->size;
  } else if (origin != 0) {
    return Finish("seek", file->name, Failed(DosError::kInvalidFunction));
  }
  // Unsigned addition modulo 2^32 makes negative offsets work: base 1000 and offset -200 give 800.
  file->position = base + static_cast<std::uint32_t>(offset);
  return Finish("seek", file->name, {file->position, 0});
}

DosResult Dos::Delete(std::string_view name) {
  if (name.empty()) return Finish("delete", name, Failed(DosError::kFileNotFound));
  const std::string path = HostPath(name);
  struct stat info {};
  // The host's unlink looks at the directory's permissions, not the file's, so without this check
  // a read-only file would be deleted.
  if (::lstat(path.c_str(), &info) == 0 && ReadOnly(info)) {
    return Finish("delete", name, Failed(DosError::kAccessDenied));
  }
  const int rc = ::unlink(path.c_str());
  return Finish("delete", name, rc < 0 ? FailedErrno() : DosResult{});
}

}  // namespace pc
