// hitakey --video: the show as a lossless .mkv and as an .mp4, read back
// through FFmpeg's libraries and held against the picture and the sound
// the machine made at the same moments.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/capture/ffmpeg_video.h"
#include "host/capture/video_frames.h"
#include "intro/sequence.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"
#include "sound/opl_render.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/recorder.h"
#include "tests/support/video_reader.h"
#include "vga/font.h"
#include "vga/vga_frame.h"

namespace {

namespace fs = std::filesystem;
using process_test::Result;
using process_test::Slurp;

// ScreenAt plays a key at the same 3,000 ms, so changing the first key here means changing it
// there too, or the pictures compared below no longer show the same moment. The second key, at
// 7,000 ms, falls after every entry in kMoments, so ScreenAt can do without it.
constexpr const char* kShowKeys = "--headless --keys 3000:space,7000:enter";

// The machine time of the program's end in a trace, in seconds.
double ExitTime(const std::string& trace) {
  // Searching backwards from the exit event finds the start of its own record. The 5 skips {"t":
  // and stod stops at the first character that is not part of the number, so a record starting
  // {"t":7450.5, gives 7.4505. The trace must hold an exit event.
  const std::size_t exit = trace.find("\"ev\":\"exit\"");
  const std::size_t t = trace.rfind("{\"t\":", exit);
  return std::stod(trace.substr(t + 5)) / 1000;
}

// The screen at machine time `t` of the show with a key at 3,000 ms, as the
// VGA drew it: the program run on a machine of its own, switched off at t
// (the clock stops at its limit once the keys before it are typed).
host::VgaFrame ScreenAt(pc::Nanos t) {
  test::Directory directory;
  std::vector<pc::ScriptedKey> keys;
  // At 0.6 s and 2.0 s the key has not been typed yet and is left out; at 3.2 s and 5.0 s it is
  // part of what led to the screen.
  if (t > 3000 * pc::kNanosPerMs) keys.push_back(test::KeyAt(3000));
  pc::VirtualHost clock(keys, t);
  pc::Machine machine(clock);
  machine.DosFiles().SetCurrentDirectory(directory.path.string());
  machine.DosFiles().SetProgramPath("C:\\HITAKEY.EXE", directory.program.string());
  machine.Run(&ProgramMain);
  host::VgaFont font;
  // A fatal gtest assertion needs a function that returns void, so a font that does not load is
  // reported by an exception, which gtest counts as a failure of the calling test.
  if (std::string error = host::LoadVgaFont(font); !error.empty()) throw std::runtime_error(error);
  host::VgaFrame frame;
  // Blinking depends on the time as well as on the video memory, so the phase is worked out from
  // the same t at which the machine stopped.
  host::RenderVgaFrame(machine.Video(), host::MakeCellGlyphs(font), host::BlinkPhaseAt(t), frame);
  return frame;
}

// Takes a WAV file with a 44-byte header followed by nothing but 16-bit samples: 48 bytes give two
// samples. The file must be at least 44 bytes long, since the subtraction is unsigned. The bytes
// are copied as they stand, which suits a little-endian host.
std::vector<std::int16_t> WavSamples(const std::string& wav) {
  std::vector<std::int16_t> samples((wav.size() - 44) / 2);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  return samples;
}

class Video : public process_test::HitakeyProcess {
 protected:
  // The names in the test's folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& [name, contents] : process_test::Contents(dir_)) names.push_back(name);
    return names;
  }
};

// Moments of the show and what the screen does then.
struct Moment {
  const char* what;
  double t_s;
};
// Entry i here belongs to entry i of `wanted` in the test below, which takes its failure text from
// this table. The moments lie on both sides of the key at 3 s.
constexpr Moment kMoments[] = {
    {"page 1 rising out of black", 0.6},
    {"page 1 fully faded in, the prompt moving", 2.0},
    {"page 1 sinking after the key", 3.2},
    {"page 2 fully faded in", 5.0},
};

