// The tune as the build makes it: the module compiled from music/tune/ that is
// appended to the program, checked against what the program and the player
// need of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "hsc/module.h"
#include "hsc/player.h"
#include "music/song_size.h"
#include "tests/support/hsc_module.h"

namespace {

constexpr std::size_t kSongPatterns = 11;
constexpr std::size_t kSongPositions = 32;
constexpr std::uint8_t kEndOfSong = 0xFF;
constexpr std::uint8_t kKeyOffNote = 0x7F;
constexpr unsigned kOctaves = 8;

const std::vector<std::uint8_t>& Song() {
  static const std::vector<std::uint8_t> song =
      hsc_test::ReadFile(std::string(HITAKEY_BINARY_DIR) + "/talvor.hsc");
  return song;
}

std::uint8_t OrderEntry(std::size_t position) {
  return Song()[hsc::kOrderOffset + position];
}

bool InstrumentDefined(std::size_t number) {
  const auto record = Song().begin() + static_cast<std::ptrdiff_t>(number * hsc::kInstrumentBytes);
  return std::any_of(record, record + hsc::kInstrumentBytes, [](std::uint8_t b) { return b != 0; });
}

// Calls `visit(pattern, row, channel, note, effect)` for every cell of every pattern.
template <typename Visit>
void ForEachCell(Visit visit) {
  for (std::size_t p = 0; p < kSongPatterns; ++p) {
    for (std::size_t row = 0; row < hsc::kRowsPerPattern; ++row) {
      for (std::size_t c = 0; c < hsc::kChannels; ++c) {
        const std::size_t at =
            hsc::kPatternsOffset + p * hsc::kPatternBytes + row * hsc::kRowBytes + c * 2;
        visit(p, row, c, Song()[at], Song()[at + 1]);
      }
    }
  }
}

std::string Where(std::size_t pattern, std::size_t row, std::size_t channel) {
  return "pattern " + std::to_string(pattern) + " row " + std::to_string(row) + " channel " +
         std::to_string(channel);
}

class SongTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Song().empty()) << "the build makes talvor.hsc in " << HITAKEY_BINARY_DIR;
  }
};

TEST_F(SongTest, IsSongSizeBytesOfElevenWholePatterns) {
  EXPECT_EQ(Song().size(), SongSize);
  EXPECT_EQ(Song().size(), hsc::kPatternsOffset + kSongPatterns * hsc::kPatternBytes);
  EXPECT_EQ(SongSize, 14259u);
}

TEST_F(SongTest, OrderListPlaysThirtyTwoPositionsOfItsPatternsThenEnds) {
  for (std::size_t position = 0; position < kSongPositions; ++position) {
    EXPECT_LT(OrderEntry(position), kSongPatterns) << "position " << position;
  }
  EXPECT_EQ(OrderEntry(kSongPositions), kEndOfSong);
}

TEST_F(SongTest, EveryPatternIsPlayed) {
  std::set<std::size_t> played;
  for (std::size_t position = 0; position < kSongPositions; ++position) {
    played.insert(OrderEntry(position));
  }
  for (std::size_t p = 0; p < kSongPatterns; ++p)
    EXPECT_TRUE(played.contains(p)) << "pattern " << p;
}

TEST_F(SongTest, EveryNoteIsInTheNoteTable) {
  ForEachCell([](std::size_t p, std::size_t row, std::size_t c, std::uint8_t note, std::uint8_t) {
    if (note == 0 || (note & 0x80) != 0 || note == kKeyOffNote) return;
    EXPECT_LT((note - 1u) / 12, kOctaves) << Where(p, row, c) << " note " << unsigned{note};
  });
}

TEST_F(SongTest, EveryInstrumentThatPlaysIsDefined) {
  // The player starts channels 0-8 on instruments 0-8.
  for (std::size_t i = 0; i < hsc::kChannels; ++i) EXPECT_TRUE(InstrumentDefined(i)) << i;
  ForEachCell(
      [](std::size_t p, std::size_t row, std::size_t c, std::uint8_t note, std::uint8_t effect) {
        if ((note & 0x80) == 0) return;
        EXPECT_LT(effect, hsc::kInstrumentCount) << Where(p, row, c);
        EXPECT_TRUE(effect < hsc::kInstrumentCount && InstrumentDefined(effect))
            << Where(p, row, c) << " loads instrument " << unsigned{effect};
      });
}

