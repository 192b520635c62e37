// DOS's file services on the host's files, with DOS error codes.
//
// Names are DOS names relative to the current directory (the host's); the
// program's own file is the host path the host names for it. Handles are
// small numbers from 5 up, as DOS gives them after the standard five.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class Machine;

// DOS error codes (INT 21h, carry set, AX).
enum class DosError : std::uint16_t {
  kNone = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidAccessCode = 12,
};

// Critical errors fail the operation at once (no "Abort, Retry, Fail?").
// They reach the program as 150 plus the critical-error code.
inline constexpr std::uint16_t kCriticalErrorBase = 150;
enum class CriticalError : std::uint16_t {
  kWriteProtected = 0,
  kDriveNotReady = 2,
  kWriteFault = 10,
  kReadFault = 11,
  kGeneralFailure = 12,
};

// How a host error (errno) reaches the program:
//
//   ENOENT                             2  file not found
//   ENOTDIR, ENAMETOOLONG              3  path not found
//   EMFILE, ENFILE                     4  too many open files
//   EACCES, EPERM, EISDIR, ETXTBSY,
//   ELOOP (a symbolic link refused),
//   EEXIST, EBUSY                      5  access denied
//   EBADF                              6  invalid handle
//   ENOMEM                             8  insufficient memory
//   EINVAL                            12  invalid access code
//   EROFS                            150  write-protected (critical error 0)
//   ENXIO, ENODEV, ENOMEDIUM         152  drive not ready (critical error 2)
//   EIO                              162  general failure (critical error 12)
//   anything else                      5  access denied
//
// A full disk (ENOSPC, EDQUOT, or EFBIG past a size limit) is no error to DOS: the write stores
// fewer bytes than asked, and the program sees the short count.
std::uint16_t DosErrorFromErrno(int error_number);

// A few words for an error code a DOS call returns ("access denied",
// "write-protected"); "error" for a code DOS does not give.
const char* DosErrorName(std::uint16_t code);

// The result of a DOS call: a value (handle, byte count, position) or an
// error code.
struct DosResult {
  std::uint32_t value = 0;
  std::uint16_t error = 0;
  bool ok() const { return error == 0; }
};

class Dos {
 public:
  explicit Dos(Machine& machine) : machine_(machine) {}
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // The full path of the running program as DOS hands it to the program
  // (behind the environment strings), and the host file it stands for.
  void SetProgramPath(std::string dos_path, std::string host_path);
  const std::string& ProgramPath() const { return program_dos_path_; }
  // The host directory that stands for DOS's current directory (the
  // process's own when empty).
  void SetCurrentDirectory(std::string host_directory);

  // AH=3Ch: creates or cuts to length 0, opened for reading and writing. A
  // symbolic link under the name is refused, not followed; a read-only file
  // (one with no write permission bit, whoever runs it) is refused with 5; a
  // file the name shares with another (a hard link) is replaced by a new
  // file, never written through.
  DosResult Create(std::string_view name);
  // AH=3Dh: mode 0 read, 1 write, 2 read and write; a read-only file opened
  // for writing is refused with 5.
  DosResult Open(std::string_view name, std::uint8_t mode);
  DosResult Close(std::uint16_t handle);
  // AH=3Fh and 40h: the byte count moved, which may be short.
  DosResult Read(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count);
  DosResult Write(std::uint16_t handle, const std::uint8_t* buffer, std::uint16_t count);
  // AH=42h: origin 0 start, 1 current, 2 end; positions are 32-bit and wrap
  // like DOS's, so a move before the start only fails at the next read.
  DosResult Seek(std::uint16_t handle, std::int32_t offset, std::uint8_t origin);
  // AH=41h; a read-only file is refused with 5.
  DosResult Delete(std::string_view name);

  static constexpr int kMaxHandles = 15;

 private:
  // As DOS's file table keeps it: the size is known while the file is
  // open, and reads go through a sector buffer.
  static constexpr std::uint32_t kSectorBytes = 512;
  struct OpenFile {
    int fd = -1;
    std::uint32_t position = 0;
    std::uint32_t size = 0;
    std::string name;
    std::int64_t buffered_sector = -1;
    std::uint32_t buffered_bytes = 0;
    std::array<std::uint8_t, kSectorBytes> sector{};
  };
  OpenFile* Find(std::uint16_t handle);
  DosResult Finish(std::string_view op, std::string_view name, DosResult result);
  DosResult Store(int fd, std::string_view name);
  std::string HostPath(std::string_view name) const;

  Machine& machine_;
  std::array<OpenFile, kMaxHandles> files_{};
  std::string program_dos_path_;
  std::string program_host_path_;
  std::string directory_;
};

}  // namespace pc
