// The session that plays a piece: its sound however the pulls cut it up,
// after a seek as played through, its writes to the write sinks, the
// module's place where the sound is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dro/dro.h"
#include "hsc/player.h"
#include "hsc/timed_sink.h"
#include "play/formats.h"
#include "play/session.h"
#include "sound/chip_output.h"
#include "sound/opl_render.h"
#include "tests/support/hsc_module.h"
#include "tests/support/sound.h"

namespace {

using hsc_test::ReadFile;

// Plays four pieces, one module and three captures, through sessions and compares the samples with
// those of a renderer fed the same writes directly, with a session played straight through, or
// with what write sinks receive. The captures for boards with two banks or chips are built in
// memory from a few overlapping tones; the OPL2 capture and the module are read from test data.
// Later tests add a built module for the displayed place and a list of writes for chips at other
// clocks. Where a test listens, its sinks are attached before the session is advanced, and session
// calls report success as an empty string.
struct TimedWrite {
  std::uint64_t ms;
  std::uint16_t reg;
  std::uint8_t value;
};

// The tone of tests/support/sound.h on channel `channel` of bank `bank`,
// its C0h with side bits `sides`, keyed on at `on_ms` and off at `off_ms`.
void AddTone(std::vector<TimedWrite>& writes, int bank, int channel, std::uint64_t on_ms,
             std::uint64_t off_ms, int fnumber, std::uint8_t sides) {
  // Turns a register of channel 0 in bank 0 into the same register of the wanted channel and bank.
  const auto reg = [&](std::uint8_t r) {
    // Channel 0's registers moved to `channel`: operators by the slot
    // offsets, channel registers by the channel number.
    int moved = r;
    // A0h to C8h hold one register per channel, so the channel number alone is added; the rest are
    // operator registers and take the slot offset.
    if (r >= 0xA0 && r <= 0xC8) {
      moved = r + channel;
    } else {
      // Channel 4's modulator is at offset 09h, so 20h becomes 29h, and the carrier's 23h becomes
      // 20h + 09h + 03h = 2Ch.
      static constexpr int kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
      moved = (r & 0xE0) + kModulator[channel] + (r & 0x1F);
    }
    // Bank 1 adds 100h, which is how one 9-bit register number names the second bank or the second
    // chip.
    return static_cast<std::uint16_t>(0x100 * bank + moved);
  };
  for (auto [r, v] : test::ToneSetup(fnumber)) {
    // The test is on channel 0's number, before reg() moves it. The pair is a copy, so the side
    // bits change only this tone.
    if (r == 0xC0) v = static_cast<std::uint8_t>(v | sides);
    writes.push_back({on_ms, reg(r), v});
  }
  const auto on = test::KeyOn(fnumber);
  const auto off = test::KeyOff(fnumber);
  // Key-on goes in after the setup at the same time, and the caller's sort must keep that order or
  // the note would start on an unset channel.
  writes.push_back({on_ms, reg(on.first), on.second});
  writes.push_back({off_ms, reg(off.first), off.second});
}

// A capture of `hardware` with tones on both banks (or chips) where it has
// two; the OPL3's in its OPL3 mode with a four-operator pair joined, one
// tone on each side.
std::vector<std::uint8_t> TwoBankCapture(dro::Hardware hardware) {
  std::vector<TimedWrite> writes;
  const bool opl3 = hardware == dro::Hardware::kOpl3;
  const bool dual = hardware == dro::Hardware::kDualOpl2;
  if (opl3) {
    // 105h switches the OPL3 mode on and bit 0 of 104h joins channels 0 and 3. Both stand first in
    // the list, so the stable sort leaves them ahead of the tones that also start at 0 ms.
    writes.push_back({0, 0x105, 0x01});
    writes.push_back({0, 0x104, 0x01});
  }
  // Side bits for C0h. On the OPL3, 10h is left and 20h right, so 30h for the tone on channel 4
  // sounds on both. The OPL2 gets no side bits.
  const std::uint8_t first = opl3 ? 0x10 : dual ? 0x50 : 0x00;
  const std::uint8_t second = opl3 ? 0x20 : 0xA0;
  // The tones overlap: with two banks all four are keyed on from 260 to 300 ms. The last key-off,
  // at 610 ms, leaves 90 ms of release before the capture ends at 700 ms.
  AddTone(writes, 0, 0, 0, 300, 580, first);
  AddTone(writes, 0, 4, 120, 500, 400, opl3 ? 0x30 : first);
  if (hardware != dro::Hardware::kOpl2) {
    AddTone(writes, 1, 1, 50, 420, 700, second);
    AddTone(writes, 1, 2, 260, 610, 300, second);
  }
  // Stable, because a tone's setup and key-on share one time and must stay in the order they were
  // added.
  std::stable_sort(writes.begin(), writes.end(),
                   [](const TimedWrite& a, const TimedWrite& b) { return a.ms < b.ms; });
  dro::Writer writer(hardware);
  for (const TimedWrite& w : writes) EXPECT_TRUE(writer.Add(w.ms, w.reg, w.value));
  return writer.Finish(700);
}

// `board` is what the loader has to report for the bytes; Open checks it, and Reference builds its
// renderer for it.
struct PieceCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  opl::BoardType board;
};

