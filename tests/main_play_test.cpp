// The hitakey-play command: its exit codes and messages, its renders and
// captures, and a short play through SDL's dummy sound device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dro/dro.h"
#include "host/capture/wav.h"
#include "host/main/play.h"
#include "host/main/play_command.h"
#include "pc/little_endian.h"
#include "sound/opl_render.h"
#include "tests/support/capture_formats.h"
#include "tests/support/gzip.h"
#include "tests/support/hsc_module.h"
#include "tests/support/process.h"
#include "tests/support/rad_checkpoints.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wav_file.h"

namespace {

using hsc_test::ReadFile;
using wav_test::Peak;

// Our own tune: the tool plays any module, and this one is always built.
std::string Tune() {
  return hsc_test::TunePath();
}
std::string Data(const std::string& name) {
  return std::string(HITAKEY_TEST_DATA) + "/" + name;
}

// The samples of a WAV file this program wrote, its header checked.
std::vector<std::int16_t> WavSamples(const std::string& path) {
  return wav_test::ReadWav(path).samples;
}

// Runs the command inside the test process, with string streams in place of the standard ones. The
// folder is shared by the tests of this fixture and is not emptied, so a test has to write a file
// itself before it relies on what the file holds.
class PlayCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(HITAKEY_BINARY_DIR) / "audio_play_test";
    std::filesystem::create_directories(dir_);
    // No test reaches a real sound device.
    env_.Set("SDL_AUDIODRIVER", "dummy");
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Both streams are emptied first, so err_ holds the messages of the latest run alone.
  // interrupted_ is not reset: once a test sets it, its later runs see it too. The arguments are
  // views, so their strings must outlive the call; a temporary such as Tune() in the argument list
  // lives just long enough, to the end of the full expression.
  int Run(std::vector<std::string_view> args) {
    out_.str("");
    err_.str("");
    host::PlayContext context;
    context.out = &out_;
    context.err = &err_;
    context.interrupted = &interrupted_;
    return host::RunPlayCommand(args, context);
  }
  std::filesystem::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::atomic<bool> interrupted_{false};
  test::ScopedEnv env_;
};