// One run writes the video and the other captures, so the sound, the length and the last frame are
// checked against that very run. The earlier pictures come from separate machines started by
// ScreenAt.
TEST_F(Video, AnMkvHoldsEveryScreenOfTheShowAndItsSoundLosslessly) {
  const Result r = Run(std::string(kShowKeys) +
                       " --video show.mkv --png final.png --wav show.wav --trace t.jsonl");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const double end_s = ExitTime(Slurp(dir_ / "t.jsonl"));
  // `regular` ends up as the index of the closing frame. At 70 frames a second, say, with the end
  // at 90 ms, frames 0 to 6 come before it (6/70 s is 85.7 ms), so `regular` is 7 and the file
  // holds 8 frames.
  const host::FrameRate rate = host::kVgaRefreshRate;
  // The frames k at k / rate before the end, then the final screen.
  std::int64_t regular = 0;
  while (host::FrameTime(regular, rate) < static_cast<pc::Nanos>(end_s * 1e9)) ++regular;

  const test::PngPicture final_png = test::ReadPngFile((dir_ / "final.png").string());
  ASSERT_TRUE(final_png.ok);
  std::vector<std::pair<int, host::VgaFrame>> wanted;
  for (const Moment& m : kMoments) {
    // Rounds up to the first frame at or after the moment. The reference is then drawn at that
    // frame's own time, not at t_s, because during a fade even a small difference in time could
    // change the colours.
    const auto k = static_cast<int>(
        std::ceil(m.t_s * static_cast<double>(rate.num) / static_cast<double>(rate.den)));
    wanted.emplace_back(k, ScreenAt(host::FrameTime(k, rate)));
  }
  // A frame that never arrives would fail no comparison, so the comparisons are counted and must
  // come to one for each moment plus one for the last frame.
  int compared = 0;
  const test::VideoInfo info =
      test::ReadVideo((dir_ / "show.mkv").string(), [&](int index, const auto& rgb) {
        for (std::size_t i = 0; i < wanted.size(); ++i) {
          if (wanted[i].first != index) continue;
          EXPECT_TRUE(rgb == wanted[i].second.rgb) << kMoments[i].what << ", frame " << index;
          ++compared;
        }
        if (index == regular) {
          EXPECT_TRUE(rgb == final_png.rgb) << "the last frame is the --png picture";
          ++compared;
        }
      });
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(compared, static_cast<int>(std::size(kMoments)) + 1);
  EXPECT_EQ(info.video_codec, "ffv1");
  EXPECT_EQ(info.width, 720);
  EXPECT_EQ(info.height, 400);
  // Pixels 20:27 wide turn 720 x 400 into 4:3: 720 * 20 / 27 is 533.3, and 533.3 / 400 is 1.333.
  // av_cmp_q returns 0 for equal values, even if the fractions are written differently.
  EXPECT_EQ(av_cmp_q(info.sample_aspect, AVRational{20, 27}), 0);
  EXPECT_EQ(av_cmp_q(info.display_aspect, AVRational{4, 3}), 0);
  EXPECT_EQ(info.frames, regular + 1);
  // Fatal, because the loop below indexes this vector up to `regular` - 1.
  ASSERT_EQ(info.frame_times_s.size(), static_cast<std::size_t>(regular + 1));
  for (std::int64_t k = 0; k < regular; ++k) {
    // Matroska keeps milliseconds.
    ASSERT_NEAR(info.frame_times_s[k], static_cast<double>(host::FrameTime(k, rate)) / 1e9, 0.0005)
        << "frame " << k;
  }
  // The closing frame at the first frame time at or after the end, a whole
  // frame after the one before.
  const double closing_s = static_cast<double>(host::FrameTime(regular, rate)) / 1e9;
  EXPECT_GE(closing_s, end_s);
  EXPECT_NEAR(info.frame_times_s.back(), closing_s, 0.0005);
  const double frame_s = static_cast<double>(rate.den) / static_cast<double>(rate.num);
  // The slack of one frame accepts a duration that stops where the closing frame starts as well as
  // one that includes its showing.
  EXPECT_NEAR(info.video_duration_s, closing_s, frame_s + 0.001);

  EXPECT_EQ(info.audio_codec, "flac");
  EXPECT_EQ(info.sample_rate, host::kChipRateHz);
  EXPECT_EQ(info.channels, 1);
  const std::vector<std::int16_t> wav = WavSamples(Slurp(dir_ / "show.wav"));
  // Comparing the sizes first prints both counts on a mismatch; the full comparison uses
  // EXPECT_TRUE so that a failure does not print the sample vectors.
  EXPECT_EQ(info.samples.size(), wav.size());
  EXPECT_TRUE(info.samples == wav) << "the sound is the --wav capture, sample for sample";
  EXPECT_EQ(Files(), (std::vector<std::string>{"final.png", "show.mkv", "show.wav", "t.jsonl"}))
      << "no temporary file is left, nor the song file";
}