// The order counts: tests below take element 0 as the module and element 1 as the OPL2 capture.
std::vector<PieceCase> Pieces() {
  return {
      {"module", ReadFile(hsc_test::TunePath()), opl::BoardType::kOpl2},
      {"OPL2 capture", ReadFile(std::string(HITAKEY_TEST_DATA) + "/dro_smkerem_3s.bin"),
       opl::BoardType::kOpl2},
      {"dual OPL2 capture", TwoBankCapture(dro::Hardware::kDualOpl2), opl::BoardType::kDualOpl2},
      {"OPL3 capture", TwoBankCapture(dro::Hardware::kOpl3), opl::BoardType::kOpl3},
  };
}

// How long each piece is played in these tests.
constexpr pc::Nanos kPlayed = 1'500 * pc::kNanosPerMs;

// Options that set only `split`, so that both settings can be held against one expected sound.
play::SessionOptions Split(bool split) {
  play::SessionOptions options;
  options.split = split;
  return options;
}

// Loads the bytes, checks the board, and gives the piece to a new session. Returns null when the
// load fails, so callers that go on to use the session assert on it or rely on the load
// expectation.
std::unique_ptr<play::Session> Open(const PieceCase& c, play::SessionOptions options = {}) {
  std::unique_ptr<play::Piece> piece;
  EXPECT_EQ(play::LoadBytes(c.name, c.bytes, {}, piece), "");
  // EXPECT_EQ carries on after a failure, so a null piece must be stopped here, before info() is
  // called on it.
  if (!piece) return nullptr;
  EXPECT_EQ(piece->info().board, c.board);
  // Only an unset duration gets kPlayed. A duration of 0 that the caller set has to stay, since
  // the case "nothing at all" expects a length of 0.
  if (!options.duration) options.duration = kPlayed;
  std::unique_ptr<play::Session> session;
  EXPECT_EQ(play::Session::Open(std::move(piece), options, session), "");
  return session;
}

