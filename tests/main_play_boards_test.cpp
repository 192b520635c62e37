// hitakey-play on each board a capture can ask for: the YM3812 in mono or
// stereo, two YM3812s side by side, the YMF262 with its side bits; their WAV
// files, their captures made again with --dro, and the chip on the status
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dro/dro.h"
#include "host/capture/wav.h"
#include "host/main/play.h"
#include "host/main/play_command.h"
#include "pc/little_endian.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wav_file.h"

namespace {

using hsc_test::ReadFile;
using wav_test::Peak;
using wav_test::ReadWav;
using wav_test::Wav;

// A write of a capture made here, at its millisecond.
struct TimedWrite {
  std::uint64_t ms;
  std::uint16_t reg;  // 100h-1FFh: the second bank or chip
  std::uint8_t value;
};

std::vector<std::uint8_t> Capture(dro::Hardware hardware, const std::vector<TimedWrite>& writes,
                                  std::uint64_t end_ms) {
  dro::Writer writer(hardware);
  for (const TimedWrite& w : writes)
    EXPECT_TRUE(writer.Add(w.ms, w.reg, w.value)) << writer.error();
  return writer.Finish(end_ms);
}

// A plain tone on channel `k` of bank `bank` (registers 100h x bank up):
// a modulator that never attacks (silent), a carrier at full level with an
// instant attack, its waveform `ws`, the channel's C0h `c0`, F-number
// `fnumber` at block 4, keyed on; every write at `ms`.
std::vector<TimedWrite> Tone(int bank, int k, std::uint8_t c0, int fnumber, std::uint64_t ms,
                             std::uint8_t ws = 0) {
  // Modulator offsets of channels 0-8 in a bank.
  static constexpr int kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
  const auto r = [&](int base) { return static_cast<std::uint16_t>(0x100 * bank + base); };
  const int m = kModulator[k];
  return {{ms, r(0x20 + m), 0x21},
          {ms, r(0x40 + m), 0x3F},
          {ms, r(0x60 + m), 0x00},
          {ms, r(0x80 + m), 0x0F},
          {ms, r(0x23 + m), 0x21},
          {ms, r(0x43 + m), 0x00},
          {ms, r(0x63 + m), 0xF0},
          {ms, r(0x83 + m), 0x0F},
          {ms, r(0xE3 + m), ws},
          {ms, r(0xC0 + k), c0},
          {ms, r(0xA0 + k), static_cast<std::uint8_t>(fnumber & 0xFF)},
          {ms, r(0xB0 + k), static_cast<std::uint8_t>(0x30 | (fnumber >> 8))}};
}

std::vector<TimedWrite> Join(std::initializer_list<std::vector<TimedWrite>> parts) {
  std::vector<TimedWrite> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  std::stable_sort(all.begin(), all.end(),
                   [](const TimedWrite& a, const TimedWrite& b) { return a.ms < b.ms; });
  return all;
}

class PlayBoards : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of each test's own: the tests run side by side.
    dir_ = scratch_.Root();
    env_.Set("SDL_AUDIODRIVER", "dummy");
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Save(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  int Run(std::vector<std::string_view> args, bool terminal = false) {
    out_.str("");
    err_.str("");
    host::PlayContext context;
    context.out = &out_;
    context.err = &err_;
    context.err_is_terminal = terminal;
    context.interrupted = &interrupted_;
    return host::RunPlayCommand(args, context);
  }
  // The capture's render into a WAV file.
  Wav Render(const std::string& capture, std::vector<std::string_view> options = {}) {
    const std::string wav = capture + ".wav";
    std::vector<std::string_view> args = {capture, "--wav", wav};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(Run(args), 0) << err_.str();
    return ReadWav(wav);
  }
  process_test::Scratch scratch_{"play-boards"};
  std::filesystem::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::atomic<bool> interrupted_{false};
  test::ScopedEnv env_;
};

// The YM3812 ignores a waveform write without its enable bit (01h bit 5);
// the YMF262 takes it. So a half-sine carrier written so is heard negative on
// the first only.
TEST_F(PlayBoards, AnOpl2CapturePlaysOnTheYm3812InMonoOrOnBothSides) {
  const std::vector<TimedWrite> tone = Tone(0, 0, 0x01, 577, 0, 1);
  const std::string opl2 = Save("opl2.dro", Capture(dro::Hardware::kOpl2, tone, 100));
  const Wav mono = Render(opl2);
  EXPECT_EQ(mono.channels, 1);
  EXPECT_EQ(mono.samples.size(), 4971u);
  EXPECT_LT(*std::min_element(mono.samples.begin(), mono.samples.end()), -4000);
  const Wav stereo = Render(opl2, {"--stereo"});
  EXPECT_EQ(stereo.channels, 2);
  EXPECT_EQ(stereo.Side(0), mono.samples);
  EXPECT_EQ(stereo.Side(1), mono.samples);

  const std::string opl3 = Save("opl3_bank0.dro", Capture(dro::Hardware::kOpl3, tone, 100));
  const Wav on_opl3 = Render(opl3);
  EXPECT_EQ(on_opl3.channels, 2) << "an OPL3 capture is always stereo";
  EXPECT_GT(Peak(on_opl3.samples), 4000);
  EXPECT_GE(*std::min_element(on_opl3.samples.begin(), on_opl3.samples.end()), -1);
}

// Each chip of a dual OPL2 takes its own writes at its own pace, even where
// both are written in the same millisecond: the render is the two chips'
// own renders side by side. The second is a whole YM3812, rhythm included.
TEST_F(PlayBoards, ADualOpl2CaptureIsTheTwoSingleChipRendersSideBySide) {
  const std::vector<TimedWrite> first =
      Join({{{0, 0x001, 0x20}},
            Tone(0, 0, 0x51, 577, 0, 2),
            Tone(0, 4, 0x5E, 400, 3),
            {{40, 0x0B0, 0x11}, {40, 0x0B0, 0x31}, {40, 0x0A0, 0x60}, {90, 0x0B0, 0x00}}});
  const std::vector<TimedWrite> second =
      Join({Tone(1, 1, 0xA1, 700, 0, 3),
            Tone(1, 7, 0xA0, 300, 3),
            {{20, 0x1BD, 0x3F}, {40, 0x1B1, 0x12}, {40, 0x1B1, 0x32}, {60, 0x1BD, 0x20}}});
  std::vector<TimedWrite> dual = {{0, 0x105, 0x01}};
  for (const auto& part : {first, second}) dual.insert(dual.end(), part.begin(), part.end());
  dual = Join({dual});
  const std::string dual_path = Save("dual.dro", Capture(dro::Hardware::kDualOpl2, dual, 120));
  std::vector<TimedWrite> alone = second;
  for (TimedWrite& w : alone) w.reg &= 0xFF;
  const std::string first_path = Save("first.dro", Capture(dro::Hardware::kOpl2, first, 120));
  const std::string second_path = Save("second.dro", Capture(dro::Hardware::kOpl2, alone, 120));

  const Wav both = Render(dual_path);
  const Wav left = Render(first_path);
  const Wav right = Render(second_path);
  ASSERT_EQ(both.channels, 2);
  ASSERT_EQ(left.channels, 1);
  EXPECT_GT(Peak(left.samples), 4000);
  EXPECT_GT(Peak(right.samples), 4000);
  EXPECT_NE(left.samples, right.samples);
  EXPECT_EQ(both.Side(0), left.samples);
  EXPECT_EQ(both.Side(1), right.samples);
  // Made again with --dro, it is a dual OPL2 capture that renders the same.
  const std::string again = Path("dual_again.dro");
  ASSERT_EQ(Run({dual_path, "--dro", again}), 0) << err_.str();
  EXPECT_EQ(dro::Read(ReadFile(again)).capture.hardware, dro::Hardware::kDualOpl2);
  EXPECT_EQ(Render(again).samples, both.samples);
}

// Channel 0 (slot 3's carrier) and channel 9 (bank 1's channel 0) with
// their own side bits: each side holds the channels its bits name, and the
// capture made again with --dro holds both banks and renders the same bytes.
TEST_F(PlayBoards, AnOpl3CapturePlaysInStereoByItsSideBits) {
  const auto capture = [](std::uint8_t c0_first, std::uint8_t c0_second) {
    return Capture(dro::Hardware::kOpl3,
                   Join({{{0, 0x105, 0x01}},
                         Tone(0, 0, c0_first, 577, 0, 4),
                         Tone(1, 0, c0_second, 433, 0, 6),
                         {{50, 0x1B0, 0x10}}}),
                   100);
  };
  const std::string both_path = Save("opl3_ab.dro", capture(0x11, 0x21));  // A, B
  const Wav both = Render(both_path);
  const Wav first_only = Render(Save("opl3_a.dro", capture(0x11, 0x01)));   // A, none
  const Wav second_only = Render(Save("opl3_b.dro", capture(0x01, 0x21)));  // none, B
  ASSERT_EQ(both.channels, 2);
  EXPECT_GT(Peak(both.Side(0)), 4000);
  EXPECT_GT(Peak(both.Side(1)), 4000);
  EXPECT_NE(both.Side(0), both.Side(1));
  EXPECT_EQ(both.Side(0), first_only.Side(0));
  EXPECT_EQ(Peak(first_only.Side(1)), 0);
  EXPECT_EQ(both.Side(1), second_only.Side(1));
  EXPECT_EQ(Peak(second_only.Side(0)), 0);

  const std::string again = Path("opl3_again.dro");
  ASSERT_EQ(Run({both_path, "--dro", again}), 0) << err_.str();
  const dro::ReadResult read = dro::Read(ReadFile(again));
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.capture.hardware, dro::Hardware::kOpl3);
  EXPECT_EQ(read.capture.events, dro::Read(ReadFile(both_path)).capture.events);
  const std::string again_wav = Path("opl3_again.wav");
  ASSERT_EQ(Run({again, "--wav", again_wav}), 0) << err_.str();
  EXPECT_EQ(ReadFile(again_wav), ReadFile(both_path + ".wav"));
}

