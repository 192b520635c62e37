// The player on small modules built here: the rules of the module notes
// that the checkpoints leave out, its timing against machine time, and how
// long a module plays once or N times through.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hsc/timed_sink.h"
#include "rad/module.h"
#include "rad/player.h"
#include "rad/timed_play.h"
#include "tests/support/rad_checkpoints.h"
#include "tests/support/rad_module.h"
#include "tests/support/rad_read.h"

namespace {

using rad_test::Describe;
using rad_test::HexBytes;
using rad_test::Instrument21;
using rad_test::Module10;
using rad_test::Module21;
using rad_test::ParseWrites;
using rad_test::RecordingOpl;
using rad_test::TestLines;
using rad_test::Write;

constexpr pc::Nanos kMs = pc::kNanosPerMs;

// A module read, bound to a player and started, the start writes cleared.
class Session {
 public:
  explicit Session(const std::vector<std::uint8_t>& bytes) : module_(rad_test::Read(bytes)) {
    player.Rewind(opl);
    opl.Take();
  }
  // Plays `n` ticks; the writes of the last one.
  std::string Ticks(int n) {
    std::vector<Write> last;
    for (int i = 0; i < n; ++i) {
      player.Tick(opl);
      last = opl.Take();
    }
    return Describe(last);
  }

 private:
  rad::Module module_;

 public:
  rad::Player player{module_};
  RecordingOpl opl;
};

// A two-operator instrument of algorithm `algorithm` on 2.1.
Instrument21 Alg(std::uint8_t algorithm) {
  Instrument21 ins;
  ins.algorithm = algorithm;
  return ins;
}

TEST(RadTiming, TicksAtFiftyHertzTheBpmOrTheSlowTimer) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int64_t tick;
    pc::Nanos time;
  };
  const std::vector<Case> cases = {
      {"2.1 plain", Module21{}.Bytes(), 1, 20 * kMs},
      {"1.0 plain", Module10{}.Bytes(), 50, 1000 * kMs},
      {"BPM 125 is 50 Hz", Module21{}.Bpm(125).Bytes(), 1, 20 * kMs},
      {"BPM 46 is 18.4 Hz", Module21{}.Bpm(46).Bytes(), 92, 5000 * kMs},
      {"BPM 300 is 120 Hz", Module21{}.Bpm(300).Bytes(), 3, 25 * kMs},
      {"slow timer, 18.2 Hz whatever the BPM", Module21{}.Bpm(300).Flags(0x61).Bytes(), 91,
       5000 * kMs},
      {"1.0 slow timer", Module10{}.Flags(0x41).Bytes(), 1, 54'945'054},
  };
  for (const Case& c : cases) {
    const rad::Module m = rad_test::Read(c.bytes);
    EXPECT_EQ(rad::TickTime(rad::TickRateOf(m), c.tick), c.time) << c.name;
    EXPECT_EQ(rad::TickTime(rad::TickRateOf(m), 0), 0) << c.name;
  }
}

class TimedRecorder final : public hsc::TimedOplSink {
 public:
  void Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) override {
    writes.push_back({time, reg, value});
  }
  std::string Finish(pc::Nanos end) override {
    finished_at = end;
    return {};
  }
  struct Timed {
    pc::Nanos time;
    std::uint16_t reg;
    std::uint8_t value;
  };
  std::vector<Timed> writes;
  pc::Nanos finished_at = -1;
};

