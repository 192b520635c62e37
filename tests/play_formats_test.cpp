// What a file is, from its first bytes wherever they come from, and the
// piece it holds: the format table, its verdicts, the board a capture plays
// on, a module's length.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dro/dro.h"
#include "play/format_hsc.h"
#include "play/formats.h"
#include "play/status.h"
#include "tests/support/dro_capture.h"
#include "tests/support/hsc_module.h"

namespace {

using dro_test::CaptureV01;
using dro_test::CaptureV2;
using dro_test::CaptureWrite;
using hsc_test::ReadFile;

// Gives the value of the first tag with this key, or an empty string when there is none. A missing
// "hardware" tag therefore fails the comparison with a header name below instead of stopping the
// test.
std::string Tag(const play::PieceInfo& info, const std::string& key) {
  for (const play::Tag& tag : info.tags) {
    if (tag.key == key) return tag.value;
  }
  return {};
}

// The expected length is rows times speed, in ticks: 64 rows at speed 2 end at tick 128, at speed
// 1 at tick 64. The third case repeats the first module with a limit it would outrun, and the
// limit itself must come back as the length.
TEST(PlayModuleLength, PlaysOnceThroughToWhereTheOrderListStartsOver) {
  struct Case {
    const char* name;
    std::uint8_t effect;  // on every row of the one pattern
    pc::Nanos limit;
    pc::Nanos length;
  };
  // Speed 2 (the start): row 0 on tick 0, row 63 on tick 126, which lasts
  // to tick 128. Speed 1 (effect F0h): row 63 on tick 63, to tick 64.
  const Case cases[] = {
      {"speed 2", 0x00, play::kMaxModuleLength, pc::TickTime(128)},
      {"speed 1", 0xF0, play::kMaxModuleLength, pc::TickTime(64)},
      {"cut at the limit", 0x00, 2 * pc::kNanosPerSecond, 2 * pc::kNanosPerSecond},
  };
  for (const Case& c : cases) {
    hsc_test::ModuleBuilder module;
    for (std::size_t row = 0; row < 64; ++row) {
      // The effect stands on row 0 too, so F0h must already set the speed for that first row: the
      // 64 ticks expected leave no room for one row at speed 2.
      module.Cell(0, row, 0, hsc_test::Note(4, 0), c.effect);
    }
    EXPECT_EQ(play::ModuleLength(module.bytes(), c.limit), c.length) << c.name;
  }
}

// Gives the tests a directory under the build tree that stays between runs, so a test that needs a
// path to be absent has to remove it first. Each test uses file names of its own, so none depends
// on another's files.
class PlayFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(HITAKEY_BINARY_DIR) / "play_formats_test";
    std::filesystem::create_directories(dir_);
  }
  // The stream is a temporary: it is flushed and closed at the end of the statement, before the
  // path is returned, so the caller can load the file at once. A file already there is replaced.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(PlayFormats, TellsCapturesFromModulesByContent) {
  struct Case {
    const char* name;
    std::string path;
    const char* format;
    // -1 marks a capture whose length only has to be above zero; a positive value has to match
    // exactly.
    pc::Nanos length;  // 0: a module's, between 10 s and the limit
  };
  const std::string data = HITAKEY_TEST_DATA;
  // The capture's name says nothing: the content decides.
  const std::string renamed = Write("capture.hsc", ReadFile(data + "/dro_smkerem_3s.bin"));
  const Case cases[] = {
      {"v2.0 capture", data + "/dro_smkerem_3s.bin", "DOSBox Raw OPL capture v2.0",
       3000 * pc::kNanosPerMs},
      {"capture named like a module", renamed, "DOSBox Raw OPL capture v2.0",
       3000 * pc::kNanosPerMs},
      {"v0.1 capture", data + "/dro_v01_commands.bin", "DOSBox Raw OPL capture v0.1", -1},
      {"module", hsc_test::TunePath(), "HSC-Tracker module", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<play::Piece> piece;
    ASSERT_EQ(play::LoadFile(c.path, {}, piece), "");
    const play::PieceInfo& info = piece->info();
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.name, c.path);
    // Length 0 doubles as the mark of a module here, the one row that is expected to repeat; the
    // captures are expected not to.
    EXPECT_EQ(info.repeats, c.length == 0);
    if (c.length == 0) {
      EXPECT_GT(info.length, 10 * pc::kNanosPerSecond);
      EXPECT_LT(info.length, play::kMaxModuleLength);
      EXPECT_EQ(info.board, opl::BoardType::kOpl2);
    } else if (c.length > 0) {
      EXPECT_EQ(info.length, c.length);
    } else {
      EXPECT_GT(info.length, 0);
    }
    // No row here carries a chip clock of its own, so each has to come out at the default rate.
    EXPECT_EQ(info.chip_rate, pc::SampleRate{});
  }
}