TEST_F(Video, TheOtherCapturesAreTheSameWithAVideoBesideThem) {
  const std::string captures =
      " --trace t.jsonl --screen s.bin --dro show.dro --wav show.wav "
      "--png final.png";
  const Result alone_run = Run(std::string(kShowKeys) + captures);
  ASSERT_EQ(alone_run.exit_code, 0) << alone_run.err;
  std::vector<std::string> alone;
  for (const char* name : {"t.jsonl", "s.bin", "show.dro", "show.wav", "final.png"}) {
    // Read now, because the second run writes to the same names.
    alone.push_back(Slurp(dir_ / name));
  }
  const Result beside = Run(std::string(kShowKeys) + captures + " --video show.mkv");
  ASSERT_EQ(beside.exit_code, 0) << beside.err;
  int i = 0;
  for (const char* name : {"t.jsonl", "s.bin", "show.dro", "show.wav", "final.png"}) {
    EXPECT_TRUE(Slurp(dir_ / name) == alone[i++]) << name;
  }
  // Kept before the third run overwrites it. That run asks for no other capture, so equal bytes
  // also show that the video does not depend on them, and that no date or random identifier gets
  // into the container.
  const std::string first = Slurp(dir_ / "show.mkv");
  const Result again = Run(std::string(kShowKeys) + " --video show.mkv");
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(Slurp(dir_ / "show.mkv") == first) << "the same show makes the same file";
}

// These codecs lose detail, so pictures are compared by their signal-to-noise ratio and times
// within a tolerance, where the .mkv test asks for equality.
TEST_F(Video, AnMp4IsH264AndAacAt43CloseToThePicture) {
  struct Case {
    const char* options;
    int width;
    int height;
    // Must be a whole number, since it is cast to int to build the frame rate for ScreenAt's time.
    double fps;
  };
  const Case cases[] = {{"", 1440, 1080, 60},
                        {" --video-size 960x720 --video-fps 30", 960, 720, 30}};
  for (const Case& c : cases) {
    const Result r = Run(std::string(kShowKeys) +
                         " --video show.mp4 --png final.png --trace t.jsonl" + c.options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const double end_s = ExitTime(Slurp(dir_ / "t.jsonl"));
    const test::PngPicture png = test::ReadPngFile((dir_ / "final.png").string());
    host::VgaFrame final_frame;
    final_frame.rgb = png.rgb;
    std::vector<std::uint8_t> final_scaled;
    // The reference is scaled to the video's size, because the ratio is taken between pictures of
    // equal dimensions.
    host::ScaleForMp4(final_frame, {c.width, c.height}, final_scaled);
    const auto page_k = static_cast<int>(std::ceil(2.0 * c.fps));
    std::vector<std::uint8_t> page_scaled;
    host::ScaleForMp4(ScreenAt(host::FrameTime(page_k, {static_cast<int>(c.fps), 1})),
                      {c.width, c.height}, page_scaled);
    std::vector<std::uint8_t> last;
    // Stays 0 if the page 1 frame never comes, which then fails the limit of 35 below.
    double page_psnr = 0;
    const test::VideoInfo info =
        test::ReadVideo((dir_ / "show.mp4").string(), [&](int index, const auto& rgb) {
          if (index == page_k) page_psnr = test::Psnr(rgb, page_scaled);
          // Overwritten at every frame, so the closing frame is what remains after reading.
          last = rgb;
        });
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.video_codec, "h264") << c.options;
    EXPECT_EQ(info.audio_codec, "aac") << c.options;
    EXPECT_EQ(info.sample_rate, 48000) << c.options;
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(av_cmp_q(info.display_aspect, AVRational{4, 3}), 0) << c.options;
    // The closing frame at the first frame time at or after the end, shown
    // for a frame.
    EXPECT_GE(info.video_duration_s, end_s - 0.001) << c.options;
    EXPECT_LE(info.video_duration_s, end_s + 1 / c.fps + 0.001) << c.options;
    // With an end at 7.410 s and 30 frames a second, the closing frame is number 223 at 7.433 s,
    // within the bounds above, and the whole file should last about 7.467 s.
    EXPECT_NEAR(info.duration_s, info.video_duration_s + 1 / c.fps, 0.002) << c.options;
    // AAC works in blocks of 1,024 samples, 21.3 ms at 48,000 Hz, so the length cannot be held to
    // the exact sample; 0.05 s is a little over two blocks.
    EXPECT_NEAR(static_cast<double>(info.float_samples.size()) / 48000, end_s, 0.05) << c.options;
    // For 8-bit colour, 35 dB is a root mean square error of about 4.5 levels out of 255.
    EXPECT_GT(page_psnr, 35) << c.options << ": page 1";
    EXPECT_GT(test::Psnr(last, final_scaled), 35) << c.options << ": the farewell";
  }
  // What other tools see, where FFmpeg's own command is installed.
  const std::string probe =
      "ffprobe -v error -show_entries stream=codec_name,display_aspect_ratio "
      "-of csv=p=0 '" +
      (dir_ / "show.mp4").string() + "' > '" + (dir_ / "probe.txt").string() + "' 2>/dev/null";
  // The shell returns nonzero when ffprobe is missing, and the check is then skipped. The file
  // probed is the one from the last case, 960 x 720.
  if (std::system(probe.c_str()) == 0) {
    EXPECT_EQ(Slurp(dir_ / "probe.txt"), "h264,4:3\naac\n");
  }
}

