// hitakey-play's player: several files one after another, loops and fades,
// the player's screen at the end as bytes or a picture, all in machine time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/main/play.h"
#include "sound/opl_render.h"
#include "tests/support/dro_capture.h"
#include "tests/support/hsc_module.h"
#include "tests/support/png_reader.h"
#include "tests/support/scoped_env.h"
#include "tests/support/video_reader.h"
#include "tests/support/wav_file.h"

namespace {

using wav_test::ReadWav;
using wav_test::Wav;

// Each test gets a folder named after itself and emptied at the start, so files of other tests or
// earlier runs cannot be mistaken for its own. SetUp puts three inputs there: a.hsc and b.dro,
// which render in mono, and c.dro, which renders in stereo.
class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(HITAKEY_BINARY_DIR) /
           ("player_test_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    env_.Set("SDL_AUDIODRIVER", "dummy");
    // A module of one pattern (128 ticks, 7 s), two channels busy.
    hsc_test::ModuleBuilder m;
    m.Instrument(0, {0x01, 0x01, 0x00, 0x18, 0xF3, 0xF5, 0x35, 0x45, 0x06, 0x00, 0x00, 0x00});
    for (std::size_t row = 0; row < 64; row += 2) {
      m.Cell(0, row, 0, hsc_test::Note(4, static_cast<unsigned>(row % 12)), 0);
      m.Cell(0, row, 1, hsc_test::Note(2, static_cast<unsigned>(row / 2 % 12)), 0);
    }
    Write("a.hsc", m.bytes());
    // An OPL2 capture of a held note, 1.2 s, and an OPL3 one.
    using dro_test::CaptureWrite;
    // The last write sets the key-on bit in B0h and nothing clears it afterwards, so the note is
    // held to the end of the capture.
    const std::vector<CaptureWrite> note = {
        {0, 0x20, 0x01}, {0, 0x23, 0x01}, {0, 0x40, 0x10}, {0, 0x43, 0x00}, {0, 0x60, 0xF0},
        {0, 0x63, 0xF0}, {0, 0x80, 0x77}, {0, 0x83, 0x77}, {0, 0xA0, 0x98}, {0, 0xB0, 0x31}};
    Write("b.dro", dro_test::CaptureV2(0, note, 200));
    // These two writes must come ahead of the note. The first switches the chip to its OPL3 mode,
    // where a channel sounds only on the sides enabled in its C0h register; 10h enables one side
    // alone, so the two sides of the sound differ.
    std::vector<CaptureWrite> opl3 = {{1, 0x05, 0x01}, {0, 0xC0, 0x10}};
    opl3.insert(opl3.end(), note.begin(), note.end());
    Write("c.dro", dro_test::CaptureV2(2, opl3, 200));
  }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  int Run(std::vector<std::string> args) {
    err_.str("");
    // The views point into args, which was taken by value and so lives until the command returns.
    const std::vector<std::string_view> views(args.begin(), args.end());
    host::PlayContext context;
    context.out = &out_;
    context.err = &err_;
    context.interrupted = &interrupted_;
    return host::RunPlayCommand(views, context);
  }
  // The file rendered alone, as today.
  Wav Alone(const std::string& name, std::vector<std::string> more = {}) {
    // A second call for the same file overwrites its .alone.wav, but the samples have been read
    // into memory by then, so earlier results stay good. more can add options such as --stereo.
    std::vector<std::string> args = {Path(name), "--wav", Path(name + ".alone.wav")};
    args.insert(args.end(), more.begin(), more.end());
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // Wav cannot do.
    EXPECT_EQ(Run(args), 0) << err_.str();
    return ReadWav(Path(name + ".alone.wav"));
  }

  std::filesystem::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::atomic<bool> interrupted_{false};
  test::ScopedEnv env_;
};

// Meaningful only for two sounds with the same number of channels, as the samples are appended
// without a look at it.
std::vector<std::int16_t> Joined(const Wav& a, const Wav& b) {
  std::vector<std::int16_t> joined = a.samples;
  joined.insert(joined.end(), b.samples.begin(), b.samples.end());
  return joined;
}

TEST_F(Player, APlaylistOfTwoFilesPlaysBothInOrderIntoOneSoundFile) {
  const Wav a = Alone("a.hsc");
  const Wav b = Alone("b.dro");
  ASSERT_EQ(Run({Path("a.hsc"), Path("b.dro"), "--headless", "--wav", Path("ab.wav")}), 0)
      << err_.str();
  const Wav ab = ReadWav(Path("ab.wav"));
  EXPECT_EQ(ab.channels, 1);
  // Exact equality also shows that there is no gap between the files and that nothing of the first
  // one's notes or chip state is heard in the second.
  EXPECT_TRUE(ab.samples == Joined(a, b)) << "each file's samples as alone, one after the other";
  // The other way round, without --headless: a render into a file.
  ASSERT_EQ(Run({Path("b.dro"), Path("a.hsc"), "--wav", Path("ba.wav")}), 0) << err_.str();
  EXPECT_TRUE(ReadWav(Path("ba.wav")).samples == Joined(b, a));
}

