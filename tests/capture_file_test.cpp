// Capture files: whole or untouched, checked before any is touched.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "host/capture/capture_file.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using host::CaptureFile;
using host::CapturePath;
using process_test::Put;
using process_test::Slurp;

// The tests create their files in the scratch folder alone, so counting its entries shows whether
// a temporary file was left behind.
class CaptureFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (scratch_.Root() / name).string(); }
  process_test::Scratch scratch_{"hitakey-capture"};
};

TEST_F(CaptureFileTest, TheNamedFileChangesOnlyWhenTheCaptureIsComplete) {
  Put(Path("t.jsonl"), "old");
  // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so the check after
  // Commit can tell kept permissions from default ones.
  fs::permissions(Path("t.jsonl"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  CaptureFile capture;
  ASSERT_EQ(capture.Open({"--trace", Path("t.jsonl")}), "");
  ASSERT_NE(capture.TemporaryPath(), "");
  EXPECT_EQ(fs::path(capture.TemporaryPath()).parent_path(), scratch_.Root()) << "beside it";
  std::fputs("new", capture.get());
  // Without the flush, "new" could still sit in the stdio buffer, and finding "old" in the file
  // would prove nothing.
  std::fflush(capture.get());
  EXPECT_EQ(Slurp(Path("t.jsonl")), "old") << "until it is complete";
  ASSERT_EQ(capture.Commit(), "");
  EXPECT_EQ(Slurp(Path("t.jsonl")), "new");
  EXPECT_EQ(fs::status(Path("t.jsonl")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the file's own permissions are kept";
  // One entry means that t.jsonl is alone again: the temporary file is gone after a commit as
  // well.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.Root()), fs::directory_iterator()), 1);

  CaptureFile discarded;
  ASSERT_EQ(discarded.Open({"--trace", Path("t.jsonl")}), "");
  std::fputs("half", discarded.get());
  discarded.Discard();
  EXPECT_EQ(Slurp(Path("t.jsonl")), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.Root()), fs::directory_iterator()), 1)
      << "no temporary file left";
}

TEST_F(CaptureFileTest, ASymbolicLinkKeepsPointingAtTheReplacedFile) {
  Put(Path("real.wav"), "old");
  // Replacing the link itself would turn link.wav into a plain file and leave "old" in real.wav;
  // the two checks at the end catch one each.
  fs::create_symlink(Path("real.wav"), Path("link.wav"));
  CaptureFile capture;
  ASSERT_EQ(capture.Open({"--wav", Path("link.wav")}), "");
  std::fputs("new", capture.get());
  ASSERT_EQ(capture.Commit(), "");
  EXPECT_TRUE(fs::is_symlink(Path("link.wav")));
  EXPECT_EQ(Slurp(Path("real.wav")), "new");
}

TEST_F(CaptureFileTest, ADeviceIsWrittenDirectlyAndItsFailureReported) {
  CaptureFile capture;
  // /dev/full can be opened, but each write to it fails with ENOSPC. Five bytes fit in the stdio
  // buffer, so the failure normally shows only when they are flushed, and Commit has to report it.
  ASSERT_EQ(capture.Open({"--screen", "/dev/full"}), "");
  EXPECT_EQ(capture.TemporaryPath(), "");
  std::fputs("bytes", capture.get());
  EXPECT_EQ(capture.Commit(), "--screen: cannot write '/dev/full': No space left on device");
}

TEST_F(CaptureFileTest, PathsAreRefusedBeforeAnyIsTouched) {
  Put(Path("a"), "a");
  // A hard link gives one file a second name that shares no text with the first, so comparing
  // paths as strings would miss the clash.
  fs::create_hard_link(Path("a"), Path("b"));
  fs::create_directories(Path("folder"));
  struct Case {
    const char* name;
    std::vector<CapturePath> paths;
    std::string error;
  };
  // An empty error means the whole list is accepted. Where two options clash over a file, the
  // message quotes the second path as it was spelled, such as "folder/../t".
  const Case cases[] = {
      {"fine", {{"--trace", Path("t")}, {"--wav", "-"}, {"--png", ""}, {"--dro", "/dev/null"}}, ""},
      {"one name twice",
       {{"--trace", Path("t")}, {"--dro", Path("folder/../t")}},
       "--trace and --dro both name '" + Path("folder/../t") + "'"},
      {"one file by two names",
       {{"--trace", Path("a")}, {"--dro", Path("b")}},
       "--trace and --dro both name '" + Path("b") + "'"},
      {"standard output twice",
       {{"--wav", "-"}, {"--dro", "-"}},
       "--wav and --dro both name standard output"},
      {"a folder", {{"--png", Path("folder")}}, "--png: '" + Path("folder") + "' is a folder"},
      {"no folder",
       {{"--png", Path("none/x.png")}},
       "--png: cannot create '" + Path("none/x.png") + "': No such file or directory"},
      {"a file for a folder",
       {{"--png", Path("a/x.png")}},
       "--png: cannot create '" + Path("a/x.png") + "': Not a directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::CheckCapturePaths(c.paths), c.error) << c.name;
}

}  // namespace