// The piece's sound as the renderer makes it from its writes, fed by
// the player itself (a module) or by the capture read whole.
std::vector<std::int16_t> Reference(const PieceCase& c, pc::Nanos length) {
  host::OplRenderer renderer(c.board);
  test::CollectSamples out;
  renderer.AddSink(&out);
  // Lets hsc::PlayFor drive the renderer as a write sink. It holds only a reference, so the
  // renderer has to outlive it.
  struct Feed final : hsc::TimedOplSink {
    explicit Feed(host::OplRenderer& r) : renderer(r) {}
    void Write(pc::Nanos t, std::uint16_t reg, std::uint8_t value) override {
      renderer.Write(t, reg, value);
    }
    std::string Finish(pc::Nanos end) override {
      // Renders on to the end, so the sound after the last write belongs to the expected samples.
      renderer.RenderTo(end);
      return {};
    }
    host::OplRenderer& renderer;
  } feed(renderer);
  // The board cannot tell a module from an OPL2 capture, as both are kOpl2; the capture's
  // signature decides.
  if (c.board == opl::BoardType::kOpl2 && !dro::HasSignature(c.bytes)) {
    hsc::Player player;
    EXPECT_TRUE(player.Load(c.bytes));
    EXPECT_EQ(hsc::PlayFor(player, length, feed), "");
  } else {
    const dro::ReadResult read = dro::Read(c.bytes);
    EXPECT_TRUE(read.ok()) << read.error;
    for (const dro::Event& e : read.capture.events) {
      const auto t = static_cast<pc::Nanos>(e.time_ms) * pc::kNanosPerMs;
      // The end is exclusive, as it is for the session: with a length of 1,500 ms a write at 1,499
      // ms is fed and one at 1,500 ms is not.
      if (t >= length) break;
      feed.Write(t, e.reg9(), e.value);
    }
    EXPECT_EQ(feed.Finish(length), "");
  }
  return out.samples;
}

TEST(PlaySession, SoundsAsTheRendererFedDirectlyHoweverThePullsCutItUp) {
  for (const PieceCase& c : Pieces()) {
    SCOPED_TRACE(c.name);
    for (const bool split : {false, true}) {
      SCOPED_TRACE(split ? "split" : "whole");
      std::unique_ptr<play::Session> once = Open(c, Split(split));
      ASSERT_NE(once, nullptr);
      const pc::Nanos length = once->length();
      // The captures built here end at 700 ms, before kPlayed, so for them the piece's own length
      // is the limit.
      EXPECT_EQ(length, std::min(kPlayed, once->info().length));
      const std::vector<std::int16_t> expected = Reference(c, length);
      ASSERT_FALSE(expected.empty());
      test::CollectSamples whole;
      once->AddSampleSink(&whole);
      // Asks for a second more than there is. The session has to stop at its length, or it would
      // deliver more samples than expected.
      EXPECT_EQ(once->AdvanceTo(length + pc::kNanosPerSecond), "");
      EXPECT_TRUE(once->ended());
      EXPECT_EQ(whole.samples, expected);

      // Audio pulls of odd sizes, and machine times that fall between samples.
      std::unique_ptr<play::Session> pulled = Open(c, Split(split));
      test::CollectSamples pieces;
      pulled->AddSampleSink(&pieces);
      const std::size_t sizes[] = {1, 7, 128, 1000, 4096, 333};
      for (std::size_t i = 0; !pulled->ended(); ++i) {
        // Every third step goes by time instead of by frames. 12.345678 ms is about 613.8 samples
        // at 49,716 Hz, so such a step is no whole number of samples.
        if (i % 3 == 2) {
          EXPECT_EQ(pulled->AdvanceTo(pulled->position() + 12'345'678), "");
        } else {
          EXPECT_EQ(pulled->Render(sizes[i % std::size(sizes)]), "");
        }
      }
      EXPECT_EQ(pieces.samples, expected);
      // frames() counts one per sample time, while the sink's vector holds one value for each
      // channel of each frame.
      EXPECT_EQ(pulled->frames() * pulled->channels(), static_cast<std::int64_t>(expected.size()));
    }
  }
}