TEST_F(PlayFormats, RefusesWhatItCannotPlayInOneLineNamingTheFileAndWhatItIsNot) {
  std::vector<std::uint8_t> bad_codes =
      ReadFile(std::string(HITAKEY_TEST_DATA) + "/dro_smkerem_3s.bin");
  // Byte 21 is the header's format field: the 1 put here is the number quoted in the last case's
  // refusal. The signature stays intact, so the file is refused as a broken capture, not as an
  // unknown file.
  bad_codes[21] = 1;  // not interleaved
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // False leaves the path without a file, to reach the error of opening it.
    bool create;
    // Each part has to occur somewhere in the one line. A file without the capture signature is
    // expected to collect a verdict from both formats; one that has the signature gets the
    // capture's reason.
    std::vector<const char*> parts;
  };
  const char* kNoSignature = "not a DOSBox Raw OPL capture: no DBRAWOPL signature";
  const Case cases[] = {
      {"missing", {}, false, {"cannot open: No such file or directory"}},
      {"empty", {}, true, {"not an HSC module: file is empty", kNoSignature}},
      {"short",
       std::vector<std::uint8_t>(1200, 0),
       true,
       {"not an HSC module: file is 1200 bytes, shorter than one pattern", kNoSignature}},
      {"too big",
       std::vector<std::uint8_t>(70000, 0),
       true,
       {"not an HSC module: longer than 60338 bytes", kNoSignature}},
      {"just too big",
       std::vector<std::uint8_t>(60339, 0),
       true,
       {"not an HSC module: longer than 60338 bytes", kNoSignature}},
      {"order list without a pattern",
       hsc_test::ModuleBuilder{}.Order({0xFF}).bytes(),
       true,
       {"not an HSC module: order list names no pattern the file holds", kNoSignature}},
      {"capture header cut off",
       {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0},
       true,
       {"not a valid DOSBox Raw OPL capture: file is 10 bytes, too short"}},
      {"capture of another format",
       bad_codes,
       true,
       {"not a valid DOSBox Raw OPL capture: format 1 is not interleaved"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / (std::string("bad_") + c.name)).string();
    // A file of this name may remain from an earlier run, and the "missing" case would then find
    // something to open.
    std::filesystem::remove(path);
    if (c.create) Write(std::string("bad_") + c.name, c.bytes);
    std::unique_ptr<play::Piece> piece;
    const std::string reason = play::LoadFile(path, {}, piece);
    // Searching backwards from position 0 can match only at the start, so this asks that the line
    // begin with the path.
    EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
    for (const char* part : c.parts) EXPECT_NE(reason.find(part), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
    EXPECT_EQ(piece, nullptr);
  }
  std::unique_ptr<play::Piece> piece;
  EXPECT_EQ(play::LoadFile(dir_.string(), {}, piece), dir_.string() + ": is a directory");
}

// Every capture plays, whatever banks and mode it uses; its content picks
// the board (the rule's own table is in the capture format's tests).
TEST_F(PlayFormats, TakesEveryCaptureAndPicksItsBoardByContent) {
  // Each write is bank, register, value. The last one keys channel 0: 32h is the key bit 20h,
  // block 4 and the F-number's high bits 2, which with 41h make 241h, or 577.
  const std::vector<CaptureWrite> note = {{0, 0x20, 0x01}, {0, 0xA0, 0x41}, {0, 0xB0, 0x32}};
  // The extra writes go in front of the note, so mode and side bits are already set when the key
  // goes down.
  const auto with = [&](std::vector<CaptureWrite> extra) {
    std::vector<CaptureWrite> writes = extra;
    writes.insert(writes.end(), note.begin(), note.end());
    return writes;
  };
  // The dual OPL2 pattern: OPL3 mode on, then channel 0 of the first bank sent to one side (bit
  // 10h of 51h) and that of the second bank to the other (bit 20h of A1h).
  const std::vector<CaptureWrite> dual = with({{1, 0x05, 0x01}, {0, 0xC0, 0x51}, {1, 0xC0, 0xA1}});
  // Hardware bytes: v2.0 1 = dual OPL2, 2 = OPL3; v0.1 1 = OPL3, 2 = dual OPL2.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    // What the header claims, which is kept as a tag even where the content picks another board:
    // an OPL2 header with a second-bank write plays on an OPL3, and so does a dual header that
    // uses one chip.
    const char* header;
    opl::BoardType board;
  };
  const Case cases[] = {
      {"OPL2", CaptureV2(0, note), "OPL2", opl::BoardType::kOpl2},
      {"v0.1 OPL2", CaptureV01(0, note), "OPL2", opl::BoardType::kOpl2},
      {"OPL3, first bank only", CaptureV2(2, note), "OPL3", opl::BoardType::kOpl3},
      {"v0.1 OPL3, first bank only", CaptureV01(1, note), "OPL3", opl::BoardType::kOpl3},
      {"OPL3 in its OPL3 mode", CaptureV2(2, with({{1, 0x05, 0x01}, {1, 0xB0, 0x20}})), "OPL3",
       opl::BoardType::kOpl3},
      {"OPL2 header, second bank", CaptureV2(0, with({{1, 0xB0, 0x20}})), "OPL2",
       opl::BoardType::kOpl3},
      {"dual OPL2", CaptureV2(1, dual), "dual OPL2", opl::BoardType::kDualOpl2},
      {"v0.1 dual OPL2", CaptureV01(2, dual), "dual OPL2", opl::BoardType::kDualOpl2},
      {"dual header, first chip only", CaptureV2(1, note), "dual OPL2", opl::BoardType::kOpl3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("board_case.dro", c.file);
    std::unique_ptr<play::Piece> piece;
    ASSERT_EQ(play::LoadFile(path, {}, piece), "");
    EXPECT_EQ(Tag(piece->info(), "hardware"), c.header);
    EXPECT_EQ(piece->info().board, c.board);
    // The same bytes from memory make the same piece.
    std::unique_ptr<play::Piece> from_memory;
    ASSERT_EQ(play::LoadBytes("dropped.dro", c.file, {}, from_memory), "");
    EXPECT_EQ(from_memory->info().board, c.board);
    EXPECT_EQ(from_memory->info().length, piece->info().length);
  }
}

// A pipe, a FIFO and standard input give their first bytes once: the
// format is told from them and the piece read on without seeking back.
TEST_F(PlayFormats, IdentifiesAndLoadsFilesThatCannotSeek) {
  const std::vector<std::uint8_t> capture =
      ReadFile(std::string(HITAKEY_TEST_DATA) + "/dro_smkerem_3s.bin");
  // A capture longer than the head, so that its tail comes through the pipe.
  std::vector<CaptureWrite> writes;
  for (int i = 0; i < 40'000; ++i) {
    // The value wraps at 256, but neighbouring writes always differ, so a write lost or doubled
    // where the head meets the tail shows up in the comparison below.
    writes.push_back({0, 0xA0, static_cast<std::uint8_t>(i)});
  }
  const std::vector<std::uint8_t> long_capture = CaptureV2(0, writes);
  // Keeps the case meaningful: should the head grow past this capture, nothing would be left to
  // come through the pipe after it.
  ASSERT_GT(long_capture.size(), play::Input::kHeadBytes);
  const std::vector<std::uint8_t> module = ReadFile(hsc_test::TunePath());
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* bytes;
    const char* format;
  };
  const Case cases[] = {
      {"short capture", &capture, "DOSBox Raw OPL capture v2.0"},
      {"long capture", &long_capture, "DOSBox Raw OPL capture v2.0"},
      {"module", &module, "HSC-Tracker module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same bytes loaded from memory are the reference for both the FIFO and the pipe.
    std::unique_ptr<play::Piece> expected;
    ASSERT_EQ(play::LoadBytes("file", *c.bytes, {}, expected), "");
    // A pipe may take fewer bytes than offered, hence the loop. Closing the descriptor at the end
    // is what gives the reader its end of file; without it the load would wait for more.
    const auto feed = [&](int fd) {
      std::size_t at = 0;
      while (at < c.bytes->size()) {
        const ssize_t n = ::write(fd, c.bytes->data() + at, c.bytes->size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    };
    // A FIFO by its name.
    const std::string fifo = (dir_ / "input.fifo").string();
    // mkfifo fails on a path that exists, and the previous case leaves its FIFO behind.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until a reader opens it, so the writer needs a thread of
    // its own; on this one the load would never start.
    std::thread writer([&] { feed(::open(fifo.c_str(), O_WRONLY)); });
    std::unique_ptr<play::Piece> from_fifo;
    // Not an ASSERT: that would return with the thread still joinable, and destroying such a
    // thread ends the whole program.
    EXPECT_EQ(play::LoadFile(fifo, {}, from_fifo), "");
    writer.join();
    // A pipe as standard input, "-".
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Keeps the real standard input, to be put back once the load is done.
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    std::thread piper([&] { feed(ends[1]); });
    std::unique_ptr<play::Piece> from_stdin;
    EXPECT_EQ(play::LoadFile("-", {}, from_stdin), "");
    // The join comes before standard input is put back, because that closes the pipe's read end
    // and a write still under way would raise SIGPIPE.
    piper.join();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    // The fatal checks on the results wait until here, when standard input is restored and both
    // threads are joined, so that returning early leaves nothing behind.
    ASSERT_NE(from_stdin, nullptr);
    EXPECT_EQ(from_stdin->info().name, "standard input");
    for (const play::Piece* piece : {from_fifo.get(), from_stdin.get()}) {
      ASSERT_NE(piece, nullptr);
      EXPECT_EQ(piece->info().format, c.format);
      EXPECT_EQ(piece->info().length, expected->info().length);
      EXPECT_EQ(piece->info().board, expected->info().board);
      // Its writes, read again after the first read, are the file's.
      for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<play::WriteSource> got;
        std::unique_ptr<play::WriteSource> want;
        ASSERT_EQ(piece->OpenWrites(got), "");
        ASSERT_EQ(expected->OpenWrites(want), "");
        play::Write a;
        play::Write b;
        std::size_t count = 0;
        const pc::Nanos end = expected->info().length;
        for (;;) {
          const bool more = want->Next(end, b);
          // Both sources must also end together: a write too many in the piped piece fails here
          // just as a missing one does.
          ASSERT_EQ(got->Next(end, a), more);
          if (!more) break;
          ASSERT_EQ(a, b) << "write " << count;
          ++count;
        }
        // Two empty sources would agree as well, so at least one write is required.
        EXPECT_GT(count, 0u);
        EXPECT_EQ(got->error(), "");
      }
    }
  }
}

TEST_F(PlayFormats, AStopDuringTheFirstReadEndsIt) {
  std::vector<CaptureWrite> writes;
  for (int i = 0; i < 100'000; ++i) writes.push_back({0, 0xA0, static_cast<std::uint8_t>(i)});
  const std::string path = Write("long.dro", CaptureV2(0, writes));
  // Set before the load begins, so the result does not depend on timing between threads.
  std::atomic<bool> stop{true};
  play::LoadOptions options;
  options.stop = &stop;
  std::unique_ptr<play::Piece> piece;
  EXPECT_EQ(play::LoadFile(path, options, piece), path + ": stopped");
  EXPECT_EQ(piece, nullptr);
  // The options hold the flag's address, not its value, so clearing it is enough for the same
  // options to load the file in full.
  stop = false;
  EXPECT_EQ(play::LoadFile(path, options, piece), "");
}

TEST(PlayBoardName, IsWhatTheBoardSaysOfItselfBeforeAnyWrite) {
  for (const opl::BoardType board :
       {opl::BoardType::kOpl2, opl::BoardType::kDualOpl2, opl::BoardType::kOpl3}) {
    // The reference is a newly made board that has had no writes, so the name and the board's own
    // wording cannot drift apart unnoticed.
    EXPECT_EQ(play::BoardName(board), opl::Board(board).description());
  }
}

// Tenths are cut, not rounded: 59,999 ms reads 0:59.9, and the last 50 ms of 3,600,050 vanish.
// Minutes run on past the hour, so 43,195 s is 719:55.0.
TEST(PlayStatusText, ShowsThePlaceTheTimeInTenthsAndTheChip) {
  struct Case {
    const char* name;
    // Without a place, as for a capture, the name and colon are followed directly by the times; an
    // empty chip text leaves no trailing spaces.
    std::optional<play::ModulePlace> place;
    pc::Nanos t;
    pc::Nanos length;
    const char* chip;
    const char* text;
  };
  constexpr pc::Nanos kMs = pc::kNanosPerMs;
  const Case cases[] = {
      {"song.hsc", play::ModulePlace{0, 1, 4, 2}, 0, 65'300 * kMs, "OPL2",
       "song.hsc: position 0  pattern 1  row 4  0:00.0 / 1:05.3  OPL2"},
      {"a capture",
       {},
       59'999 * kMs,
       600'000 * kMs,
       "OPL3, 4-op pairs 0 and 3 on",
       "a capture:  0:59.9 / 10:00.0  OPL3, 4-op pairs 0 and 3 on"},
      {"hitakey-play",
       {},
       3'600'050 * kMs,
       43'195'000 * kMs,
       "dual OPL2",
       "hitakey-play:  60:00.0 / 719:55.0  dual OPL2"},
      {"no chip", {}, 0, 0, "", "no chip:  0:00.0 / 0:00.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(play::PlayStatusText(c.name, c.place ? &*c.place : nullptr, c.t, c.length, c.chip),
              c.text)
        << c.name;
  }
}

}  // namespace
