// DOS's file services and the heap, pinned to DOS's own codes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pc/heap.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a modelled DOS whose current directory is a fresh host directory, so files can
// be prepared and inspected with std::filesystem while the services use bare names.
struct DosFixture : ::testing::Test {
  DosFixture() {
    std::string pattern = (fs::temp_directory_path() / "hitakey-dos-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs the writable buffer of a string rather
    // than a literal.
    directory = ::mkdtemp(pattern.data());
    machine.DosFiles().SetCurrentDirectory(directory.string());
  }
  ~DosFixture() override { fs::remove_all(directory); }
  pc::Dos& dos() { return machine.DosFiles(); }

  fs::path directory;
  pc::VirtualHost host;
  // Declared after host, which it is constructed from; members are built in declaration order.
  pc::Machine machine{host};
};

TEST(DosErrors, HostErrorsMapToDosCodes) {
  struct Case {
    int error_number;
    std::uint16_t dos;
  };
  // Several host errors share one DOS code: EACCES, EPERM, ETXTBSY, ELOOP and EEXIST all become 5.
  const Case cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5}, {EPERM, 5},
      {ETXTBSY, 5}, {ELOOP, 5},   {EBADF, 6},  {ENOMEM, 8}, {EINVAL, 12},
      {EROFS, 150}, {ENXIO, 152}, {EIO, 162},  {EEXIST, 5}, {ENAMETOOLONG, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::DosErrorFromErrno(c.error_number), c.dos) << std::strerror(c.error_number);
  }
}

TEST_F(DosFixture, CreateWriteSeekReadCloseDelete) {
  const pc::DosResult handle = dos().Create("A.TXT");
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(handle.value, 5u) << "the first handle after the standard five";
  const auto h = static_cast<std::uint16_t>(handle.value);
  // CR, LF and 1Ah, the DOS end-of-text mark, must come through as plain bytes; any text
  // translation would change the counts below.
  const std::uint8_t data[] = {'a', 0x0D, 0x0A, 0x1A, 'z'};
  EXPECT_EQ(dos().Write(h, data, 5).value, 5u);
  // Origin 2 counts from the end and origin 1 from the current position, so the two seeks return 5
  // and then 5 - 2 = 3.
  EXPECT_EQ(dos().Seek(h, 0, 2).value, 5u);
  EXPECT_EQ(dos().Seek(h, -2, 1).value, 3u);
  std::uint8_t back[8] = {};
  EXPECT_EQ(dos().Read(h, back, 8).value, 2u) << "a short read at the end";
  // Position 3 holds the 1Ah, so reading neither stops at it nor drops it.
  EXPECT_EQ(back[0], 0x1A);
  EXPECT_TRUE(dos().Close(h).ok());
  EXPECT_EQ(dos().Close(h).error, 6) << "a closed handle is invalid";
  EXPECT_EQ(fs::file_size(directory / "A.TXT"), 5u);
  EXPECT_TRUE(dos().Delete("A.TXT").ok());
  EXPECT_EQ(dos().Delete("A.TXT").error, 2);
}

TEST_F(DosFixture, OpenModesAndTheirErrors) {
  std::ofstream(directory / "F.DAT") << "hello";
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::uint16_t error;
  };
  // Modes 0, 1 and 2 are read, write and both; 3 is no access mode and gives 12. A missing
  // directory reports 2 here, the same as a missing file.
  const Case cases[] = {
      {"F.DAT", 0, 0},    {"F.DAT", 1, 0},       {"F.DAT", 2, 0}, {"F.DAT", 3, 12},
      {"NONE.DAT", 0, 2}, {"NODIR/F.DAT", 0, 2}, {"", 0, 2},
  };
  for (const Case& c : cases) {
    const pc::DosResult r = dos().Open(c.name, c.mode);
    EXPECT_EQ(r.error, c.error) << c.name << " mode " << int(c.mode);
    if (r.ok()) dos().Close(static_cast<std::uint16_t>(r.value));
  }
  // Reading a file opened for writing only is refused.
  const pc::DosResult w = dos().Open("F.DAT", 1);
  std::uint8_t byte = 0;
  EXPECT_EQ(dos().Read(static_cast<std::uint16_t>(w.value), &byte, 1).error, 5);
}

TEST_F(DosFixture, AFileWithoutWritePermissionIsReadOnlyForEveryUser) {
  // Also when the tests run as root, whom the host would let write.
  std::ofstream(directory / "RO.DAT") << "kept";
  // Leaves no write bit at all. Root passes the host's own check, so the refusals below have to
  // come from the permission bits.
  fs::permissions(directory / "RO.DAT", fs::perms::owner_read | fs::perms::others_read);
  struct Case {
    const char* what;
    std::uint16_t error;
  };
  // The braced list is evaluated in order, so all four attempts hit the same file one after
  // another.
  const Case cases[] = {
      {"create", dos().Create("RO.DAT").error},
      {"open to write", dos().Open("RO.DAT", 1).error},
      {"open to read and write", dos().Open("RO.DAT", 2).error},
      {"delete", dos().Delete("RO.DAT").error},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, 5) << c.what;
  const pc::DosResult read = dos().Open("RO.DAT", 0);
  EXPECT_TRUE(read.ok()) << "reading is allowed";
  dos().Close(static_cast<std::uint16_t>(read.value));
  std::ifstream in(directory / "RO.DAT");
  std::string text;
  in >> text;
  // A refused create must not have truncated the file on its way to the error.
  EXPECT_EQ(text, "kept");
}