// The program copies the song out of its own file byte for byte; a song that
// holds carriage return, line feed and end-of-file bytes shows that the copy
// alters none of them.
TEST_F(SongTest, HoldsTheBytesATextCopyCouldAlter) {
  for (const std::uint8_t byte : std::array<std::uint8_t, 3>{0x0D, 0x0A, 0x1A}) {
    EXPECT_NE(std::find(Song().begin(), Song().end(), byte), Song().end()) << unsigned{byte};
  }
}

TEST_F(SongTest, PlayerTakesIt) {
  EXPECT_EQ(hsc::CheckModule(Song()), "");
  hsc::Player player;
  ASSERT_TRUE(player.Load(Song()));
  EXPECT_EQ(player.pattern_count(), kSongPatterns);
}

// Plays ticks until the row tick that plays row 0 of position 0 after the song
// has ended `songs` times.
void PlayToTheFirstRow(hsc::Player& player, hsc_test::RecordingOpl& opl, std::uint32_t songs,
                       std::vector<std::size_t>* positions = nullptr) {
  constexpr int kTickLimit = 10 * 60 * 19;  // ten minutes of ticks
  for (int tick = 0; tick < kTickLimit; ++tick) {
    player.Tick(opl);
    if (positions && (positions->empty() || positions->back() != player.position())) {
      positions->push_back(player.position());
    }
    if (player.songs_ended() == songs && player.position() == 0 && player.row() == 1) return;
  }
  FAIL() << "the song did not come back to its first row";
}

TEST_F(SongTest, PlaysThirtyTwoPositionsInOrderBeforeItLoops) {
  hsc::Player player;
  hsc_test::RecordingOpl opl;
  ASSERT_TRUE(player.Load(Song()));
  player.Rewind(opl);
  std::vector<std::size_t> positions;
  PlayToTheFirstRow(player, opl, 1, &positions);
  std::vector<std::size_t> expected;
  for (std::size_t position = 0; position < kSongPositions; ++position) {
    expected.push_back(position);
  }
  expected.push_back(0);  // and round again
  EXPECT_EQ(positions, expected);
}

// At the loop the song is back where it started: the same instruments with the
// same volumes in every channel, the same speed and drum mode, once the first
// row has played.
TEST_F(SongTest, LoopsBackToTheSoundItStartedWith) {
  hsc::Player player;
  hsc_test::RecordingOpl opl;
  ASSERT_TRUE(player.Load(Song()));
  player.Rewind(opl);
  PlayToTheFirstRow(player, opl, 0);
  const auto start = opl.registers;
  const unsigned start_speed = player.speed();
  const bool start_drums = player.drum_mode();
  std::vector<std::uint8_t> start_instruments;
  for (std::size_t c = 0; c < hsc::kChannels; ++c) {
    start_instruments.push_back(player.channel(c).instrument);
  }

  PlayToTheFirstRow(player, opl, 1);
  EXPECT_EQ(player.speed(), start_speed);
  EXPECT_EQ(player.drum_mode(), start_drums);
  for (std::size_t c = 0; c < hsc::kChannels; ++c) {
    EXPECT_EQ(player.channel(c).instrument, start_instruments[c]) << "channel " << c;
    EXPECT_EQ(opl.registers[hsc_test::Reg(0xC0, c)], start[hsc_test::Reg(0xC0, c)]) << c;
    for (const std::uint8_t op : {hsc_test::Modulator(c), hsc_test::Carrier(c)}) {
      for (const std::uint8_t group : std::array<std::uint8_t, 5>{0x20, 0x40, 0x60, 0x80, 0xE0}) {
        const std::uint8_t reg = hsc_test::Reg(group, op);
        EXPECT_EQ(opl.registers[reg], start[reg])
            << "channel " << c << " register " << std::hex << unsigned{reg};
      }
    }
  }
}

}  // namespace