TEST(RadPlayFor, StampsTicksAtTheirTimesAndKeepsA10ModulesWritesToTheFirstBank) {
  for (const rad_test::Checkpoint& c : {rad_test::Checkpoints()[0], rad_test::Checkpoints()[1]}) {
    const rad::Module m = rad_test::Read(HexBytes(c.hex));
    rad::Player player(m);
    TimedRecorder sink;
    ASSERT_EQ(rad::PlayFor(player, 30 * kMs, sink), "");
    EXPECT_EQ(sink.finished_at, 30 * kMs);
    const auto start = std::count_if(sink.writes.begin(), sink.writes.end(),
                                     [](const auto& w) { return w.time == 0; });
    const auto bank1 = std::count_if(sink.writes.begin(), sink.writes.end(),
                                     [](const auto& w) { return w.reg >= 0x100; });
    // Tick 1 (at 0) and tick 2 (at 20 ms) are played; tick 3 would be at 40 ms.
    const std::vector<Write> tick2 = ParseWrites(c.ticks[1].writes);
    ASSERT_GE(sink.writes.size(), tick2.size());
    for (std::size_t i = 0; i < tick2.size(); ++i) {
      const auto& w = sink.writes[sink.writes.size() - tick2.size() + i];
      EXPECT_EQ(w.time, 20 * kMs) << c.name;
      EXPECT_EQ((Write{w.reg, w.value}), tick2[i]) << c.name;
    }
    if (m.v21()) {
      EXPECT_GT(bank1, 216) << c.name;
    } else {
      // The 216 bank-1 start writes reach no register of the YM3812.
      EXPECT_EQ(bank1, 0) << c.name;
      EXPECT_EQ(start, 433 - 216 + static_cast<long>(ParseWrites(c.ticks[0].writes).size()))
          << c.name;
    }
  }
}

TEST(RadModuleLength, PlaysToTheLineAfterTheReportedEndOnceOrNTimes) {
  struct Case {
    const char* name;
    std::size_t checkpoint;
    unsigned loops;
    pc::Nanos limit;
    pc::Nanos length;
  };
  const pc::Nanos kNoLimit = 600'000 * kMs;
  const std::vector<Case> cases = {
      {"64 lines at speed 2", 0, 1, kNoLimit, 128 * 20 * kMs},
      {"twice through", 0, 2, kNoLimit, 256 * 20 * kMs},
      {"zero loops count as one", 0, 0, kNoLimit, 128 * 20 * kMs},
      {"at most the limit", 0, 1, 1000 * kMs, 1000 * kMs},
      // The end is reported on tick 4 (the jump marker back to position 0)
      // and then on tick 6 (line 1's D back into position 1).
      {"jumps", 4, 1, kNoLimit, 4 * 20 * kMs},
      {"jumps twice through", 4, 2, kNoLimit, 6 * 20 * kMs},
      {"speed 3 on 1.0", 6, 1, kNoLimit, 192 * 20 * kMs},
  };
  for (const Case& c : cases) {
    const rad::Module m = rad_test::Read(HexBytes(rad_test::Checkpoints()[c.checkpoint].hex));
    EXPECT_EQ(rad::ModuleLength(m, c.loops, c.limit), c.length) << c.name;
  }
}

// Speed 0 plays a line every 256 ticks: the 8-bit delay wraps.
TEST(RadPlayer, SpeedZeroPlaysALineEvery256Ticks) {
  Session s(Module21{}.Flags(0x00).Instrument(1, {}).Pattern(0, {{1, {{0, 1, 4, 1}}}}).Bytes());
  EXPECT_EQ(s.player.ticks_to_next_line(), 1u);
  s.Ticks(1);
  EXPECT_EQ(s.player.ticks_to_next_line(), 256u);
  EXPECT_EQ(s.Ticks(255), "-");
  EXPECT_NE(s.Ticks(1), "-");
  EXPECT_EQ(s.player.line(), 2u);
}

// A line stored out of order plays on the line step after the one before it.
TEST(RadPlayer, PlaysALineStoredOutOfOrderRightAfterItsPredecessor) {
  Session s(
      Module21{}.Instrument(1, {}).Pattern(0, {{5, {{0, 1, 4, 1}}}, {2, {{1, 2, 4, 1}}}}).Bytes());
  EXPECT_EQ(s.Ticks(5), "-");
  EXPECT_NE(s.Ticks(1).find("0a3 6b"), std::string::npos);  // line 5: channel 0, note 1
  EXPECT_NE(s.Ticks(1).find("0a4 81"), std::string::npos);  // on line 6: channel 1, note 2
  EXPECT_EQ(s.Ticks(1), "-");
}

