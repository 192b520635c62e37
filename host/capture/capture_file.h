// A capture's output file, whole or untouched. "-" is standard output. A
// regular file (or a name not yet taken) is written to a temporary file
// beside it (.hitakey-XXXXXX) and renamed into place by Commit, so a run that fails or is cut
// short leaves the file that was there as it was. Anything else that is
// there already (a device such as /dev/null, a named pipe) is written
// directly.
//
// Like the host's other fallible steps, each call returns "" when it worked
// or a one-line reason, which starts with the option and names the file.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace host {

struct CapturePath {
  std::string option;  // "--wav", for the messages
  std::string path;    // the name given, or "-"
};

// Checks every capture before any file is touched: each names something
// that can be written (a folder that exists and takes new files, no folder
// in the name's place), and no two name the same file (standard output
// included).
[[nodiscard]] std::string CheckCapturePaths(std::span<const CapturePath> paths);

class CaptureFile {
 public:
  CaptureFile() = default;
  ~CaptureFile() { Discard(); }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // Opens the output: the temporary file, standard output or the device.
  [[nodiscard]] std::string Open(const CapturePath& path);
  bool IsOpen() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  // The temporary file while there is one (removed by Discard, or by the
  // host's last-resort clean-up), else empty.
  const std::string& TemporaryPath() const { return temporary_; }
  // The name the output is written under, for a writer that opens it by
  // name itself (the video's): the temporary file, or the named file when
  // that is written directly ("-" for standard output).
  const std::string& WritePath() const { return temporary_.empty() ? path_.path : temporary_; }

  // Everything written reaches the file (and a temporary file the disk),
  // without naming it yet.
  [[nodiscard]] std::string Flush();
  // Completes the file: everything written reaches it, and a temporary file
  // takes the capture's name. Afterwards the capture is closed.
  [[nodiscard]] std::string Commit();
  // Closes the output and removes a temporary file; the named file stays as
  // it was.
  void Discard();

 private:
  [[nodiscard]] std::string Failure(const char* what, int error_number) const;

  CapturePath path_;
  std::FILE* file_ = nullptr;
  bool is_stdout_ = false;
  bool flushed_ = false;
  std::string target_;     // the file a temporary file becomes
  std::string temporary_;  // empty when written directly
};

}  // namespace host