TEST(PlaySession, SoundsAfterASeekAsPlayedThroughAndLeavesTheChipSo) {
  for (const PieceCase& c : Pieces()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<play::Session> through = Open(c);
    test::CollectSamples all;
    through->AddSampleSink(&all);
    ASSERT_EQ(through->AdvanceTo(through->length()), "");
    // Samples are interleaved, so a frame number times this width is an index into the sample
    // vector.
    const auto width = static_cast<std::size_t>(through->channels());
    struct Seek {
      const char* name;
      pc::Nanos played;  // before the seek
      pc::Nanos to;
    };
    // The 17 ns put the first target off a whole millisecond. Times beyond a piece's length are
    // clamped: for a capture of 700 ms, "forward after playing" asks for 1,000 ms and lands on the
    // end.
    const Seek seeks[] = {
        {"forward from the start", 0, 400 * pc::kNanosPerMs + 17},
        {"back after playing", 1'200 * pc::kNanosPerMs, 250 * pc::kNanosPerMs},
        {"back to the start", 900 * pc::kNanosPerMs, 0},
        {"forward after playing", 100 * pc::kNanosPerMs, 1'000 * pc::kNanosPerMs},
        {"to the end", 0, kPlayed},
    };
    for (const Seek& s : seeks) {
      SCOPED_TRACE(s.name);
      std::unique_ptr<play::Session> session = Open(c);
      test::CollectSamples heard;
      session->AddSampleSink(&heard);
      ASSERT_EQ(session->AdvanceTo(s.played), "");
      // Drops the sound from before the seek, so that the emptiness check and the final comparison
      // see only what came during and after it.
      heard.samples.clear();
      ASSERT_EQ(session->SeekTo(s.to), "");
      const pc::Nanos to = std::min(s.to, session->length());
      EXPECT_EQ(session->position(), to);
      // The seek may run the chip to reach its target, but none of that sound may reach the sinks.
      EXPECT_TRUE(heard.samples.empty());
      // The chip as playing up to there leaves it.
      std::unique_ptr<play::Session> played = Open(c);
      ASSERT_EQ(played->AdvanceTo(to), "");
      EXPECT_EQ(session->frames(), played->frames());
      // Compares clock, phase and envelope level, which advance with time. A seek that only
      // restored the registers would leave them different from a chip that was played up to the
      // same place.
      for (int chip = 0; chip < (c.board == opl::BoardType::kDualOpl2 ? 2 : 1); ++chip) {
        const opl::Chip& a = session->board().chip(chip);
        const opl::Chip& b = played->board().chip(chip);
        EXPECT_EQ(a.inspect_clock().sample, b.inspect_clock().sample);
        // 36 is the number of operators in an OPL3; the loop visits the same slots for the other
        // boards.
        for (int slot = 0; slot < 36; ++slot) {
          EXPECT_EQ(a.inspect_operator(slot).phase_accumulator,
                    b.inspect_operator(slot).phase_accumulator);
          EXPECT_EQ(a.inspect_operator(slot).level_eu, b.inspect_operator(slot).level_eu);
        }
      }
      // Taken before the session moves on, since frames() then marks where in the full recording
      // the sound after the seek belongs.
      const auto from = static_cast<std::size_t>(session->frames()) * width;
      ASSERT_EQ(session->AdvanceTo(session->length()), "");
      // Keeps the iterator formed below inside the recording.
      ASSERT_LE(from, all.samples.size());
      // With both ends given, std::equal also fails on a difference in length, so missing or
      // surplus samples are caught.
      EXPECT_TRUE(std::equal(heard.samples.begin(), heard.samples.end(),
                             all.samples.begin() + static_cast<std::ptrdiff_t>(from),
                             all.samples.end()));
      EXPECT_EQ(session->StatusText("x"), through->StatusText("x"));
    }
  }
}

// Writes as a sink sees them.
class WriteLog final : public hsc::TimedOplSink {
 public:
  void Write(pc::Nanos t, std::uint16_t reg, std::uint8_t value) override {
    writes.push_back({t, reg, value});
  }
  // Keeps every end it is given instead of the last one, so that a second Finish reaching the sink
  // would show as a second element.
  std::string Finish(pc::Nanos end) override {
    finished.push_back(end);
    return {};
  }
  std::vector<play::Write> writes;
  std::vector<pc::Nanos> finished;
};

TEST(PlaySession, PassesEveryWriteBeforeItsEndToTheWriteSinksAndEndsThemThere) {
  // Copied out of the temporary vectors, because the cases below keep pointers to these two.
  const PieceCase capture = Pieces()[1];
  const PieceCase module = Pieces()[0];
  struct Case {
    const char* name;
    const PieceCase* piece;
    pc::Nanos duration;
    pc::Nanos length;  // what plays
    bool sound;
  };
  const pc::Nanos kCaptureLength = 3'000 * pc::kNanosPerMs;
  // A capture stops where its data does, so 20 s asked for gives 3 s. A module has no such limit:
  // 700 s asked for gives 700 s.
  const Case cases[] = {
      {"a capture cut short", &capture, 1'000 * pc::kNanosPerMs, 1'000 * pc::kNanosPerMs, true},
      {"a capture asked for more than it holds", &capture, 20 * pc::kNanosPerSecond, kCaptureLength,
       true},
      {"a module past its end", &module, 700 * pc::kNanosPerSecond, 700 * pc::kNanosPerSecond,
       false},
      {"nothing at all", &module, 0, 0, true},
      {"without sound", &capture, 2'000 * pc::kNanosPerMs, 2'000 * pc::kNanosPerMs, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    play::SessionOptions options;
    options.duration = c.duration;
    // Without sound the writes must still reach the write sink, while the sample sink stays empty.
    options.sound = c.sound;
    std::unique_ptr<play::Session> session = Open(*c.piece, options);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->length(), c.length);
    WriteLog log;
    session->AddWriteSink(&log);
    test::CollectSamples samples;
    session->AddSampleSink(&samples);
    while (!session->ended()) ASSERT_EQ(session->AdvanceTo(session->position() + 777'777'777), "");
    EXPECT_EQ(session->Finish(), "");
    EXPECT_EQ(session->Finish(), "");  // once only
    // Exactly one end, at the length that plays, although Finish was called twice.
    EXPECT_EQ(log.finished, std::vector<pc::Nanos>{c.length});
    if (c.length == 0) {
      EXPECT_TRUE(log.writes.empty());
    } else {
      // An assertion, since back() on an empty vector is undefined.
      ASSERT_FALSE(log.writes.empty());
      EXPECT_LT(log.writes.back().time, c.length);
      // The comparison is strict, so writes that share one time pass; only a step backwards fails.
      EXPECT_TRUE(std::is_sorted(
          log.writes.begin(), log.writes.end(),
          [](const play::Write& a, const play::Write& b) { return a.time < b.time; }));
    }
    EXPECT_EQ(samples.samples.empty(), !c.sound || c.length == 0);
  }
}

TEST(PlaySession, ShowsTheModulesPlaceAndPatternsWhereTheSoundIs) {
  // Two patterns played as 1, 0: after seven ticks at speed 2 the place is
  // position 0, pattern 1, row 4 (the row the next row tick plays).
  hsc_test::ModuleBuilder builder(2);
  builder.Order({1, 0});
  builder.Cell(1, 0, 0, hsc_test::Note(4, 9), 0x00)
      .Cell(1, 1, 2, hsc::kInstrumentChange, 0x05)
      .Cell(1, 2, 8, hsc::kKeyOff, 0x00)
      .Cell(0, 63, 3, hsc_test::Note(0, 0), 0xF1);
  std::unique_ptr<play::Piece> piece;
  ASSERT_EQ(play::LoadBytes("song.hsc", builder.bytes(), {}, piece), "");
  std::unique_ptr<play::Session> session;
  ASSERT_EQ(play::Session::Open(std::move(piece), {}, session), "");
  const play::ModuleView* module = session->module();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->place(), (play::ModulePlace{0, 1, 0, 2}));  // nothing played yet
  // One nanosecond past tick 6, counted from 0, makes seven ticks. Ticks 0, 2, 4 and 6 played rows
  // 0 to 3, so the place shows row 4.
  ASSERT_EQ(session->AdvanceTo(pc::TickTime(6) + 1), "");
  EXPECT_EQ(module->place(), (play::ModulePlace{0, 1, 4, 2}));
  // The first 49 characters reach just past the slash; the total time after it is left out of the
  // comparison.
  EXPECT_EQ(session->StatusText("song.hsc").substr(0, 49),
            "song.hsc: position 0  pattern 1  row 4  0:00.3 / ");
  EXPECT_EQ(module->channels(), 9u);
  EXPECT_EQ(module->rows(), 64u);
  EXPECT_EQ(module->pattern_at(0), 1);
  EXPECT_EQ(module->pattern_at(1), 0);
  EXPECT_EQ(module->pattern_at(2), -1);  // the end mark
  // Set by the instrument change in pattern 1, row 1, which tick 2 played.
  EXPECT_EQ(module->channel_instrument(2), 5);
  using Note = play::PatternCell::Note;
  struct Case {
    std::size_t pattern, row, channel;
    play::PatternCell cell;
  };
  // The last two numbers of a cell are instrument and effect, with -1 for none. The instrument
  // change shows its second byte, 05h, as instrument 5 and leaves no effect.
  const Case cells[] = {
      {1, 0, 0, {Note::kNote, 4, 9, -1, 0}},   {1, 1, 2, {Note::kNone, 0, 0, 5, -1}},
      {1, 2, 8, {Note::kKeyOff, 0, 0, -1, 0}}, {0, 63, 3, {Note::kNote, 0, 0, -1, 0xF1}},
      {1, 5, 5, {Note::kNone, 0, 0, -1, 0}},   {2, 0, 0, {}},  // no such pattern
  };
  for (const Case& c : cells) {
    EXPECT_EQ(module->cell(c.pattern, c.row, c.channel), c.cell)
        << c.pattern << "/" << c.row << "/" << c.channel;
  }
  // A capture has no place.
  std::unique_ptr<play::Session> capture = Open(Pieces()[1]);
  EXPECT_EQ(capture->module(), nullptr);
  // The total is kPlayed, 1.5 s, which Open set, and not the 3 s the capture holds.
  EXPECT_EQ(capture->StatusText("c.dro"), "c.dro:  0:00.0 / 0:01.5  OPL2");
}

// A piece of listed writes, as a format whose chips run at their own clock
// gives them.
class ListSource final : public play::WriteSource {
 public:
  // Keeps a reference to the list, so the piece that owns it must outlive this source.
  explicit ListSource(const std::vector<play::Write>& writes) : writes_(writes) {}
  bool Next(pc::Nanos before, play::Write& write) override {
    // A write exactly at `before` stays in place for a later call, so none is lost or given twice
    // when the time is cut into steps.
    if (at_ == writes_.size() || writes_[at_].time >= before) return false;
    write = writes_[at_++];
    return true;
  }
  std::string Rewind() override {
    // Starting over from the first write is what lets a session go back in time.
    at_ = 0;
    return {};
  }

 private:
  const std::vector<play::Write>& writes_;
  std::size_t at_ = 0;
};

// Owns the writes; each source it opens has its own reading place in the one shared list.
class ListPiece final : public play::Piece {
 public:
  ListPiece(play::PieceInfo info, std::vector<play::Write> writes)
      : Piece(std::move(info)), writes_(std::move(writes)) {}
  std::string OpenWrites(std::unique_ptr<play::WriteSource>& source) const override {
    source = std::make_unique<ListSource>(writes_);
    return {};
  }

 private:
  std::vector<play::Write> writes_;
};

// Chips at another rate, and a dual OPL2 in the centre, reach the sinks at
// 49,716 Hz through the output stage, the sound the same however the pulls
// and seeks cut it up, every frame up to the end made.
TEST(PlaySession, TakesChipsAtTheirOwnRateAndACentredDualOpl2ToTheOneRate) {
  struct Case {
    const char* name;
    opl::BoardType board;
    pc::SampleRate rate;
    bool centred;
  };
  // A rate is a clock and its divider: 3.5 MHz / 72 and 14 MHz / 288 are both about 48,611 Hz,
  // below 49,716 Hz, and 4 MHz / 72 is about 55,556 Hz, above it. An empty rate is the default.
  const Case cases[] = {
      {"an OPL2 at 3.5 MHz", opl::BoardType::kOpl2, {3'500'000, 72}, false},
      {"a dual OPL2 at 4 MHz, centred", opl::BoardType::kDualOpl2, {4'000'000, 72}, true},
      {"a dual OPL2 in the centre", opl::BoardType::kDualOpl2, {}, true},
      {"an OPL3 at 14 MHz", opl::BoardType::kOpl3, {14'000'000, 288}, false},
  };
  const pc::Nanos length = 600 * pc::kNanosPerMs;
  std::vector<play::Write> writes;
  // Bank 0 starts at 0 and bank 1 at 100 ms, each keyed on 1 ns after its setup. The OPL2 case is
  // given the bank 1 writes too, in the session and in the chain fed by hand alike.
  for (const int bank : {0, 1}) {
    for (const auto& [reg, value] : test::ToneSetup(500 + 100 * bank)) {
      writes.push_back({100'000'000 * bank, static_cast<std::uint16_t>(0x100 * bank + reg), value});
    }
    const auto on = test::KeyOn(500 + 100 * bank);
    writes.push_back(
        {100'000'000 * bank + 1, static_cast<std::uint16_t>(0x100 * bank + on.first), on.second});
  }
  std::stable_sort(writes.begin(), writes.end(),
                   [](const play::Write& a, const play::Write& b) { return a.time < b.time; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    play::PieceInfo info;
    info.name = c.name;
    info.board = c.board;
    info.chip_rate = c.rate;
    info.centred = c.centred;
    info.length = length;
    const auto piece = std::make_shared<ListPiece>(info, writes);
    // The renderer at the chips' rate and the output stage, fed by hand.
    host::OplRenderer renderer(c.board, false, host::OplRenderer::kMaxBlockSamples, false, c.rate);
    host::ChipOutput output(renderer.channels(), c.rate, c.centred);
    test::CollectSamples expected;
    renderer.AddSink(&output);
    output.AddSink(&expected);
    for (const play::Write& w : writes) renderer.Write(w.time, w.reg, w.value);
    // The end is set first, then the renderer runs past it by the stage's lookahead, since the
    // last output samples need chip samples from beyond the end. Finish comes last, and the size
    // check shows that nothing past the end is kept.
    output.EndAt(host::ChipSampleAt(length));
    renderer.RenderTo(length + output.Lookahead());
    output.Finish();
    const auto width = static_cast<std::size_t>(renderer.channels());
    ASSERT_EQ(expected.samples.size(),
              static_cast<std::size_t>(host::ChipSampleAt(length)) * width);

    std::unique_ptr<play::Session> session;
    ASSERT_EQ(play::Session::Open(piece, {}, session), "");
    test::CollectSamples heard;
    session->AddSampleSink(&heard);
    // Alternates pulls of 999 frames with steps of 7.777777 ms, so the stage is cut at uneven
    // places.
    for (std::size_t i = 0; !session->ended(); ++i) {
      ASSERT_EQ(
          i % 2 == 0 ? session->Render(999) : session->AdvanceTo(session->position() + 7'777'777),
          "");
    }
    EXPECT_EQ(heard.samples, expected.samples);
    EXPECT_EQ(session->frames(), host::ChipSampleAt(length));
    // After a seek back, the rest as played through.
    heard.samples.clear();
    // The session has already ended, so the seek must also bring it back to playing. At 250 ms
    // both banks' tones have been keyed on.
    ASSERT_EQ(session->SeekTo(250 * pc::kNanosPerMs), "");
    const auto from = static_cast<std::size_t>(session->frames()) * width;
    ASSERT_EQ(session->AdvanceTo(length), "");
    ASSERT_LE(from, expected.samples.size());
    EXPECT_TRUE(std::equal(heard.samples.begin(), heard.samples.end(),
                           expected.samples.begin() + static_cast<std::ptrdiff_t>(from),
                           expected.samples.end()));
  }
}

}  // namespace