TEST_F(PlayCommand, RendersFiveSecondsOfTheModuleAsFiveTimes49716Samples) {
  const std::string wav = Path("tune.wav");
  ASSERT_EQ(Run({Tune(), "--seconds", "5", "--wav", wav}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "") << "no progress line when standard error is no terminal";
  const std::vector<std::int16_t> samples = WavSamples(wav);
  // 5 x 49,716 is 248,580 samples. The count equals the number of frames because the tune is
  // rendered in mono.
  EXPECT_EQ(samples.size(), 5u * 49'716u);
  EXPECT_GT(Peak(samples), 1000) << "silent";
}

TEST_F(PlayCommand, AModuleWithoutSecondsPlaysOnceThroughAndACaptureItsLength) {
  // One pattern at speed 1: 64 rows on 64 ticks.
  hsc_test::ModuleBuilder builder;
  for (std::size_t row = 0; row < 64; ++row) builder.Cell(0, row, 0, hsc_test::Note(4, 0), 0xF0);
  const std::string module = Path("once.hsc");
  // The stream is a temporary, closed at the semicolon, so the whole module is in the file before
  // Run opens it.
  std::ofstream(module, std::ios::binary)
      .write(reinterpret_cast<const char*>(builder.bytes().data()),
             static_cast<std::streamsize>(builder.bytes().size()));
  const std::string module_wav = Path("once.wav");
  ASSERT_EQ(Run({module, "--wav", module_wav}), 0) << err_.str();
  // 64 ticks of about 54.9 ms are some 3.5 seconds. Without --seconds the length has to come from
  // the module's single pass through its order list.
  EXPECT_EQ(WavSamples(module_wav).size(), host::ChipSampleAt(pc::TickTime(64)));

  const std::string capture_wav = Path("capture.wav");
  ASSERT_EQ(Run({Data("dro_smkerem_3s.bin"), "--wav", capture_wav}), 0) << err_.str();
  // Three seconds at 49,716 Hz, 149,148 samples: with no --seconds the capture's own length
  // decides.
  EXPECT_EQ(WavSamples(capture_wav).size(), 3u * 49'716u);
  // --seconds bounds a capture, and never plays past its end.
  ASSERT_EQ(Run({Data("dro_smkerem_3s.bin"), "--seconds", "1", "--wav", capture_wav}), 0);
  EXPECT_EQ(WavSamples(capture_wav).size(), 49'716u);
  ASSERT_EQ(Run({Data("dro_smkerem_3s.bin"), "--seconds", "60", "--wav", capture_wav}), 0);
  EXPECT_EQ(WavSamples(capture_wav).size(), 3u * 49'716u);
}

// A RAD module plays once through on the chip its version was made for: a
// 1.0 module on the YM3812 (mono, its trace of the first bank alone), a 2.1
// module on the OPL3 (stereo).
TEST_F(PlayCommand, PlaysARadModuleOnTheYm3812For10AndTheOpl3For21) {
  struct Case {
    std::size_t checkpoint;
    int channels;
    pc::Nanos length;
  };
  // The lengths come to 2,560 ms for the first module and 3,840 ms for the second.
  const Case cases[] = {{0, 1, 128 * 20 * pc::kNanosPerMs}, {1, 2, 192 * 20 * pc::kNanosPerMs}};
  for (const Case& c : cases) {
    const rad_test::Checkpoint& checkpoint = rad_test::Checkpoints()[c.checkpoint];
    const std::vector<std::uint8_t> bytes = rad_test::HexBytes(checkpoint.hex);
    const std::string module = Path(std::string(checkpoint.name) + ".rad");
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string wav = Path("rad.wav");
    const std::string trace = Path("rad.jsonl");
    ASSERT_EQ(Run({module, "--wav", wav, "--trace", trace}), 0) << err_.str();
    const wav_test::Wav sound = wav_test::ReadWav(wav);
    EXPECT_EQ(sound.channels, c.channels) << checkpoint.name;
    // The samples of a stereo file are interleaved, so there are two for every frame.
    EXPECT_EQ(sound.samples.size(), host::ChipSampleAt(c.length) * c.channels) << checkpoint.name;
    EXPECT_GT(Peak(sound.samples), 100) << checkpoint.name << ": silent";
    std::ifstream lines(trace);
    bool bank1 = false;
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find("\"reg\":");
      // The 6 skips the key "reg": itself, and std::stoi stops at the comma after the number.
      // Registers are traced in decimal with the second bank from 256 up, so 448 is register C0h
      // of that bank. A line without a register leaves the flag alone.
      bank1 = bank1 || (at != std::string::npos && std::stoi(line.substr(at + 6)) >= 0x100);
    }
    // Checks both ways: the mono module must not touch the second bank, and the stereo one must
    // write to it at least once.
    EXPECT_EQ(bank1, c.channels == 2) << checkpoint.name;
  }
}

TEST_F(PlayCommand, ACaptureOfAModulePlaysAsTheModuleDoesToTheMillisecond) {
  // The module's writes come at timer ticks; its capture rounds them to the
  // millisecond, so the two renders are the same sound shifted by less
  // than half a millisecond: they agree in length and loudness.
  const std::string dro = Path("replay.dro");
  ASSERT_EQ(Run({Tune(), "--seconds", "4", "--dro", dro}), 0) << err_.str();
  const std::string from_module = Path("from_module.wav");
  const std::string from_capture = Path("from_capture.wav");
  ASSERT_EQ(Run({Tune(), "--seconds", "4", "--wav", from_module}), 0);
  // No --seconds here: the capture itself has to carry the four seconds, or the sizes compared
  // below differ.
  ASSERT_EQ(Run({dro, "--wav", from_capture}), 0) << err_.str();
  const auto a = WavSamples(from_module);
  const auto b = WavSamples(from_capture);
  EXPECT_EQ(a.size(), b.size());
  // Peaks may differ by a tenth, since the shifted writes make the chip's samples fall at slightly
  // different points of the wave.
  EXPECT_NEAR(Peak(a), Peak(b), Peak(a) / 10);
  // A capture converted to a capture keeps every write.
  const std::string again = Path("again.dro");
  ASSERT_EQ(Run({dro, "--dro", again}), 0) << err_.str();
  // The times in the first capture are whole milliseconds already, so rounding them once more
  // changes nothing and the events can be compared exactly.
  EXPECT_EQ(dro::Read(ReadFile(again)).capture.events, dro::Read(ReadFile(dro)).capture.events);
}

TEST_F(PlayCommand, BadArgumentsAndInputsGetOneLineAndExitCode2) {
  const std::string not_module = Path("notes.txt");
  std::ofstream(not_module) << std::string(300, 'x');
  // 3,000 bytes, laid out like a module of one pattern, that no tracker saved.
  const std::string random_bytes = Path("random.hsc");
  {
    std::ofstream out(random_bytes, std::ios::binary);
    // A xorshift generator with a fixed start gives the same bytes on every run, so the complaint
    // about instrument 00h stays the same too. The start must not be zero, because the shifts and
    // XORs would then yield zeros for ever.
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < 3000; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      out.put(static_cast<char>(x));
    }
  }
  const std::string bad_capture = Path("bad.dro");
  // The signature is right but only three bytes follow it, so the file is taken for a capture and
  // then refused as a malformed one, not as a bad module.
  std::ofstream(bad_capture) << "DBRAWOPL" << std::string(3, '\0');
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    const char* message_part;
  };
  // The arguments are views: every string they show stays alive here.
  const std::string missing = Path("missing.hsc");
  // No other test of this fixture may write x.wav: the folder outlives a run, and the check after
  // the loop expects the file not to exist.
  const std::string wav = Path("x.wav");
  const std::string module = Tune();
  const std::string dir = dir_.string();
  const Case cases[] = {
      {"missing file", {missing}, "cannot open: No such file or directory"},
      {"not a module", {not_module, "--wav", wav}, "not an HSC module"},
      {"random bytes", {random_bytes, "--wav", wav}, "not an HSC module: instrument 00h"},
      {"malformed capture", {bad_capture}, "not a valid DOSBox Raw OPL capture"},
      {"bad seconds", {module, "--seconds", "-3"}, "'-3' is not a number"},
      {"seconds without a value", {module, "--seconds"}, "requires an argument"},
      {"unknown option", {"--frobnicate"}, "unrecognized option '--frobnicate'"},
      {"no input", {"--wav", wav}, "no module or capture given"},
      {"a directory", {dir}, "is a directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), hsc::kPlayBadInput) << c.name;
    const std::string err = err_.str();
    // rfind with position 0 can match only at the very start, which makes this a test of the
    // prefix.
    EXPECT_EQ(err.rfind("hitakey-play: ", 0), 0u) << c.name << ": " << err;
    EXPECT_NE(err.find(c.message_part), std::string::npos) << c.name << ": " << err;
    // One line; a bad command line adds the pointer to --help.
    const std::string try_help = "Try 'hitakey-play --help' for more information.\n";
    const bool usage = err.ends_with(try_help);
    const std::string first = usage ? err.substr(0, err.size() - try_help.size()) : err;
    // The first newline is also the last character, so there is exactly one line. The prefix check
    // above matters here: for an empty message both sides would be npos and compare equal.
    EXPECT_EQ(first.find('\n'), first.size() - 1) << c.name << ": " << err;
  }
  EXPECT_FALSE(std::filesystem::exists(wav)) << "an output made for bad input";
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("Usage: hitakey-play"), std::string::npos);
}

// An output that cannot be made is refused before anything plays, as a bad
// command line (as hitakey refuses it).
TEST_F(PlayCommand, UnmakeableOutputsAreRefusedWith2AndAOneLineReason) {
  // The folders on this path are never made, so creating a file in them fails for either option.
  const std::string nowhere = Path("no/such/dir/out");
  for (const char* option : {"--wav", "--dro"}) {
    EXPECT_EQ(Run({Tune(), "--seconds", "1", option, nowhere}), hsc::kPlayBadInput) << option;
    EXPECT_NE(err_.str().find(std::string(option) + ": cannot create '" + nowhere + "'"),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(err_.str().find('\n'), err_.str().size() - 1) << err_.str();
  }
}

TEST_F(PlayCommand, CtrlCBeforeAnythingPlaysStopsWithCode130AndLeavesTheFileAsItWas) {
  interrupted_ = true;  // as if Ctrl-C came at once, during the first read
  const std::string wav = Path("stopped.wav");
  process_test::Put(wav, "the file that was there");
  EXPECT_EQ(Run({Tune(), "--wav", wav}), hsc::kPlayInterrupted) << err_.str();
  EXPECT_EQ(process_test::Slurp(wav), "the file that was there");
  // The flag is still set from above. This run has no output file, so it shows that a play to the
  // sound device is stopped in the same way.
  EXPECT_EQ(Run({Tune()}), hsc::kPlayInterrupted) << err_.str();
}

TEST_F(PlayCommand, PlaysThroughTheSoundDeviceInRealTime) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run({Tune(), "--seconds", "0.3"}), 0) << err_.str();
  // Only a lower bound: a busy machine may take longer, but a play that ran ahead of the clock
  // would finish too early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(err_.str(), "");
  ASSERT_EQ(Run({Data("dro_v01_commands.bin"), "--seconds", "0.2"}), 0) << err_.str();
}

TEST_F(PlayCommand, WithoutASoundDeviceItSaysSoAndExits1) {
  // Replaces the dummy driver chosen in SetUp with a name SDL does not know, so opening the device
  // fails on any machine.
  env_.Set("SDL_AUDIODRIVER", "no-such-driver");
  EXPECT_EQ(Run({Tune(), "--seconds", "1"}), hsc::kPlayOutputFailed);
  EXPECT_NE(err_.str().find("--wav FILE renders to a file instead"), std::string::npos)
      << err_.str();
  EXPECT_EQ(err_.str().find('\n'), err_.str().size() - 1) << err_.str();
}

// VGM (and VGZ), IMF and RAW files: played, their writes traced and
// captured, their warnings and refusals one line each.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST_F(PlayCommand, PlaysEachCaptureFormatAndTracesItsWritesTheLastOnesIncluded) {
  const std::string vgz = Path("v1.vgz");
  Put(vgz, test::Gzip(test::V1()));
  const std::string wlf = Path("i1.wlf");
  Put(wlf, test::kI1);
  const std::string raw = Path("r2.raw");
  Put(raw, test::kR2);
  const std::string trace = Path("writes.jsonl");
  // writes is the number of lines expected in the trace, one for each register write. last is the
  // whole final line, with t in milliseconds and the register and value in decimal.
  const struct {
    std::string path;
    std::size_t writes;
    const char* last;
  } cases[] = {
      {vgz, 7, R"({"t":1083.333334,"ev":"opl","reg":176,"val":18})"},
      {wlf, 6, R"({"t":80,"ev":"opl","reg":160,"val":65})"},
      {raw, 4, R"({"t":0,"ev":"opl","reg":448,"val":49})"},
  };
  // Every case traces into the same file, so the line counts hold only if each run starts that
  // file afresh.
  for (const auto& c : cases) {
    ASSERT_EQ(Run({c.path, "--trace", trace}), 0) << err_.str();
    const std::vector<std::string> lines = Lines(trace);
    ASSERT_EQ(lines.size(), c.writes) << c.path;
    EXPECT_EQ(lines.back(), c.last) << c.path;
  }
  // Its capture plays the same writes again, to the millisecond.
  const std::string again = Path("again.dro");
  ASSERT_EQ(Run({vgz, "--dro", again}), 0) << err_.str();
  const dro::ReadResult r = dro::Read(ReadFile(again));
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.capture.events.size(), 7u);
  // The trace gave this write as 1083.333334 ms, register 176, value 18; the capture holds whole
  // milliseconds, so it becomes 1,083 with B0h and 12h.
  EXPECT_EQ(r.capture.events.back(), (dro::Event{1'083, 0, 0xB0, 0x12}));
  // Five seconds of a VGM file through its loop, as asked.
  const std::string v2 = Path("v2.vgm");
  Put(v2, test::V2());
  const std::string wav = Path("v2.wav");
  ASSERT_EQ(Run({v2, "--seconds", "5", "--wav", wav}), 0) << err_.str();
  // This file is rendered in stereo: 5 x 49,716 frames of two samples each, 497,160 in all.
  EXPECT_EQ(WavSamples(wav).size(), 2u * 5 * 49'716);
  ASSERT_EQ(Run({v2, "--loops", "4", "--wav", wav}), 0) << err_.str();
  // One pass is 1,470 samples at 44,100 a second, a thirtieth of a second. Four passes last about
  // 133.3 ms, or some 6,629 frames at the chip's rate, with two samples in each.
  EXPECT_EQ(WavSamples(wav).size(),
            2u * static_cast<std::size_t>(host::ChipSampleAt(pc::DueTime(4 * 1'470, 44'100, {}))));
}

TEST_F(PlayCommand, CaptureFormatsWarningsAndRefusalsAreOneLineEach) {
  const std::string v3 = Path("v3.vgm");
  Put(v3, test::V3());
  const std::string trace = Path("v3.jsonl");
  // A warning does not make the run fail: the exit code stays 0 and the text goes to standard
  // error.
  ASSERT_EQ(Run({v3, "--trace", trace}), 0);
  EXPECT_EQ(err_.str(),
            "hitakey-play: " + v3 + ": VGM: the YM3812 part is not played beside the YMF262\n");
  std::vector<std::uint8_t> damaged = test::Gzip(test::V1());
  // Flips every bit of the middle byte. The start of the file is untouched, so it is still
  // recognised as gzip, and the damage is found only while unpacking.
  damaged[damaged.size() / 2] ^= 0xFF;
  const std::string bad_vgz = Path("bad.vgz");
  Put(bad_vgz, damaged);
  const std::string not_vgm = Path("notes.vgz");
  // A sound gzip stream around text that is no VGM file, so unpacking succeeds and the refusal
  // comes from the signature check after it.
  Put(not_vgm, test::Gzip({'h', 'e', 'l', 'l', 'o'}));
  const std::string short_imf = Path("short.imf");
  Put(short_imf, {0, 0, 0});
  const std::string v1 = Path("v1.vgm");
  Put(v1, test::V1());
  const struct {
    std::vector<std::string_view> args;
    std::string line;
  } cases[] = {
      {{bad_vgz}, "hitakey-play: " + bad_vgz + ": VGM: the gzip stream is damaged\n"},
      {{not_vgm},
       "hitakey-play: " + not_vgm +
           ": not a VGM file: no 'Vgm ' signature (inside its gzip stream)\n"},
      {{short_imf}, "hitakey-play: " + short_imf + ": IMF: shorter than one 4-byte record\n"},
      {{v1, "--loops", "0"}, "hitakey-play: --loops: '0' is not a whole number from 1 to 1000\n"},
      {{v1, "--imf-rate", "70000"},
       "hitakey-play: --imf-rate: '70000' is not a tick rate from 1 to 65535 Hz\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), hsc::kPlayBadInput);
    const std::string err = err_.str();
    // Only the start is compared, because a bad command line, as in the --loops and --imf-rate
    // cases, is followed by the pointer to --help.
    EXPECT_EQ(err.substr(0, c.line.size()), c.line);
  }
}

}  // namespace

// The real hitakey-play process: its outputs' faults, its bounds and a
// signal while it renders, as tables of cases.
namespace {

namespace fs = std::filesystem;

using process_test::Result;

// hitakey-play run in a folder of the test's own, its output kept beside it.
class PlayProcess : public ::testing::Test {
 protected:
  PlayProcess() { fs::create_directories(dir_); }
  static std::string Program() { return process_test::Program("hitakey-play"); }
  Result Run(const std::string& args) {
    return process_test::RunProgram(Program(), dir_, args, scratch_.Root());
  }
  bool MountTmpfs(const fs::path& path, const char* options, unsigned long flags = 0) {
    return scratch_.MountTmpfs(path, options, flags);
  }
  std::string Slurp(const std::string& name) const { return process_test::Slurp(dir_ / name); }

  // Must be declared before dir_, which is initialised from its Root().
  process_test::Scratch scratch_{"hitakey-play"};
  fs::path dir_ = scratch_.Root() / "run";
};

// An output that fails while written exits 1; one refused before the play
// (a name that cannot be made, two outputs naming one file) exits 2, as in
// hitakey. Either way every file named is left as it was.
TEST_F(PlayProcess, OutputsThatCannotBeWrittenExit1OrAreRefusedWith2AndLeaveThePreviousFile) {
  std::ofstream(dir_ / "old.wav") << "old sound";
  // Room for 8,192 bytes, while the one second of sound rendered below needs 99,432, so the write
  // runs out of space part of the way through. Mounting may be refused on some machines; the cases
  // that need it are then skipped.
  const bool full = MountTmpfs(dir_ / "full", "size=8k");
  if (full) std::ofstream(dir_ / "full/song.wav") << "old sound";
  const bool read_only = MountTmpfs(dir_ / "ro", "size=8k", MS_RDONLY);
  struct Case {
    const char* args;
    bool runs_here;
    int exit_code;
    const char* message_part;
  };
  const std::string tune = "'" + Tune() + "' --seconds 1 ";
  // /dev/full can be opened but refuses every write, so its failure comes during the play and
  // exits 1. The read-only mount already fails when the file is created, which exits 2. old.wav
  // and ./old.wav differ as text and name one file, so comparing the spelling alone would not
  // catch them.
  const Case cases[] = {
      {"--wav /dev/full", true, 1,
       "--wav '/dev/full': could not write the sound: No space left on device"},
      {"--dro /dev/full", true, 1,
       "--dro '/dev/full': cannot write the capture: No space left on device"},
      {"--wav old.wav --dro ./old.wav", true, 2, "--wav and --dro both name './old.wav'"},
      {"--wav - --dro=-", true, 2, "--wav and --dro both name standard output"},
      {"--wav no/such/folder/x.wav", true, 2, "--wav: cannot create 'no/such/folder/x.wav'"},
      {"--wav full/song.wav", full, 1,
       "--wav 'full/song.wav': could not write the sound: No space left on device"},
      {"--dro ro/song.dro", read_only, 2,
       "--dro: cannot create 'ro/song.dro': Read-only file system"},
  };
  for (const Case& c : cases) {
    if (!c.runs_here) {
      std::printf("skipped '%s': cannot mount a tmpfs here\n", c.args);
      continue;
    }
    const Result r = Run(tune + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
    EXPECT_NE(r.err.find(c.message_part), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.args << ": " << r.err;
  }
  EXPECT_EQ(Slurp("old.wav"), "old sound");
  if (full) {
    EXPECT_EQ(Slurp("full/song.wav"), "old sound");
    // The one entry is song.wav with its old contents; a temporary file left behind by the failed
    // write would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "full"), fs::directory_iterator()), 1)
        << "no temporary file left";
  }
}

TEST_F(PlayProcess, BoundsAreCheckedBeforeAnythingPlays) {
  const std::string tune = "'" + Tune() + "'";
  struct Case {
    const char* args;
    int exit_code;
    const char* message_part;
  };
  // A stereo frame takes four bytes, 198,864 a second: 21,597 seconds come to 4,294,865,808 bytes,
  // under 2^32, and 21,598 go over. Each text starts with a space because it is appended straight
  // to the quoted tune. In the third row the second input is missing, which has to be found before
  // the first one is rendered.
  const Case cases[] = {
      {" --seconds 43196 --wav x.wav", 2, "--seconds: '43196' is not a number of seconds from 0"},
      {" --seconds=1e9 --wav x.wav", 2, "is not a number of seconds"},
      {" --wav x.wav b.hsc", 2, "b.hsc: cannot open"},
      // Stereo frames take twice the bytes: half the time fits.
      {" --stereo --seconds 21598 --wav x.wav", 2,
       "--wav: a stereo WAV file holds at most 21597 seconds"},
      {" -V", 0, ""},
  };
  for (const Case& c : cases) {
    const Result r = Run(tune + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
    // An empty message_part is found in any text, so the -V row checks the exit code alone.
    EXPECT_NE(r.err.find(c.message_part), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  // Nothing at all for no time.
  ASSERT_EQ(Run(tune + " --seconds 0 --wav zero.wav --dro zero.dro").exit_code, 0);
  // Zero seconds still produce both files, well formed and empty.
  EXPECT_TRUE(WavSamples((dir_ / "zero.wav").string()).empty());
  EXPECT_TRUE(dro::Read(ReadFile((dir_ / "zero.dro").string())).capture.events.empty());
}

TEST_F(PlayProcess, ACaptureLastsAsLongAsItsDataWhateverItsHeaderClaims) {
  std::vector<std::uint8_t> capture = ReadFile(Data("dro_smkerem_3s.bin"));
  ASSERT_GT(capture.size(), 20u);
  // Bytes 16 to 19 come after the 8-byte signature, two 16-bit version numbers and the 32-bit
  // count of writes. They hold the length in milliseconds, which now claims more than 49 days.
  for (int i = 16; i < 20; ++i) capture[static_cast<std::size_t>(i)] = 0xFF;  // 2^32 - 1 ms
  std::ofstream(dir_ / "claims.dro", std::ios::binary)
      .write(reinterpret_cast<const char*>(capture.data()),
             static_cast<std::streamsize>(capture.size()));
  ASSERT_EQ(Run("claims.dro --wav claims.wav").exit_code, 0);
  EXPECT_EQ(WavSamples((dir_ / "claims.wav").string()).size(), 3u * 49'716u);
}

TEST_F(PlayProcess, ASignalStopsTheRenderWithItsFilesComplete) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    // Put back for each signal, since the round before has replaced it with a render.
    std::ofstream(dir_ / "long.wav") << "old sound";
    // The child becomes the real program, so that a true signal can be sent to it. Its 43,000
    // seconds stay under the limit for a mono WAV file and give a render long enough to be caught
    // in the middle.
    const pid_t play = ::fork();
    ASSERT_GE(play, 0);
    if (play == 0) {
      // _exit leaves without running the test program's exit handlers or flushing its copied
      // buffers a second time. The codes 99 and 98 tell a failed chdir from a failed exec when the
      // exit code is compared below.
      if (::chdir(dir_.c_str()) != 0) ::_exit(99);
      ::execl(Program().c_str(), "hitakey-play", Tune().c_str(), "--seconds", "43000", "--wav",
              "long.wav", "--dro", "long.dro", static_cast<char*>(nullptr));
      ::_exit(98);
    }
    // Until it has rendered a while.
    for (int i = 0; i < 500; ++i) {
      // Looks up to 500 times, 10 ms apart, so it waits about five seconds before sending the
      // signal anyway.
      bool started = false;
      for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        // The sound grows in a hidden file whose name starts with .long.wav. and takes the place
        // of long.wav later. 100,000 bytes are about one second of mono sound, so the render is
        // well under way.
        started = started || (name.starts_with(".long.wav.") && entry.file_size() > 100'000);
      }
      if (started) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(play, signal_number);
    int status = 0;
    ::waitpid(play, &status, 0);
    // The program must catch the signal and exit by itself; being killed by it would not count as
    // an exit. The codes are then 143 for SIGTERM, 130 for SIGINT and 129 for SIGHUP.
    ASSERT_TRUE(WIFEXITED(status)) << signal_number;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    const std::vector<std::int16_t> samples = WavSamples((dir_ / "long.wav").string());
    // The part rendered so far has replaced the old file as a readable WAV, unlike a stop before
    // anything plays, which leaves the old file in place.
    EXPECT_GT(samples.size(), 0u) << signal_number;
    const dro::ReadResult dro = dro::Read(ReadFile((dir_ / "long.dro").string()));
    EXPECT_TRUE(dro.ok()) << dro.error;
    EXPECT_FALSE(dro.capture.events.empty());
  }
}

}  // namespace

namespace {

// A capture that comes slowly through a FIFO: a stop while hitakey-play
// waits for the rest of it is answered within a fifth of a second, and
// nothing is written.
TEST_F(PlayProcess, AStopDuringTheFirstReadOfACaptureIsAnsweredAtOnce) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    const fs::path fifo = dir_ / "slow.fifo";
    // mkfifo fails on a name that exists, and the round before has left its FIFO here.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(dir_ / "out.wav") << "old sound";
    const pid_t play = ::fork();
    ASSERT_GE(play, 0);
    if (play == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(99);
      ::execl(Program().c_str(), "hitakey-play", "slow.fifo", "--wav", "out.wav",
              static_cast<char*>(nullptr));
      ::_exit(98);
    }
    // The head of a capture of a million writes, and then nothing more.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    // Opening a FIFO for writing waits until someone opens it for reading, so at this point the
    // child is running and has opened its input.
    ASSERT_GE(writer, 0);
    std::vector<std::uint8_t> head(dro::kSignature.begin(), dro::kSignature.end());
    pc::AppendLe16(head, 2);
    pc::AppendLe16(head, 0);
    pc::AppendLe32(head, 1'000'000);
    pc::AppendLe32(head, 1'000'000);
    const std::vector<std::uint8_t> rest = {0, 0, 0, 1, 2, 1, 0xA0};
    head.insert(head.end(), rest.begin(), rest.end());
    // 160,000 bytes of data, far short of the million writes promised. That is also more than a
    // pipe holds by default on Linux, so the write below returns only after the program has read a
    // good part of it.
    for (int i = 0; i < 40'000; ++i) head.insert(head.end(), {0x00, 0x41, 0x01, 0x00});
    ASSERT_EQ(::write(writer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    // Gives the program time to use up what is left and wait for more. The writing end stays open
    // until the child has ended, because closing it would signal the end of the file and finish
    // the wait without any signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto asked = std::chrono::steady_clock::now();
    ::kill(play, signal_number);
    int status = 0;
    ::waitpid(play, &status, 0);
    const auto answered = std::chrono::steady_clock::now() - asked;
    ::close(writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    EXPECT_LT(answered, std::chrono::milliseconds(200));
    EXPECT_EQ(Slurp("out.wav"), "old sound");
    // The two entries are the FIFO and out.wav.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
        << "no temporary file left";
  }
}

}  // namespace