TEST_F(Video, RefusesWhatItCannotWriteBeforeTheShow) {
  fs::create_directory(dir_ / "folder.mkv");
  struct Case {
    const char* args;
    const char* message;
  };
  // Mistakes in the options end with the "Try" line, while failures met in the file system give
  // only their reason. Both exit with 2.
  const Case cases[] = {
      {"--video show.avi",
       "hitakey: --video: 'show.avi' must end in .mkv (lossless) or .mp4\n"
       "Try 'hitakey --help' for more information.\n"},
      {"--video -",
       "hitakey: --video: '-' must end in .mkv (lossless) or .mp4\n"
       "Try 'hitakey --help' for more information.\n"},
      {"--video .mkv",
       "hitakey: --video: '.mkv' must end in .mkv (lossless) or .mp4\n"
       "Try 'hitakey --help' for more information.\n"},
      {"--video /no/such/dir/show.mkv",
       "hitakey: --video: cannot create '/no/such/dir/show.mkv': No such file or directory\n"},
      {"--video folder.mkv", "hitakey: --video: 'folder.mkv' is a folder\n"},
      {"--video show.mp4 --video-fps 0",
       "hitakey: --video-fps: '0' is not a frame rate (e.g. 60, 29.97, 30000/1001, vga)\n"
       "Try 'hitakey --help' for more information.\n"},
      {"--video show.mp4 --video-size 1441x1080",
       "hitakey: --video-size: '1441x1080' is not an even WxH from 16x16 to 8192x8192\n"
       "Try 'hitakey --help' for more information.\n"},
      {"--video show.mp4 --video-crf 52",
       "hitakey: --video-crf: '52' is not a quality from 0 to 51\n"
       "Try 'hitakey --help' for more information.\n"},
      {"--video show.mkv --video-crf 20",
       "hitakey: --video-size and --video-crf are for .mp4 (.mkv is lossless, 720 x 400)\n"
       "Try 'hitakey --help' for more information.\n"},
      {"--video-fps 30",
       "hitakey: --video-fps, --video-size and --video-crf go with --video FILE\n"
       "Try 'hitakey --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const Result r = Run(std::string("--headless --keys 3000:space,7000:enter ") + c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    // The folder made above must be the sole entry after each case, so a refused run may not leave
    // even an empty or partial output behind.
    EXPECT_EQ(Files(), std::vector<std::string>{"folder.mkv"}) << c.args << ": nothing ran";
  }
  // A folder that cannot be written to, as a user other than root finds it.
  if (::geteuid() != 0) {
    // Made after the loop, whose listing allows for folder.mkv alone.
    fs::create_directory(dir_ / "locked");
    // Read and execute stay set so that the folder can still be entered; what fails is creating a
    // file in it.
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const Result r = Run("--headless --video locked/show.mkv");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "hitakey: --video: cannot create 'locked/show.mkv': Permission denied\n");
  }
}

}  // namespace
