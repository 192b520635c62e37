// The video's frames in machine time: which moments, what each shows, the
// sound beside them, and the settings read from the command line.
#include <gtest/gtest.h>

#include "host/capture/video_frames.h"
#include "host/capture/video_settings.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"
#include "sound/opl_render.h"
#include "vga/font.h"

namespace {

using host::FrameRate;
using host::FrameTime;

TEST(FrameTime, AtTheVgaRateIsTheStartOfEachRefresh) {
  // Every refresh of the first hour: frame k starts refresh k, and the
  // nanosecond before it still belongs to refresh k - 1.
  for (std::int64_t k = 1; k < 3600 * 71; ++k) {
    const pc::Nanos t = FrameTime(k, host::kVgaRefreshRate);
    ASSERT_EQ(host::FrameCountAt(t), k) << k;
    ASSERT_EQ(host::FrameCountAt(t - 1), k - 1) << k;
  }
  EXPECT_EQ(FrameTime(0, host::kVgaRefreshRate), 0);
}

TEST(FrameTime, IsExactInWholeAndBrokenRates) {
  EXPECT_EQ(FrameTime(60, {60, 1}), pc::kNanosPerSecond);
  EXPECT_EQ(FrameTime(1, {60, 1}), 16'666'667);  // rounded up to the nanosecond
  EXPECT_EQ(FrameTime(30000, {30000, 1001}), 1001 * pc::kNanosPerSecond);
  // The last refresh of a day at the VGA's rate, within 64 bits.
  const std::int64_t day = std::int64_t{24} * 3600 * 283'220 / 4041;
  EXPECT_EQ(host::FrameCountAt(FrameTime(day, host::kVgaRefreshRate)), day);
  EXPECT_LT(FrameTime(day, host::kVgaRefreshRate), 24 * 3600 * pc::kNanosPerSecond);
}

TEST(VideoSettings, ReadsRatesSizesAndFormats) {
  struct RateCase {
    const char* text;
    std::optional<FrameRate> rate;
  };
  const RateCase rates[] = {
      {"60", FrameRate{60, 1}},
      {"29.97", FrameRate{2997, 100}},
      {"30000/1001", FrameRate{30000, 1001}},
      {"vga", FrameRate{283'220, 4041}},
      {"70.086", FrameRate{35043, 500}},
      {"1000", FrameRate{1000, 1}},
      {"0", std::nullopt},
      {"1001", std::nullopt},
      {"0.5", std::nullopt},
      {"60/0", std::nullopt},
      {"-60", std::nullopt},
      {"60fps", std::nullopt},
      {"", std::nullopt},
      {"1.", std::nullopt},
  };
  for (const RateCase& c : rates) EXPECT_EQ(host::ParseFrameRate(c.text), c.rate) << c.text;

  struct SizeCase {
    const char* text;
    std::optional<host::VideoSize> size;
  };
  const SizeCase sizes[] = {
      {"1440x1080", host::VideoSize{1440, 1080}},
      {"16x16", host::VideoSize{16, 16}},
      {"1441x1080", std::nullopt},
      {"14x16", std::nullopt},
      {"8194x4320", std::nullopt},
      {"1440*1080", std::nullopt},
      {"1440x", std::nullopt},
  };
  for (const SizeCase& c : sizes) EXPECT_EQ(host::ParseVideoSize(c.text), c.size) << c.text;

  using host::VideoFormat;
  struct FormatCase {
    const char* path;
    std::optional<VideoFormat> format;
  };
  const FormatCase formats[] = {
      {"show.mkv", VideoFormat::kMatroska},
      {"dir.d/SHOW.MP4", VideoFormat::kMp4},
      {"a.b.mkv", VideoFormat::kMatroska},
      {"show.avi", std::nullopt},
      {".mkv", std::nullopt},
      {"dir.mkv/", std::nullopt},
      {"show", std::nullopt},
      {"-", std::nullopt},
  };
  for (const FormatCase& c : formats)
    EXPECT_EQ(host::VideoFormatOfPath(c.path), c.format) << c.path;

  const host::VideoSettings mkv = host::MakeVideoSettings(VideoFormat::kMatroska);
  EXPECT_EQ(mkv.rate, host::kVgaRefreshRate);
  EXPECT_EQ(mkv.size, (host::VideoSize{720, 400}));
  const host::VideoSettings mp4 = host::MakeVideoSettings(VideoFormat::kMp4);
  EXPECT_EQ(mp4.rate, (FrameRate{60, 1}));
  EXPECT_EQ(mp4.size, (host::VideoSize{1440, 1080}));
  EXPECT_EQ(mp4.crf, 18);
}

// Keeps what a recording hands over, checking each picture as it comes.
class CheckingEncoder final : public host::VideoEncoder {
 public:
  struct Given {
    pc::Nanos t = 0;
    bool repeat = false;
    std::int64_t samples_before = 0;
    std::vector<std::uint8_t> rgb;
  };
  void Frame(const host::VgaFrame& frame, pc::Nanos t, bool repeat) override {
    frames.push_back({t, repeat, samples, frame.rgb});
  }
  void Samples(std::span<const std::int16_t> s) override {
    samples += static_cast<std::int64_t>(s.size());
  }
  std::string Finish(pc::Nanos end) override {
    finished_at = end;
    return {};
  }
  std::vector<Given> frames;
  std::int64_t samples = 0;
  pc::Nanos finished_at = -1;
};

// A blinking H for a second; then, at exactly 1 s, an I, for half a second.
void BlinkThenChange() {
  pc::Machine& pc = pc::ThePC();
  pc.VideoSetCursorShape(0x20, 0x00);
  pc.TextMemory()[0] = 'H';
  pc.TextMemory()[1] = 0x8F;
  pc.BiosWait(1'000'000);
  pc.TextMemory()[0] = 'I';
  pc.BiosWait(500'000);
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    host::VgaFont font;
    ASSERT_EQ(host::LoadVgaFont(font), "");
    glyphs_ = host::MakeCellGlyphs(font);
  }
  // The picture of the program's screen before or after its change.
  std::vector<std::uint8_t> Expected(bool changed, host::BlinkPhase phase) {
    pc::VirtualHost clock;
    pc::Machine machine(clock);
    machine.VideoSetCursorShape(0x20, 0x00);
    machine.TextMemory()[0] = changed ? 'I' : 'H';
    machine.TextMemory()[1] = 0x8F;
    host::VgaFrame frame;
    host::RenderVgaFrame(machine.Video(), glyphs_, phase, frame);
    return frame.rgb;
  }
  host::CellGlyphs glyphs_{};
};

TEST_F(Recording, EachFrameShowsTheScreenAtItsMomentWithTheSoundUpToIt) {
  constexpr FrameRate kRate{60, 1};
  pc::VirtualHost clock;
  host::OplRenderer sound;
  host::VideoRecorder recorder(clock, glyphs_, &sound);
  sound.AddSink(&recorder);
  CheckingEncoder encoder;
  recorder.Start(encoder, kRate, 0);
  pc::Machine machine(recorder);
  machine.AddObserver(&sound);
  machine.Run(&BlinkThenChange);
  const pc::Nanos end = machine.Now();
  ASSERT_EQ(end, 1'500'000'000);
  ASSERT_EQ(recorder.Stop(machine.Video(), end, host::BlinkPhase{}), "");

  // 90 frames at k / 60 s before the end, and the closing one at it.
  ASSERT_EQ(encoder.frames.size(), 91u);
  EXPECT_EQ(encoder.finished_at, end);
  std::vector<std::uint8_t> previous;
  for (std::size_t k = 0; k < encoder.frames.size(); ++k) {
    const CheckingEncoder::Given& f = encoder.frames[k];
    const bool closing = k == 90;
    EXPECT_EQ(f.t, closing ? end : FrameTime(static_cast<std::int64_t>(k), kRate)) << k;
    // The frame at 1 s, the moment of the change, shows it.
    const auto wanted = Expected(f.t >= pc::kNanosPerSecond,
                                 closing ? host::BlinkPhase{} : host::BlinkPhaseAt(f.t));
    EXPECT_TRUE(f.rgb == wanted) << "frame " << k;
    EXPECT_EQ(f.repeat, f.rgb == previous) << "frame " << k;
    EXPECT_EQ(f.samples_before, host::ChipSampleAt(f.t)) << "the sound is up to frame " << k;
    previous = f.rgb;
  }
  EXPECT_EQ(encoder.samples, host::ChipSampleAt(end));
  // The H blinks in its second: hidden, shown, hidden, shown, 228 ms each.
  int changes = 0;
  for (std::size_t k = 1; k < 60; ++k) changes += encoder.frames[k].repeat ? 0 : 1;
  EXPECT_EQ(changes, 4);
}

TEST_F(Recording, StartedLaterCountsFromItsStart) {
  static constexpr FrameRate kRate{10, 1};  // static: the local Starter below refers to it
  constexpr pc::Nanos kStart = 250'000'000;
  pc::VirtualHost clock;
  host::OplRenderer sound;
  host::VideoRecorder recorder(clock, glyphs_, &sound);
  sound.AddSink(&recorder);
  CheckingEncoder encoder;
  pc::Machine machine(recorder);
  machine.AddObserver(&sound);
  // Started from inside a wait, as the window's key does.
  struct Starter final : pc::Observer {
    void OnWait(pc::Nanos t, std::uint32_t) override {
      if (t == 0) {
        clock->IdleUntil(*machine, kStart);
        sound->RenderTo(kStart - 1000);  // the live output was here already
        recorder->Start(*encoder, kRate, kStart);
      }
    }
    pc::VirtualHost* clock;
    pc::Machine* machine;
    host::OplRenderer* sound;
    host::VideoRecorder* recorder;
    CheckingEncoder* encoder;
  } starter;
  starter.clock = &clock;
  starter.machine = &machine;
  starter.sound = &sound;
  starter.recorder = &recorder;
  starter.encoder = &encoder;
  machine.AddObserver(&starter);
  machine.Run(&BlinkThenChange);
  // The program's waits run on from the start: it ends at 1.75 s.
  const pc::Nanos end = machine.Now();
  ASSERT_EQ(end, 1'750'000'000);
  ASSERT_EQ(recorder.Stop(machine.Video(), end, host::BlinkPhaseAt(end)), "");
  // 1.5 s from the start at 10 a second, and the closing frame.
  ASSERT_EQ(encoder.frames.size(), 16u);
  for (std::size_t k = 0; k < 15; ++k) {
    EXPECT_EQ(encoder.frames[k].t, FrameTime(static_cast<std::int64_t>(k), kRate)) << k;
    EXPECT_EQ(encoder.frames[k].samples_before,
              host::ChipSampleAt(kStart + encoder.frames[k].t) - host::ChipSampleAt(kStart));
  }
  EXPECT_EQ(encoder.frames.back().t, end - kStart);
  EXPECT_EQ(encoder.finished_at, end - kStart);
  EXPECT_EQ(encoder.samples, host::ChipSampleAt(end) - host::ChipSampleAt(kStart));
}

}  // namespace