// Effect 3 with a note only sets the tone slide's target: its instrument and
// note are not played; the step starts on the line's own tick.
TEST(RadPlayer, ToneSlideWithANoteAndAnInstrumentOnlySetsTheTarget) {
  Session s(Module21{}
                .Instrument(1, {})
                .Instrument(2, Alg(1))
                .Pattern(0, {{0, {{0, 1, 4, 1}}}, {1, {{0, 3, 4, 2, 3, 16}}}})
                .Bytes());
  s.Ticks(1);
  // 16Bh + 16 = 17Bh, S before F; no load of instrument 2, no key-off.
  EXPECT_EQ(s.Ticks(1), "0a3 7b, 0b3 31, 0a0 7b, 0b0 11");
}

// A note without an instrument never attacks again; after a key-off it is
// written with key-on clear.
TEST(RadPlayer, ANoteAfterAKeyOffWithoutAnInstrumentStaysKeyedOff) {
  Session s(Module10{}
                .Instrument(1, {})
                .Pattern(0, {{0, {{2, 1, 4, 1}}}, {1, {{2, 15, 0}}}, {2, {{2, 5, 3}}}})
                .Bytes());
  s.Ticks(1);
  EXPECT_EQ(s.Ticks(1), "0b2 11");
  EXPECT_EQ(s.Ticks(1), "0a2 ca, 0b2 0d");
}

// Algorithms 2 and 3 on channels 6-8 are two two-operator channels: no 104h
// write, and both chip channels keyed with the note.
TEST(RadPlayer, FourOperatorAlgorithmsOnChannels6To8KeyBothChipChannels) {
  Instrument21 ins = Alg(2);
  ins.detune = 3;
  Session s(Module21{}.Instrument(1, ins).Pattern(0, {{0, {{7, 5, 2, 1}}}}).Bytes());
  const std::string tick = s.Ticks(1);
  EXPECT_EQ(tick.find("104"), std::string::npos);
  // 1CAh - 1 on F (007h), 1CAh + 2 on S (107h).
  EXPECT_NE(tick.find("0b7 00, 1b7 00, 0a7 c9, 1a7 cc, 0b7 29, 1b7 29"), std::string::npos) << tick;
}

// The entry a jump marker lands on is not followed when it is itself a
// jump marker: its low seven bits name the pattern.
TEST(RadPlayer, AJumpMarkerLandingOnAJumpMarkerPlaysItsLowBitsAsAPattern) {
  Session s(Module21{}.Order({0x81, 0x82, 0}).Pattern(2, {{0, {{0}}}}).Bytes());
  EXPECT_EQ(s.player.position(), 1u);
  EXPECT_EQ(s.player.pattern(), 2u);
}

// D into an absent pattern plays that position as empty lines from the
// jump line; the song's end comes with the line step that leaves it.
TEST(RadPlayer, ALineJumpIntoAnAbsentPatternPlaysEmptyLinesFromTheJumpLine) {
  Session s(Module21{}.Order({0, 3}).Pattern(0, {{0, {{0, 0, 0, 0, 13, 10}}}}).Bytes());
  s.Ticks(1);
  EXPECT_EQ(s.player.position(), 1u);
  EXPECT_EQ(s.player.pattern(), 3u);
  EXPECT_EQ(s.player.line(), 10u);
  s.Ticks(53);
  EXPECT_EQ(s.player.songs_ended(), 0u);
  EXPECT_EQ(s.Ticks(1), "-");
  EXPECT_EQ(s.player.songs_ended(), 1u);
  EXPECT_EQ(s.player.position(), 0u);
}