TEST_F(PlayBoards, TheStatusLineNamesTheChipAndItsFourOperatorPairs) {
  struct Case {
    const char* name;
    dro::Hardware header;
    std::vector<TimedWrite> writes;
    const char* chip;
  };
  const Case cases[] = {
      {"opl2", dro::Hardware::kOpl2, Tone(0, 0, 0x01, 577, 0), "  OPL2\n"},
      {"dual", dro::Hardware::kDualOpl2, Join({Tone(0, 0, 0x51, 577, 0), Tone(1, 0, 0xA1, 577, 0)}),
       "  dual OPL2\n"},
      {"opl3", dro::Hardware::kOpl3, Join({{{0, 0x105, 0x01}}, Tone(0, 0, 0x31, 577, 0)}),
       "  OPL3\n"},
      {"pairs",
       dro::Hardware::kOpl3,
       {{0, 0x105, 0x01}, {0, 0x104, 0x09}, {1, 0xA0, 0x41}},
       "  OPL3, 4-op pairs 0 and 3 on\n"},
      {"pairs split again",
       dro::Hardware::kOpl3,
       {{0, 0x105, 0x01}, {0, 0x104, 0x09}, {1, 0x104, 0x00}},
       "  OPL3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Save(std::string(c.name) + ".dro", Capture(c.header, c.writes, 20));
    const std::string wav = path + ".wav";
    ASSERT_EQ(Run({path, "--wav", wav}, true), 0) << err_.str();
    const std::string err = err_.str();
    ASSERT_GE(err.size(), std::string(c.chip).size());
    EXPECT_EQ(err.substr(err.size() - std::string(c.chip).size()), c.chip) << err;
    // The same without rendering: the chip still takes the writes.
    ASSERT_EQ(Run({path, "--dro", path + ".again"}, true), 0) << err_.str();
    EXPECT_NE(err_.str().find(c.chip), std::string::npos) << err_.str();
  }
}

}  // namespace
