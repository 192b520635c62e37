// VGM, IMF and RAW files as rows of the format table and played by the
// session: what takes them, their refusals with the file's name, their
// writes (those at the end included), their loops and tick rates, a dual
// OPL2 in the centre and a chip at its own clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "play/formats.h"
#include "play/session.h"
#include "play/status.h"
#include "tests/support/capture_formats.h"
#include "tests/support/sound.h"

namespace {

using test::Bytes;

std::shared_ptr<const play::Piece> Load(const std::string& name, const Bytes& bytes,
                                        const play::LoadOptions& options = {}) {
  std::unique_ptr<play::Piece> piece;
  const std::string reason = play::LoadBytes(name, bytes, options, piece);
  EXPECT_EQ(reason, "") << name;
  return piece;
}

Bytes Head(Bytes bytes, std::size_t n) {
  bytes.resize(n);
  return bytes;
}

TEST(PlayCaptureFormats, EachRowTakesItsFilesAndTheVerdictNamesTheRest) {
  play::LoadOptions imf_rate;
  imf_rate.imf_rate_hz = 280;
  const struct {
    const char* name;
    Bytes bytes;
    play::LoadOptions options;
    const char* format;  // or empty for a refusal
    const char* reason;  // the refusal's line, or a part of the verdict
  } cases[] = {
      {"x.vgm", test::V1(), {}, "VGM 1.51", ""},
      {"x.bin", test::V3(), {}, "VGM 1.51", ""},
      {"x.raw", test::kR1, {}, "RAW capture", ""},
      {"x.imf", test::kI1, {}, "IMF type 0", ""},
      {"X.WLF", test::kI2, {}, "IMF type 1", ""},
      {"x.bin", test::kI1, imf_rate, "IMF type 0", ""},
      {"x.vgm", Head(test::V1(), 40), {}, "", "x.vgm: VGM: shorter than the 64-byte header"},
      {"x.raw", Head(test::kR1, 10), {}, "", "x.raw: RAW: no data after the 10-byte header"},
      {"x.imf", {1, 0, 0, 0, 0}, {}, "", "x.imf: IMF: the length word (W) is not a multiple of 4"},
      {"x.bin", test::kI1, {}, "", "not an IMF file: not named .imf or .wlf"},
      {"x.vgz", {0x1F, 0x8B, 8, 0}, {}, "", "not a VGM file: gzip-compressed, not inflated first"},
      {"x.bin", {'A', 'B', 'C', 'D'}, {}, "", "not a RAW capture: no RAWADATA signature"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<play::Piece> piece;
    const std::string reason = play::LoadBytes(c.name, c.bytes, c.options, piece);
    if (*c.format != '\0') {
      ASSERT_EQ(reason, "") << c.name << " " << c.format;
      EXPECT_EQ(piece->info().format, c.format);
    } else {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
      // A refusal of a file the row took is its line with the name in front.
      if (std::string_view(c.reason).starts_with(c.name)) {
        EXPECT_EQ(reason, c.reason);
      }
    }
  }
}

TEST(PlayCaptureFormats, PieceInfoFromTheTags) {
  const play::PieceInfo v2 = Load("v2.vgm", test::V2())->info();
  EXPECT_EQ(v2.title, "Café");
  EXPECT_EQ(v2.author, "Zoë");
  EXPECT_EQ(v2.board, opl::BoardType::kDualOpl2);
  EXPECT_FALSE(v2.centred);
  EXPECT_TRUE(v2.repeats);
  EXPECT_EQ(v2.length, pc::DueTime(1'470, 44'100, {}));
  EXPECT_EQ(play::PieceAboutText(v2), "\"Café\" by Zoë; chips: YM3812 and YM3812");
  const play::PieceInfo i2 = Load("i2.imf", test::kI2)->info();
  EXPECT_EQ(i2.title, "Tune");
  EXPECT_EQ(i2.author, "Me");
  EXPECT_EQ(i2.note, "IMF at 560 Hz, assumed");
  EXPECT_EQ(play::PieceAboutText(i2),
            "\"Tune\" by Me; program: GENIMF; tick rate: 560 Hz (assumed)");
  EXPECT_EQ(Load("i2.wlf", test::kI2)->info().note, "");
  const play::PieceInfo r2 = Load("r2.raw", test::kR2)->info();
  EXPECT_EQ(r2.board, opl::BoardType::kOpl3);
  EXPECT_FALSE(r2.repeats);
  const play::PieceInfo v3 = Load("v3.vgm", test::V3())->info();
  EXPECT_EQ(v3.warnings,
            std::vector<std::string>{"VGM: the YM3812 part is not played beside the YMF262"});
}

class WriteLog final : public hsc::TimedOplSink {
 public:
  void Write(pc::Nanos t, std::uint16_t reg, std::uint8_t value) override {
    writes.push_back({reg, value, pc::SampleAt(t, {})});
  }
  std::string Finish(pc::Nanos) override { return {}; }
  std::vector<test::WriteAt> writes;
};

std::vector<test::WriteAt> SessionWrites(std::shared_ptr<const play::Piece> piece, bool sound,
                                         play::SessionOptions options = {}) {
  options.sound = sound;
  std::unique_ptr<play::Session> session;
  EXPECT_EQ(play::Session::Open(std::move(piece), options, session), "");
  WriteLog log;
  session->AddWriteSink(&log);
  while (!session->ended()) EXPECT_EQ(session->AdvanceTo(session->position() + 3'333'333), "");
  EXPECT_EQ(session->Finish(), "");
  return log.writes;
}

// The file's last writes come at its end: they reach the write sinks too.
TEST(PlayCaptureFormats, TheWritesAtTheEndReachTheWriteSinks) {
  for (const bool sound : {false, true}) {
    const std::vector<test::WriteAt> v1 = SessionWrites(Load("v1.vgm", test::V1()), sound);
    ASSERT_EQ(v1.size(), 7u);
    EXPECT_EQ(v1.back(), (test::WriteAt{0x0B0, 0x12, 53'859}));
    const std::vector<test::WriteAt> r2 = SessionWrites(Load("r2.raw", test::kR2), sound);
    EXPECT_EQ(r2.size(), 4u);
    // Twice through V2: its loop's first writes at the end of the second pass do not play.
    play::LoadOptions twice;
    twice.loops = 2;
    const std::vector<test::WriteAt> v2 = SessionWrites(Load("v2.vgm", test::V2(), twice), sound);
    ASSERT_EQ(v2.size(), 10u);
    EXPECT_EQ(v2.back(), (test::WriteAt{0x1B0, 0x11, 2'485}));
  }
}

TEST(PlayCaptureFormats, LoopsAndAskedForLengths) {
  play::LoadOptions three;
  three.loops = 3;
  EXPECT_EQ(Load("i1.imf", test::kI1, three)->info().length, pc::DueTime(768, 560, {}));
  EXPECT_EQ(Load("v2.vgm", test::V2(), three)->info().length, pc::DueTime(3 * 1'470, 44'100, {}));
  // No loop: the same length however many times.
  EXPECT_EQ(Load("v1.vgm", test::V1(), three)->info().length,
            Load("v1.vgm", test::V1())->info().length);
  // Asked for a length, on through the loop.
  play::LoadOptions on;
  on.loops = 0;
  play::SessionOptions seconds;
  seconds.duration = pc::kNanosPerSecond;
  const std::vector<test::WriteAt> v2 =
      SessionWrites(Load("v2.vgm", test::V2(), on), false, seconds);
  // The first pass's 6, then 4 in each of the 29 more passes that start
  // within 44,100 samples.
  EXPECT_EQ(v2.size(), 6u + 29 * 4);
}

// Frames of a session's sound, all of it.
std::vector<std::int16_t> Sound(std::shared_ptr<const play::Piece> piece) {
  std::unique_ptr<play::Session> session;
  EXPECT_EQ(play::Session::Open(std::move(piece), {}, session), "");
  test::CollectSamples samples;
  session->AddSampleSink(&samples);
  while (!session->ended()) EXPECT_EQ(session->Render(1'000), "");
  EXPECT_EQ(samples.samples.size(),
            static_cast<std::size_t>(2 * host::ChipSampleAt(session->length())));
  return samples.samples;
}

// A tone on each chip of a dual OPL2 (the first one's an octave above),
// for 0.2 s.
Bytes DualTone(std::uint32_t ym3812_clock) {
  Bytes data;
  for (const std::uint8_t chip : {std::uint8_t{0x5A}, std::uint8_t{0xAA}}) {
    for (const auto& [reg, value] : test::ToneSetup()) data.insert(data.end(), {chip, reg, value});
    const auto [reg, value] = test::KeyOn(test::kA440Fnumber, chip == 0x5A ? 5 : 4);
    data.insert(data.end(), {chip, reg, value});
  }
  data.insert(data.end(), {0x61, 0x72, 0x22, 0x66});  // 8,818 samples
  return test::Vgm({{test::kYm3812Clock, ym3812_clock}}, data);
}

TEST(PlayCaptureFormats, ADualOpl2InTheCentreIsTheMeanOnBothSides) {
  const std::vector<std::int16_t> panned = Sound(Load("p.vgm", DualTone(0xC0000000 | 3'579'545)));
  const std::vector<std::int16_t> centred = Sound(Load("c.vgm", DualTone(0x40000000 | 3'579'545)));
  ASSERT_EQ(panned.size(), centred.size());
  bool differ = false;
  for (std::size_t i = 0; i + 1 < panned.size(); i += 2) {
    const int sum = panned[i] + panned[i + 1];
    const int mean = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
    ASSERT_EQ(centred[i], mean) << i;
    ASSERT_EQ(centred[i + 1], mean) << i;
    differ = differ || panned[i] != panned[i + 1];
  }
  EXPECT_TRUE(differ);
}

TEST(PlayCaptureFormats, AChipAtItsOwnClockComesOutAt49716Hz) {
  const std::shared_ptr<const play::Piece> piece = Load("f.vgm", DualTone(0x40000000 | 4'000'000));
  EXPECT_EQ(piece->info().chip_rate, (pc::SampleRate{500'000, 9}));
  const std::vector<std::int16_t> sound = Sound(piece);
  EXPECT_GT(*std::max_element(sound.begin(), sound.end()), 1'000);
}

}  // namespace