// A volume slide of 51-99 raises the volume by p - 50, up to 64, and the
// registers are written every tick even when the volume no longer moves.
TEST(RadPlayer, AVolumeSlideAbove50RaisesTheVolumeAndWritesAtTheTop) {
  Instrument21 ins = Alg(0);
  ins.volume = 60;
  Session s(
      Module21{}.Flags(0x05).Instrument(1, ins).Pattern(0, {{0, {{0, 1, 4, 1, 10, 53}}}}).Bytes());
  const std::string first = s.Ticks(1);
  // Carrier 10h: 47 x 63 div 64 = 46 -> 11h on tick 1, then 64: 47 -> 10h.
  EXPECT_EQ(first.substr(first.size() - 6), "04b 11");
  EXPECT_EQ(s.Ticks(1), "04b 10");
  EXPECT_EQ(s.Ticks(1), "04b 10");
}

// A portamento past the top of octave 7 stays at 2AEh and still writes.
TEST(RadPlayer, APortamentoStopsAtTheTopOfOctave7AndGoesOnWriting) {
  Session s(
      Module10{}.Flags(0x05).Instrument(1, {}).Pattern(0, {{0, {{0, 12, 7, 1, 1, 90}}}}).Bytes());
  const std::string first = s.Ticks(1);
  EXPECT_EQ(first.substr(first.size() - 14), "0a0 ae, 0b0 3e");
  EXPECT_EQ(s.Ticks(1), "0a0 ae, 0b0 3e");
}

// An instrument riff's U with w = 1 sets chip channel F's feedback; other
// w change nothing. An entry naming the riff's own instrument reloads it
// without restarting the riff.
TEST(RadPlayer, InstrumentRiffFeedbackOnChannelFAndItsOwnInstrumentDoesNotRestartIt) {
  Instrument21 ins = Alg(0);
  ins.riff_speed = 1;
  ins.riff = {{0, {{0, 0, 0, 0, 30, 13}}},
              {1, {{0, 0, 0, 0, 30, 23}, {0, 0, 0, 1}}},
              {2, {{0, 0, 0, 0, 30, 16}}}};
  Session s(Module21{}.Instrument(1, ins).Pattern(0, {{0, {{0, 0, 0, 1}}}}).Bytes());
  const std::string tick1 = s.Ticks(1);
  EXPECT_EQ(tick1.substr(tick1.size() - 6), "0c0 36");  // w = 1, f = 3
  // Line 1: U23 writes nothing; instrument 1 is loaded again, and nothing more.
  EXPECT_EQ(s.Ticks(1),
            "104 00, 0c0 30, 0c3 30, 02b 01, 04b 10, 06b f0, 08b 77, 0eb 00, 028 02, 048 18, "
            "068 e1, 088 66, 0e8 00, 023 00, 043 3f, 063 00, 083 f0, 0e3 00, 020 00, 040 3f, "
            "060 00, 080 f0, 0e0 00");
  EXPECT_EQ(s.Ticks(1), "0c0 3c");  // line 2: the riff went on
}

// A restart keeps each channel's tone-slide speed: a 300 that did nothing
// the first time slides at the speed a later 309 set.
TEST(RadPlayer, ARestartKeepsTheToneSlideSpeed) {
  Session s(
      Module21{}
          .Instrument(1, {})
          .Pattern(0, {{0, {{0, 1, 4, 1}}}, {1, {{0, 2, 4, 0, 3, 0}}}, {2, {{0, 0, 0, 0, 3, 9}}}})
          .Bytes());
  s.Ticks(1);
  EXPECT_EQ(s.Ticks(1), "-");  // no speed yet
  s.Ticks(1);
  s.player.Rewind(s.opl);
  s.opl.Take();
  s.Ticks(1);                                               // note 1 again: 16Bh
  EXPECT_EQ(s.Ticks(1), "0a3 74, 0b3 31, 0a0 74, 0b0 11");  // 16Bh + 9 toward 181h
}

}  // namespace
