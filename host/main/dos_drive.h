// The host folder that is the modelled PC's DOS current directory, as a
// folder mounted as a drive: by default a new private folder (mode 700)
// under the temporary folder, removed with everything in it at the end;
// with --dos-dir, a folder the user names, where nothing is removed, and
// which one run uses at a time (a lock on it, held while it is open).
#pragma once

#include <optional>
#include <string>

namespace host {

class DosDrive {
 public:
  DosDrive() = default;
  ~DosDrive() { Remove(); }
  DosDrive(const DosDrive&) = delete;
  DosDrive& operator=(const DosDrive&) = delete;

  // `dos_dir`: the folder named with --dos-dir; else a private folder is
  // made under `temp_root`. Returns "" or a one-line reason.
  [[nodiscard]] std::string Open(const std::optional<std::string>& dos_dir,
                                 const std::string& temp_root);
  // The folder's full path.
  const std::string& Folder() const { return folder_; }
  bool IsPrivate() const { return private_; }
  // Removes a private folder with everything in it; a named one stays.
  void Remove();

 private:
  std::string folder_;
  bool private_ = false;
  int lock_fd_ = -1;  // a named folder's, held for the run
};

}  // namespace host
