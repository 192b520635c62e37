// Outputs whole or untouched under every fault, one line for each, and the
// same exit code for the same kind of fault in both programs: a table of
// faults with the files each leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/video_reader.h"

namespace {

namespace fs = std::filesystem;
using process_test::Result;

// Runs both programs in a folder of files with known old contents and compares the exit code, the
// whole of standard error and the files left behind. A table drives the output faults; separate
// tests cover a DOS folder locked by another holder and the frame times of a video. The runs of
// hitakey share these arguments, which play the show without a window from scripted keys, and each
// adds its own options.
constexpr const char* kShow = "--headless --keys 3000:space,7000:enter";

class Faults : public process_test::HitakeyProcess {
 protected:
  // The counterpart of Run for the other program. It works in the same dir_, so relative names in
  // args mean the files that Put wrote and Slurp reads.
  Result Play(const std::string& args) {
    return process_test::RunProgram(process_test::Program("hitakey-play"), dir_, args, root_);
  }
  std::string Slurp(const std::string& name) const { return process_test::Slurp(dir_ / name); }
  void Put(const std::string& name, const std::string& text) const {
    process_test::Put(dir_ / name, text);
  }
  // The run's folder holds no temporary file of an output.
  void ExpectNoTemporaryFile(const std::string& what) const {
    // An output under way has a name that starts with .hitakey-, so one still here means that a
    // run ended without renaming or removing it.
    for (const auto& [name, bytes] : process_test::Contents(dir_)) {
      EXPECT_FALSE(name.starts_with(".hitakey-")) << what << ": left " << name;
    }
  }
};

struct FileState {
  const char* name;
  const char* contents;  // null: the file is not there
};

// One row of the table: the program, its arguments and what must hold afterwards. Only the files
// listed are compared; an empty list leaves just the search for temporary files.
struct Fault {
  const char* name;
  bool play;  // hitakey-play, else hitakey
  std::string args;
  int exit_code;
  // Kept without its newline, which the loop adds. Null means that standard error must be empty.
  const char* message;  // the one line on standard error
  std::vector<FileState> files;
};

TEST_F(Faults, EachLeavesTheFilesThatWereThereWithOneLine) {
  // 250 letters and ".wav" make 254 bytes, one under the usual Linux limit of 255. A temporary
  // name made by putting a prefix before the whole name would not fit.
  const std::string long_name = std::string(250, 'n') + ".wav";
  // Every write to /dev/full fails with "No space left on device", which gives a write fault
  // without filling a disk. The rows with ./old.wav and old.wav spell one file in two ways, so
  // comparing the arguments as text would not find the clash.
  const std::vector<Fault> faults = {
      {"a DRO that cannot be written replaces neither the WAV nor the trace beside it",
       true,
       "song.hsc --seconds 1 --dro /dev/full --wav old.wav --trace old.jsonl",
       1,
       "hitakey-play: --dro '/dev/full': cannot write the capture: No space left on device",
       {{"old.wav", "old sound"}, {"old.jsonl", "old trace"}}},
      {"a failed WAV of the show replaces no other capture",
       false,
       std::string(kShow) + " --wav /dev/full --screen old.bin --dro old.dro",
       1,
       "hitakey: --wav '/dev/full': could not write the sound: No space left on device",
       {{"old.bin", "old screen"}, {"old.dro", "old capture"}}},
      {"a name of 250 bytes is a legal capture name",
       false,
       std::string(kShow) + " --screen " + long_name,
       0,
       nullptr,
       {}},
      {"two captures naming one file: 2 in hitakey",
       false,
       std::string(kShow) + " --wav old.wav --dro ./old.wav",
       2,
       "hitakey: --dro and --wav both name 'old.wav'",
       {{"old.wav", "old sound"}}},
      {"two outputs naming one file: 2 in hitakey-play too",
       true,
       "song.hsc --wav old.wav --dro ./old.wav",
       2,
       "hitakey-play: --wav and --dro both name './old.wav'",
       {{"old.wav", "old sound"}}},
      {"a heap too small for the song says so",
       false,
       std::string(kShow) + " --heap 1",
       100,
       "hitakey: the program ended with exit code 100: \"Not Enought Memory To Load Song...\" "
       "(it found 1 bytes free: --heap)",
       {}},
  };
  for (const Fault& f : faults) {
    // Each row starts from the same files, whatever the row before it did to them. Without
    // overwrite_existing the second copy would throw.
    fs::copy_file(fs::path(HITAKEY_TEST_DATA) / "hsc_effects.hsc", dir_ / "song.hsc",
                  fs::copy_options::overwrite_existing);
    Put("old.jsonl", "old trace");
    Put("old.dro", "old capture");
    Put("old.wav", "old sound");
    Put("old.bin", "old screen");
    const Result r = f.play ? Play(f.args) : Run(f.args);
    EXPECT_EQ(r.exit_code, f.exit_code) << f.name << "\n" << r.err;
    if (f.message != nullptr) {
      // Equality with the whole stream, so a second line fails as much as a wrong one.
      EXPECT_EQ(r.err, std::string(f.message) + "\n") << f.name;
    } else {
      EXPECT_EQ(r.err, "") << f.name;
    }
    for (const FileState& file : f.files) {
      if (file.contents == nullptr) {
        EXPECT_FALSE(fs::exists(dir_ / file.name)) << f.name << ": " << file.name;
      } else {
        EXPECT_EQ(Slurp(file.name), file.contents) << f.name << ": " << file.name;
      }
    }
    ExpectNoTemporaryFile(f.name);
  }
  // The row for the long name expects no message and lists no file, so this shows that the capture
  // was really written under its full name. No later row touches it.
  EXPECT_EQ(fs::file_size(dir_ / long_name), 4000u);
}

TEST_F(Faults, ADosFolderInUseByAnotherRunIsRefusedWithOneLineNamingIt) {
  fs::create_directories(dir_ / "dos");
  // Another run holds the folder.
  const int held = ::open((dir_ / "dos").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The lock belongs to this open descriptor, so it conflicts with one the program takes through
  // its own. O_CLOEXEC keeps the program from inheriting it, and LOCK_NB makes a taken lock fail
  // here instead of hanging the test.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const Result r = Run(std::string(kShow) + " --dos-dir dos --wav show.wav");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "hitakey: --dos-dir: 'dos' is in use by another run\n");
  // The refusal has to come before anything is written, in the folder or as a capture.
  EXPECT_TRUE(fs::is_empty(dir_ / "dos")) << "its song file untouched";
  EXPECT_FALSE(fs::exists(dir_ / "show.wav"));
  ::close(held);
  // Once it is free, the run takes it.
  EXPECT_EQ(Run(std::string(kShow) + " --dos-dir dos").exit_code, 0);
}

TEST_F(Faults, AVideosFramesKeepTheirTimesIncreasingToTheLast) {
  ASSERT_EQ(Run(std::string(kShow) + " --video show.mkv").exit_code, 0);
  const test::VideoInfo info = test::ReadVideo((dir_ / "show.mkv").string(), {});
  ASSERT_TRUE(info.ok) << info.error;
  // At least three frames, so that the loop below compares at least two gaps.
  ASSERT_GT(info.frame_times_s.size(), 2u);
  // The VGA's refresh: 14.27 ms a frame, kept in milliseconds.
  for (std::size_t k = 1; k < info.frame_times_s.size(); ++k) {
    // Times of 14.27, 28.54 and 42.81 ms round to 14, 29 and 43, so a gap is 14 or 15 ms and never
    // less. The 1e-9 allows for the error of subtracting doubles.
    EXPECT_GE(info.frame_times_s[k] - info.frame_times_s[k - 1], 0.014 - 1e-9) << "frame " << k;
  }
}

}  // namespace