TEST_F(Player, APlaylistWithAStereoFilePlaysEveryFileInStereo) {
  // Alone, a.hsc would come out in mono, so it needs --stereo to be comparable; c.dro is stereo
  // without being asked. A WAV file has one channel count for its whole length, so the playlist
  // has to settle on two before its first file.
  const Wav a = Alone("a.hsc", {"--stereo"});
  const Wav c = Alone("c.dro");
  ASSERT_EQ(c.channels, 2);
  ASSERT_EQ(Run({Path("a.hsc"), Path("c.dro"), "--wav", Path("ac.wav")}), 0) << err_.str();
  const Wav ac = ReadWav(Path("ac.wav"));
  EXPECT_EQ(ac.channels, 2);
  EXPECT_TRUE(ac.samples == Joined(a, c));
}

TEST_F(Player, LoopsPlayAModuleThatManyTimesThroughItsOrderList) {
  // Three times through is the module played on for three times its
  // length: the start of a longer render.
  const Wav longer = Alone("a.hsc", {"--seconds", "30"});
  ASSERT_EQ(Run({Path("a.hsc"), "--loops", "3", "--wav", Path("loops.wav")}), 0) << err_.str();
  const Wav looped = ReadWav(Path("loops.wav"));
  const Wav once = Alone("a.hsc");
  // Each length is rounded to whole samples on its own, so three times the single length can be
  // slightly off the looped one.
  ASSERT_NEAR(static_cast<double>(looped.samples.size()),
              3.0 * static_cast<double>(once.samples.size()), 2);
  const auto differ =
      std::mismatch(looped.samples.begin(), looped.samples.end(), longer.samples.begin());
  EXPECT_EQ(differ.first, looped.samples.end())
      << "first differs at frame " << (differ.first - looped.samples.begin()) << " of "
      << looped.samples.size();
  // A capture has no order list: it plays once.
  ASSERT_EQ(Run({Path("b.dro"), "--loops", "3", "--wav", Path("capture.wav")}), 0);
  EXPECT_EQ(ReadWav(Path("capture.wav")).samples, Alone("b.dro").samples);
}

TEST_F(Player, AFadeLowersTheLastSecondsInAStraightLineToSilence) {
  const Wav plain = Alone("a.hsc");
  ASSERT_EQ(Run({Path("a.hsc"), "--fade", "1", "--wav", Path("faded.wav")}), 0) << err_.str();
  const Wav faded = ReadWav(Path("faded.wav"));
  ASSERT_EQ(faded.samples.size(), plain.samples.size());
  const std::int64_t end = static_cast<std::int64_t>(plain.samples.size());
  const std::int64_t fade = 49'716;
  for (std::int64_t i = 0; i < end; ++i) {
    // Counts the samples left, this one included, and stops at one second's worth, so before the
    // fade the factor is exactly 1. Halfway through it left is 24,858 and a sample of 1,000
    // becomes 500; at the last sample left is 1 and the division gives 0.
    const std::int64_t left = std::min(end - i, fade);
    const auto want =
        static_cast<std::int16_t>(plain.samples[static_cast<std::size_t>(i)] * left / fade);
    ASSERT_EQ(faded.samples[static_cast<std::size_t>(i)], want) << "frame " << i;
  }
}

TEST_F(Player, TheScreenAtTheEndShowsTheLastFileOfThePlaylist) {
  ASSERT_EQ(Run({Path("a.hsc"), Path("c.dro"), "--headless", "--screen", Path("s.bin"), "--png",
                 Path("s.png")}),
            0)
      << err_.str();
  const std::vector<std::uint8_t> page = hsc_test::ReadFile(Path("s.bin"));
  // 80 columns by 25 rows, with a character byte and an attribute byte for each cell.
  ASSERT_EQ(page.size(), 4000u);
  std::string row1;
  for (int col = 0; col < 80; ++col)
    row1 += static_cast<char>(page[static_cast<std::size_t>(80 + col) * 2]);
  EXPECT_NE(row1.find("c.dro"), std::string::npos) << row1;
  EXPECT_NE(row1.find("DOSBox Raw OPL capture v2.0 on OPL3"), std::string::npos) << row1;
  const test::PngPicture png = test::ReadPngFile(Path("s.png"));
  EXPECT_TRUE(png.ok);
  // 80 columns of 9 pixels and 25 rows of 16.
  EXPECT_EQ(png.width, 720u);
  EXPECT_EQ(png.height, 400u);
}

