// RAD modules as a row of the format table: known by their signature, on
// the chip their version was made for, their description as a tag, their
// refusals in the reader's one line, and in a session the player's writes
// at their ticks, the place as position, pattern and line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "play/formats.h"
#include "play/module_view.h"
#include "play/screen.h"
#include "play/session.h"
#include "rad/module.h"
#include "rad/player.h"
#include "rad/timed_play.h"
#include "tests/support/rad_checkpoints.h"
#include "tests/support/rad_module.h"
#include "tests/support/rad_read.h"

namespace {

using rad_test::Checkpoints;
using rad_test::HexBytes;

constexpr pc::Nanos kTick = 20 * pc::kNanosPerMs;  // 50 Hz

class WriteLog final : public hsc::TimedOplSink {
 public:
  void Write(pc::Nanos t, std::uint16_t reg, std::uint8_t value) override {
    writes.push_back({t, reg, value});
  }
  std::string Finish(pc::Nanos) override { return {}; }
  std::vector<play::Write> writes;
};

TEST(PlayRad, TakesBothVersionsByTheirSignatureOnTheChipEachWasMadeFor) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* format;
    opl::BoardType board;
    pc::Nanos length;
    const char* description;  // the tag, "" none
  };
  const std::vector<Case> cases = {
      {"1.0", HexBytes(Checkpoints()[0].hex), "Reality AdLib Tracker module v1.0",
       opl::BoardType::kOpl2, 128 * kTick, ""},
      {"2.1", HexBytes(Checkpoints()[1].hex), "Reality AdLib Tracker module v2.1",
       opl::BoardType::kOpl3, 192 * kTick, ""},
      {"2.1 with a description",
       rad_test::Module21{}
           .Description("by\x01"
                        "me")
           .Bytes(),
       "Reality AdLib Tracker module v2.1", opl::BoardType::kOpl3, 64 * kTick, "by\nme"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<play::Piece> piece;
    ASSERT_EQ(play::LoadBytes(c.name, c.bytes, {}, piece), "") << c.name;
    const play::PieceInfo& info = piece->info();
    EXPECT_EQ(info.format, c.format) << c.name;
    EXPECT_EQ(info.board, c.board) << c.name;
    EXPECT_EQ(info.length, c.length) << c.name;
    EXPECT_TRUE(info.repeats) << c.name;
    const std::vector<play::Tag> tags =
        *c.description == '\0' ? std::vector<play::Tag>{}
                               : std::vector<play::Tag>{{"description", c.description}};
    EXPECT_EQ(info.tags, tags) << c.name;
  }
}

TEST(PlayRad, RefusesAModuleWithTheReadersLineAfterTheName) {
  std::vector<std::uint8_t> bytes = HexBytes(Checkpoints()[1].hex);
  bytes[0x35] = 0x3D;
  std::unique_ptr<play::Piece> piece;
  EXPECT_EQ(play::LoadBytes("song.rad", bytes, {}, piece),
            "song.rad: not a RAD module: pattern 0: line 0: bad note 3Dh");
  // A file no row takes names the signature RAD files have.
  const std::string verdict = play::LoadBytes("x", {'R', 'A', 'D'}, {}, piece);
  EXPECT_NE(verdict.find("; not a RAD module: no \"RAD by REALiTY!!\" signature"),
            std::string::npos)
      << verdict;
}

// The session's writes are the player's at their ticks, the start at 0; a
// 1.0 module's go to the YM3812's one bank only.
TEST(PlayRad, PlaysThePlayersWritesAtTheirTicks) {
  for (const rad_test::Checkpoint& c : Checkpoints()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = HexBytes(c.hex);
    const rad::Module module = rad_test::Read(bytes);
    rad::Player player(module);
    WriteLog expected;
    ASSERT_EQ(rad::PlayFor(player, 10 * kTick, expected), "");
    std::unique_ptr<play::Piece> piece;
    ASSERT_EQ(play::LoadBytes(std::string(c.name), bytes, {}, piece), "");
    play::SessionOptions options;
    options.duration = 10 * kTick;
    options.sound = false;
    std::unique_ptr<play::Session> session;
    ASSERT_EQ(play::Session::Open(std::move(piece), options, session), "");
    WriteLog log;
    session->AddWriteSink(&log);
    while (!session->ended()) ASSERT_EQ(session->AdvanceTo(session->position() + 7 * kTick), "");
    EXPECT_EQ(log.writes, expected.writes);
    if (!module.v21()) {
      for (const play::Write& w : log.writes) EXPECT_LT(w.reg, 0x100);
    }
  }
}

TEST(PlayRad, ShowsPositionPatternAndLineAndThePatternsEntries) {
  // Checkpoint 5: tick 2 jumps to line 62 of position 1 (pattern 1).
  std::unique_ptr<play::Piece> piece;
  ASSERT_EQ(play::LoadBytes("jump.rad", HexBytes(Checkpoints()[4].hex), {}, piece), "");
  std::unique_ptr<play::Session> session;
  ASSERT_EQ(play::Session::Open(std::move(piece), {}, session), "");
  const play::ModuleView* module = session->module();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(session->AdvanceTo(kTick + 1), "");
  EXPECT_EQ(module->place(), (play::ModulePlace{1, 1, 62, 1, "line"}));
  EXPECT_EQ(session->StatusText("jump.rad").substr(0, 44),
            "jump.rad: position 1  pattern 1  line 62  0:");
  EXPECT_EQ(module->positions(), 3u);
  EXPECT_EQ(module->pattern_at(1), 1);
  EXPECT_EQ(module->pattern_at(2), -1);  // the jump marker
  EXPECT_EQ(module->channel_instrument(0), 1);
  using Note = play::PatternCell::Note;
  struct Case {
    std::size_t pattern, row, channel;
    play::PatternCell cell;
  };
  const Case cells[] = {
      {0, 0, 0, {Note::kNote, 4, 1, 1, -1, -1}},   // note 1, C#
      {0, 1, 0, {Note::kNone, 0, 0, -1, 13, 62}},  // D62
      {1, 62, 0, {Note::kKeyOff, 0, 0, -1, -1, -1}},
      {1, 63, 0, {Note::kNote, 4, 5, 1, -1, -1}},  // note 5, F
      {1, 63, 1, {}},
      {2, 0, 0, {}},  // absent
  };
  for (const Case& c : cells) {
    EXPECT_EQ(module->cell(c.pattern, c.row, c.channel), c.cell)
        << c.pattern << " " << c.row << " " << c.channel;
  }
  // The player's screen names the line that plays (62, on tick 3) as a line.
  play::PlayingRow row;
  row.See(module->place());
  ASSERT_EQ(session->AdvanceTo(2 * kTick + 1), "");
  row.See(module->place());
  play::ScreenView view;
  std::vector<int> instruments;
  play::DescribeModule(*module, row, view, instruments);
  play::TextPage page{};
  play::DrawScreen(view, page);
  std::string place_row;
  for (int col = 0; col < pc::kTextColumns; ++col) {
    place_row += static_cast<char>(page[static_cast<std::size_t>(3 * pc::kTextColumns + col) * 2]);
  }
  EXPECT_NE(place_row.find("pattern 01  line 62"), std::string::npos) << place_row;
}

}  // namespace
