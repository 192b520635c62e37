// hitakey-play on each board a capture can ask for: the YM3812 in mono or
// stereo, two YM3812s side by side, the YMF262 with its side bits; their WAV
// files, their captures made again with --dro, and the chip on the status
// line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dro/dro.h"
#include "dro/hardware_choice.h"
#include "host/capture/wav.h"
#include "host/main/play.h"
#include "host/main/play_command.h"
#include "pc/little_endian.h"
#include "tests/support/hsc_module.h"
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

namespace {

// A version 2.0 OPL2 capture of one write and `long_delays` delays of
// 65,536 ms each, made byte by byte (the writer refuses what its header
// cannot count).
std::vector<std::uint8_t> LongCapture(std::uint32_t long_delays) {
  std::vector<std::uint8_t> file(dro::kSignature.begin(), dro::kSignature.end());
  pc::AppendLe16(file, 2);
  pc::AppendLe16(file, 0);
  pc::AppendLe32(file, long_delays + 1);  // pairs
  pc::AppendLe32(file, 0xFFFFFFFF);       // the length the header claims
  // OPL2, interleaved, uncompressed, delay codes 1 and 2, a codemap of A0h.
  const std::vector<std::uint8_t> rest = {0, 0, 0, 1, 2, 1, 0xA0, 0x00, 0x41};
  file.insert(file.end(), rest.begin(), rest.end());
  for (std::uint32_t i = 0; i < long_delays; ++i) {
    file.push_back(0x02);
    file.push_back(0xFF);
  }
  return file;
}

// hitakey-play's answers to inputs that come through pipes and to plays
// longer than an output holds, and the capture it writes of a play cut
// short: one row a fault, each with the files it must leave.
TEST_F(PlayBoards, FaultsOfInputsLengthsAndCutCapturesLeaveTheRightFiles) {
  // Two chips' tones, each on its own side, the dual OPL2's shape up to
  // 1 s; a waveform write at 2 s breaks it, so the whole plays on an OPL3.
  // The carriers' half sine (waveform 1) without the enable bit is heard
  // on the OPL3 only.
  const std::vector<TimedWrite> two_chips =
      Join({{{0, 0x105, 0x01}}, Tone(0, 0, 0x51, 577, 0, 1), Tone(1, 0, 0xA1, 433, 300, 1)});
  std::vector<TimedWrite> breaks = two_chips;
  breaks.push_back({2000, 0x0E3, 0x05});
  Save("shape.dro", Capture(dro::Hardware::kOpl3, breaks, 2500));
  // A dual OPL2 whose second chip's side bits come after 1 s.
  std::vector<TimedWrite> late_sides = Join({{{0, 0x105, 0x01}}, Tone(0, 0, 0x51, 577, 0)});
  for (const TimedWrite& w : Tone(1, 0, 0xA1, 433, 500)) {
    late_sides.push_back({w.reg == 0x1C0 ? 1500 : w.ms, w.reg, w.value});
  }
  Save("late.dro", Capture(dro::Hardware::kDualOpl2, Join({late_sides}), 2500));
  Save("cap.dro", Capture(dro::Hardware::kOpl3, two_chips, 700));
  Save("tune.hsc", ReadFile(hsc_test::TunePath()));
  // 12.7 hours of an OPL2, 6.1 of an OPL3, 49.7 days and a minute.
  Save("long2.dro", Capture(dro::Hardware::kOpl2, Tone(0, 0, 0x01, 577, 0), 45'720'000));
  Save("long3.dro", Capture(dro::Hardware::kOpl3, two_chips, 22'000'000));
  Save("huge.dro", LongCapture(65'537));
  ASSERT_EQ(Run({Path("cap.dro"), "--wav", Path("cap.wav")}), 0) << err_.str();
  ASSERT_EQ(Run({Path("tune.hsc"), "--seconds", "2", "--wav", Path("tune.wav")}), 0);

  const std::string play = "'" + process_test::Program("hitakey-play") + "'";
  struct Case {
    const char* name;
    std::string command;  // in the test's folder
    int exit_code;
    const char* message_part;                               // in standard error; "" for none at all
    std::vector<std::pair<const char*, const char*>> same;  // files alike, byte for byte
  };
  const Case cases[] = {
      {"a capture through a pipe, as -",
       "cat cap.dro | " + play + " - --wav pipe.wav",
       0,
       "",
       {{"pipe.wav", "cap.wav"}}},
      {"a capture through a pipe, as /dev/stdin",
       "cat cap.dro | " + play + " /dev/stdin --wav stdin.wav",
       0,
       "",
       {{"stdin.wav", "cap.wav"}}},
      {"a capture through a FIFO",
       "mkfifo in.fifo && { cat cap.dro > in.fifo & } && " + play + " in.fifo --wav fifo.wav",
       0,
       "",
       {{"fifo.wav", "cap.wav"}}},
      {"a module through a pipe",
       "cat tune.hsc | " + play + " - --seconds 2 --wav tune_pipe.wav",
       0,
       "",
       {{"tune_pipe.wav", "tune.wav"}}},
      {"an OPL2 capture longer than a WAV file holds",
       play + " long2.dro --wav old.wav",
       2,
       "--wav: a mono WAV file holds at most 43195 seconds, and long2.dro plays 45720;",
       {}},
      {"an OPL3 capture longer than a WAV file holds",
       play + " long3.dro --wav old.wav",
       2,
       "--wav: a stereo WAV file holds at most 21597 seconds, and long3.dro plays 22000;",
       {}},
      {"a capture longer than a capture's header counts",
       play + " huge.dro --dro old.dro",
       2,
       "--dro: a capture's header counts at most 4294967295 ms",
       {}},
      {"an OPL3 capture cut before what breaks the dual OPL2's shape",
       play + " shape.dro --seconds 1 --wav cut.wav --dro cut.dro && " + play +
           " cut.dro --wav cut_again.wav",
       0,
       "",
       {{"cut.wav", "cut_again.wav"}}},
      {"a dual OPL2 capture cut before its second chip's side bits",
       play + " late.dro --seconds 1 --wav late_cut.wav --dro late_cut.dro && " + play +
           " late_cut.dro --wav late_again.wav",
       0,
       "",
       {{"late_cut.wav", "late_again.wav"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* old : {"old.wav", "old.dro"}) Save(old, {'o', 'l', 'd'});
    const std::string command =
        "cd '" + dir_.string() + "' && { " + c.command + "; } 2>err.txt >/dev/null </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    const std::string err = process_test::Slurp(dir_ / "err.txt");
    if (*c.message_part == '\0') {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err.rfind("hitakey-play: ", 0), 0u) << err;
      EXPECT_NE(err.find(c.message_part), std::string::npos) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
    for (const auto& [made, like] : c.same) {
      const std::vector<std::uint8_t> bytes = ReadFile(Path(made));
      EXPECT_GT(bytes.size(), 44u) << made;
      EXPECT_EQ(bytes, ReadFile(Path(like))) << made << " and " << like;
    }
    for (const char* old : {"old.wav", "old.dro"}) {
      EXPECT_EQ(ReadFile(Path(old)), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << old;
    }
  }
  // The cut captures say the hardware they played on, and their content
  // chooses it again.
  for (const auto& [name, hardware] :
       {std::pair{"cut.dro", dro::Hardware::kOpl3}, {"late_cut.dro", dro::Hardware::kDualOpl2}}) {
    const dro::ReadResult read = dro::Read(ReadFile(Path(name)));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.capture.hardware, hardware) << name;
    EXPECT_EQ(dro::ChooseHardware(read.capture), hardware) << name;
  }
}

// --trace: every write the chip takes, with its machine time, as the show's
// trace writes an `opl` event; both banks as 9-bit registers.
TEST_F(PlayBoards, TracesEveryWriteWithItsMachineTimeAsJsonLines) {
  const std::vector<TimedWrite> writes =
      Join({{{0, 0x105, 0x01}}, Tone(0, 0, 0x51, 577, 0, 1), Tone(1, 0, 0xA1, 433, 300, 1)});
  const std::string capture = Save("trace.dro", Capture(dro::Hardware::kOpl3, writes, 500));
  const std::string trace = Path("trace.jsonl");
  ASSERT_EQ(Run({capture, "--trace", trace, "--seconds", "0.3"}), 0) << err_.str();
  std::string expected;
  for (const TimedWrite& w : writes) {
    if (w.ms >= 300) break;
    expected += "{\"t\":" + std::to_string(w.ms) +
                ",\"ev\":\"opl\",\"reg\":" + std::to_string(w.reg) +
                ",\"val\":" + std::to_string(w.value) + "}\n";
  }
  EXPECT_EQ(process_test::Slurp(trace), expected);
  // A module's ticks fall between milliseconds: their nanoseconds follow.
  ASSERT_EQ(Run({hsc_test::TunePath(), "--trace", trace, "--seconds", "0.5"}), 0);
  const std::string lines = process_test::Slurp(trace);
  EXPECT_EQ(lines.rfind("{\"t\":0,\"ev\":\"opl\",\"reg\":", 0), 0u) << lines.substr(0, 80);
  // Tick 8, the first after the set-up to write: 8 x 65,536 / 1,193,182 s.
  EXPECT_NE(lines.find("{\"t\":439.403209,\"ev\":\"opl\",\"reg\":"), std::string::npos);
}

}  // namespace