// The stems of a module in rhythm mode: a file for each voice that sounds,
// named by its channel and voice, adding up to the mix sample for sample
// wherever the mix does not clip.
TEST_F(Player, StemsOfAModuleAddUpToItsSoundFile) {
  hsc_test::ModuleBuilder m;
  m.Instrument(0, {0x01, 0x01, 0x00, 0x18, 0xF3, 0xF5, 0x35, 0x45, 0x06, 0x00, 0x00, 0x00});
  m.Instrument(1, {0x00, 0x00, 0x00, 0x00, 0xF8, 0xF8, 0x48, 0x48, 0x00, 0x00, 0x00, 0x00});
  // Drum mode on at row 0 (effect 05h); a melody on channels 1-2, drums on 7-9.
  m.Cell(0, 0, 0, hsc_test::Note(4, 0), 0x05);
  // The four parts are staggered so that their notes start on different rows. Channels count from
  // 0 here and from 1 in the stem names, so channel 6 becomes 07-bass-drum.wav.
  for (std::size_t row = 0; row < 64; row += 4) {
    m.Cell(0, row + 1, 1, hsc_test::Note(3, static_cast<unsigned>(row / 4 % 12)), 0);
    m.Cell(0, row + 2, 6, hsc_test::Note(2, 0), 0);
    m.Cell(0, row + 3, 7, hsc_test::Note(3, 0), 0);
    m.Cell(0, row, 8, hsc_test::Note(4, 7), 0);
  }
  // A note byte of 80h selects an instrument, here number 1, for the three drum channels. It comes
  // after the loop because the loop has also put a note in row 0 of channel 8, which this
  // replaces.
  m.Cell(0, 0, 6, 0x80, 1).Cell(0, 0, 7, 0x80, 1).Cell(0, 0, 8, 0x80, 1);
  Write("drums.hsc", m.bytes());
  ASSERT_EQ(Run({Path("drums.hsc"), "--stems", Path("stems"), "--wav", Path("mix.wav")}), 0)
      << err_.str();
  const Wav mix = ReadWav(Path("mix.wav"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path("stems"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const char* name : {"01-ch1.wav", "02-ch2.wav", "07-bass-drum.wav"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "05-ch5.wav"), names.end())
      << "a silent channel gets no file";
  // Wider than the samples, so that a sum beyond the 16-bit range is kept as it is and can be
  // recognised below.
  std::vector<std::int64_t> sum(mix.samples.size(), 0);
  for (const std::string& name : names) {
    const Wav stem = ReadWav(Path("stems/" + name));
    ASSERT_EQ(stem.channels, 1) << name;
    ASSERT_EQ(stem.samples.size(), mix.samples.size()) << name;
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += stem.samples[i];
  }
  std::size_t compared = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    // The mix is clipped here and cannot equal the sum: two stems at 20,000 add up to 40,000, but
    // a sample ends at 32,767.
    if (sum[i] < -32768 || sum[i] > 32767) continue;
    ASSERT_EQ(sum[i], mix.samples[i]) << "frame " << i;
    ++compared;
  }
  // Keeps the comparison from passing with most of its frames skipped.
  EXPECT_GT(compared, sum.size() * 9 / 10);
  // Two files, or two chips, give no stems.
  EXPECT_EQ(Run({Path("a.hsc"), Path("b.dro"), "--stems", Path("two")}), 2);
  EXPECT_NE(err_.str().find("--stems: one file at a time"), std::string::npos) << err_.str();
}

// A video of the player: the screen in machine time, the sound exactly the
// WAV file's (FLAC is lossless), the last picture the --png one.
TEST_F(Player, AVideoHoldsThePlayersScreenAndItsSoundExactly) {
  const Wav a = Alone("a.hsc");
  ASSERT_EQ(Run({Path("a.hsc"), "--headless", "--seconds", "2", "--video", Path("a.mkv"), "--wav",
                 Path("a2.wav")}),
            0)
      << err_.str();
  const test::VideoInfo video = test::ReadVideo(Path("a.mkv"));
  ASSERT_TRUE(video.ok) << video.error;
  EXPECT_EQ(video.video_codec, "ffv1");
  EXPECT_EQ(video.audio_codec, "flac");
  EXPECT_EQ(video.width, 720);
  EXPECT_EQ(video.height, 400);
  EXPECT_NEAR(video.duration_s, 2.0, 0.05);
  // Two seconds at 70 pictures a second are about 140, so 100 leaves a wide margin.
  EXPECT_GT(video.frames, 100) << "70 a second";
  const Wav two = ReadWav(Path("a2.wav"));
  EXPECT_TRUE(video.samples == two.samples) << "the sound of the WAV file";
  // The two-second render is the start of the full one, which at about 7 seconds is long enough
  // for this three-iterator comparison.
  EXPECT_TRUE(std::equal(two.samples.begin(), two.samples.end(), a.samples.begin()));
  // A stereo file's video holds its two sides, exactly the WAV file's.
  ASSERT_EQ(Run({Path("c.dro"), "--headless", "--video", Path("c.mkv"), "--wav", Path("c.wav")}), 0)
      << err_.str();
  const Wav c = ReadWav(Path("c.wav"));
  ASSERT_EQ(c.channels, 2);
  const test::VideoInfo stereo = test::ReadVideo(Path("c.mkv"));
  ASSERT_TRUE(stereo.ok) << stereo.error;
  EXPECT_EQ(stereo.channels, 2);
  // Two empty sounds would also compare equal, so there must be something to compare.
  EXPECT_GT(c.samples.size(), 1000u);
  EXPECT_TRUE(stereo.samples == c.samples) << stereo.samples.size() << " " << c.samples.size();
}

}  // namespace