TEST_F(DosFixture, CreateReplacesAHardLinkInsteadOfWritingThroughIt) {
  std::ofstream(directory / "OTHER.DAT") << "the other name's data";
  // Two names now share one file, so truncating SONG.DAT in place would also empty OTHER.DAT.
  fs::create_hard_link(directory / "OTHER.DAT", directory / "SONG.DAT");
  const pc::DosResult h = dos().Create("SONG.DAT");
  ASSERT_TRUE(h.ok());
  const std::uint8_t data[] = {'n', 'e', 'w'};
  EXPECT_EQ(dos().Write(static_cast<std::uint16_t>(h.value), data, 3).value, 3u);
  dos().Close(static_cast<std::uint16_t>(h.value));
  // The 21 bytes of the original text are intact.
  EXPECT_EQ(fs::file_size(directory / "OTHER.DAT"), 21u);
  EXPECT_EQ(fs::file_size(directory / "SONG.DAT"), 3u);
  // Down from 2: SONG.DAT is now a separate file and no longer a second name for this one.
  EXPECT_EQ(fs::hard_link_count(directory / "OTHER.DAT"), 1u);
}

TEST(DosErrors, NamesForTheReports) {
  EXPECT_STREQ(pc::DosErrorName(5), "access denied");
  EXPECT_STREQ(pc::DosErrorName(2), "file not found");
  EXPECT_STREQ(pc::DosErrorName(150), "write-protected");
  EXPECT_STREQ(pc::DosErrorName(152), "drive not ready");
  // A code without a name of its own falls back to a general word.
  EXPECT_STREQ(pc::DosErrorName(77), "error");
}

// The negative position is accepted, and the read there reports success with a count of zero, not
// an error code.
TEST_F(DosFixture, SeekBeforeTheStartFailsOnlyAtTheRead) {
  std::ofstream(directory / "S.DAT") << "abc";
  const auto h = static_cast<std::uint16_t>(dos().Open("S.DAT", 0).value);
  EXPECT_TRUE(dos().Seek(h, -10, 0).ok()) << "DOS takes any 32-bit position";
  std::uint8_t byte = 0;
  const pc::DosResult r = dos().Read(h, &byte, 1);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value, 0u) << "nothing there";
}

TEST_F(DosFixture, HandlesRunOut) {
  std::ofstream(directory / "H.DAT") << "x";
  // The handles are kept open on purpose. Numbering starts at 5 and kMaxHandles opens still
  // succeed, so the standard five are not part of this limit.
  for (int i = 0; i < pc::Dos::kMaxHandles; ++i) ASSERT_TRUE(dos().Open("H.DAT", 0).ok());
  EXPECT_EQ(dos().Open("H.DAT", 0).error, 4);
}

TEST(Heap, LargestFreeBlockAllocationAndFree) {
  pc::Heap heap(1000);
  EXPECT_EQ(heap.LargestFreeBlock(), 1000u);
  std::uint8_t* a = heap.Allocate(300);
  std::uint8_t* b = heap.Allocate(300);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(heap.LargestFreeBlock(), 400u);
  // The caller passes the size back. Block b still lies between the freed 300 bytes and the 400 at
  // the end, so the largest block does not grow.
  heap.Free(a, 300);
  EXPECT_EQ(heap.LargestFreeBlock(), 400u) << "two separate blocks of 300 and 400";
  EXPECT_EQ(heap.FreeBytes(), 700u);
  heap.Free(b, 300);
  EXPECT_EQ(heap.LargestFreeBlock(), 1000u) << "freed blocks join again";
  EXPECT_EQ(heap.Allocate(1001), nullptr);
  // Succeeds only if the pieces of 300, 300 and 400 were merged and the refused request for 1001
  // took nothing.
  EXPECT_NE(heap.Allocate(1000), nullptr) << "an exact fit";
}

TEST(Heap, TakesHostMemoryOnlyForTheBlocksHandedOut) {
  pc::Heap heap(655'360);
  EXPECT_EQ(heap.HeldBytes(), 0u);
  std::uint8_t* song = heap.Allocate(14'259);
  ASSERT_NE(song, nullptr);
  // The last byte of the block, so the whole length has to be usable.
  EXPECT_EQ(song[14'258], 0) << "zeroed, as at power-on";
  // Held memory follows the blocks handed out, not the 655,360 bytes the heap can offer.
  EXPECT_EQ(heap.HeldBytes(), 14'259u);
  heap.Free(song, 14'259);
  EXPECT_EQ(heap.HeldBytes(), 0u);
  EXPECT_EQ(heap.LargestFreeBlock(), 655'360u);
}

}  // namespace
