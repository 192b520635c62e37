// The module notes' checkpoints: each module's start writes and the writes of
// the ticks named, write for write; where the song's end is reported; and
// the refusals of checkpoint 2 with one byte changed, line for line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rad/module.h"
#include "rad/player.h"
#include "tests/support/rad_checkpoints.h"
#include "tests/support/rad_module.h"

namespace {

using rad_test::Checkpoint;
using rad_test::Checkpoints;
using rad_test::Describe;
using rad_test::HexBytes;
using rad_test::ParseWrites;
using rad_test::RecordingOpl;
using rad_test::Write;

// The 433 start writes as the notes list them: 020h-0F5h each followed by
// the same value to its bank-1 twin, FFh for 060h-09Fh; then five more.
std::vector<Write> StartWrites() {
  std::vector<Write> writes;
  for (std::uint16_t r = 0x20; r <= 0xF5; ++r) {
    const std::uint8_t v = r >= 0x60 && r <= 0x9F ? 0xFF : 0x00;
    writes.push_back({r, v});
    writes.push_back({static_cast<std::uint16_t>(0x100 | r), v});
  }
  for (const Write w : {Write{0x001, 0x20}, Write{0x008, 0x00}, Write{0x0BD, 0x00},
                        Write{0x104, 0x00}, Write{0x105, 0x01}}) {
    writes.push_back(w);
  }
  return writes;
}

// A checkpoint's module, read and bound to a player.
struct Played {
  explicit Played(const Checkpoint& c) {
    EXPECT_EQ(rad::ReadModule(HexBytes(c.hex), module), "") << c.name;
  }
  rad::Module module;
  rad::Player player{module};
  RecordingOpl opl;
};

TEST(RadCheckpoints, StartWithThe433StartWritesWhateverTheVersion) {
  ASSERT_EQ(StartWrites().size(), 433u);
  for (const Checkpoint& c : Checkpoints()) {
    Played p(c);
    p.player.Rewind(p.opl);
    EXPECT_EQ(p.opl.writes, StartWrites()) << c.name;
  }
}

TEST(RadCheckpoints, GiveTheNamedTicksWriteForWriteAndReportTheSongEnd) {
  for (const Checkpoint& c : Checkpoints()) {
    Played p(c);
    const rad::Module& module = p.module;
    rad::Player& player = p.player;
    RecordingOpl& opl = p.opl;
    player.Rewind(opl);
    opl.Take();
    int last = c.song_end_tick;
    for (const auto& t : c.ticks) last = std::max(last, t.tick);
    int song_end = 0;
    for (int tick = 1; tick <= last; ++tick) {
      player.Tick(opl);
      const std::vector<Write> writes = opl.Take();
      if (song_end == 0 && player.songs_ended() > 0) song_end = tick;
      // The OPL2 path never writes bank 1 after the start.
      if (!module.v21()) {
        EXPECT_TRUE(std::none_of(writes.begin(), writes.end(),
                                 [](const Write& w) { return w.reg >= 0x100; }))
            << c.name << " tick " << tick << ": " << Describe(writes);
      }
      for (const auto& t : c.ticks) {
        if (t.tick != tick) continue;
        EXPECT_EQ(Describe(writes), Describe(ParseWrites(t.writes))) << c.name << " tick " << tick;
      }
    }
    if (c.song_end_tick != 0) {
      EXPECT_EQ(song_end, c.song_end_tick) << c.name;
    }
  }
}

TEST(RadCheckpoints, RefuseCheckpoint2WithOneChangeWithTheNotesLine) {
  struct Case {
    std::size_t offset;  // the byte changed, or the length kept when `cut`
    std::uint8_t value;
    bool cut;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {0x10, 0x20, false, "not a RAD module: version byte 20h (only 10h and 21h are played)"},
      {0x11, 0x83, false, "not a RAD module: flags byte 83h sets a reserved bit"},
      {0x13, 0x80, false, "not a RAD module: instrument number 128 out of order"},
      {0x2F, 0x81, false, "not a RAD module: position 0 jumps to position 1 of 1"},
      {0x2F, 0x64, false, "not a RAD module: position 0 names pattern 100"},
      {0x33, 0x40, false, "not a RAD module: pattern 0: line number 64 above 63"},
      {0x35, 0x3D, false, "not a RAD module: pattern 0: line 0: bad note 3Dh"},
      {61, 0, true, "not a RAD module: truncated after 61 bytes"},
  };
  const Checkpoint& checkpoint2 = Checkpoints()[1];
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = HexBytes(checkpoint2.hex);
    if (c.cut) {
      bytes.resize(c.offset);
    } else {
      bytes.at(c.offset) = c.value;
    }
    rad::Module module;
    EXPECT_EQ(rad::ReadModule(bytes, module), c.refusal);
  }
}

}  // namespace
