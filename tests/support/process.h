// Support for the tests that run the real programs: a private folder,
// small file helpers, a tmpfs to fill up or make read-only, a run of a
// built program and a fixture that runs hitakey in a folder of its own.
#pragma once

#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

// The built program `name`.
inline std::string Program(const std::string& name = "hitakey") {
  return std::string(HITAKEY_BINARY_DIR) + "/" + name;
}

// What a run gave: its exit code (-1 when it did not exit), and what it
// wrote to standard output and standard error.
struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` (shell words) in `folder`, standard input
// from /dev/null (not a terminal). `env` goes before the program (variables
// to set, or env(1) with its options); `pipe` between the program and the
// file that keeps its standard output (" | cat": standard output is a
// pipe). Its standard output and error are kept in out.txt and err.txt in
// `output_folder`.
inline Result RunProgram(const std::string& program, const fs::path& folder,
                         const std::string& args, const fs::path& output_folder,
                         const std::string& env = "", const std::string& pipe = "") {
  const fs::path out = output_folder / "out.txt";
  const fs::path err = output_folder / "err.txt";
  const std::string command = "cd '" + folder.string() + "' && " + env + " '" + program + "' " +
                              args + " </dev/null 2>'" + err.string() + "'" + pipe + " >'" +
                              out.string() + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

// Runs hitakey in a folder of the test's own (dir_) with a TMPDIR of its
// own (tmp_), with no sound device; its output is kept outside the folder,
// which holds only what the run made.
class HitakeyProcess : public ::testing::Test {
 protected:
  HitakeyProcess() : root_(scratch_.Root()), dir_(root_ / "run"), tmp_(root_ / "tmp") {
    fs::create_directories(dir_);
    fs::create_directories(tmp_);
  }

  Result Run(const std::string& args) { return RunShell(args, ""); }
  // `pipe` as for RunProgram.
  Result RunShell(const std::string& args, const std::string& pipe) {
    return RunProgram(Program(), dir_, args, root_,
                      "TMPDIR='" + tmp_.string() + "' SDL_AUDIODRIVER=dummy", pipe);
  }
  // Runs a shell script in the test's folder with its own TMPDIR; returns
  // its exit code.
  int Shell(const std::string& script) {
    const std::string command = "cd '" + dir_.string() + "' && export TMPDIR='" + tmp_.string() +
                                "' && " + script + " </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool MountTmpfs(const fs::path& path, const char* options, unsigned long flags = 0) {
    return scratch_.MountTmpfs(path, options, flags);
  }

  Scratch scratch_{"hitakey-run"};
  fs::path root_;
  fs::path dir_;
  fs::path tmp_;
};

}  // namespace process_test
