// hitakey-play --audio: the sound in the format the name's extension names,
// read back as a user's tools read it (FFmpeg's decoders, ffprobe) and held
// against the --wav render of the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/capture_formats.h"
#include "tests/support/hsc_module.h"
#include "tests/support/process.h"
#include "tests/support/video_reader.h"
#include "tests/support/wav_file.h"

namespace {

namespace fs = std::filesystem;
using process_test::Result;
using process_test::Slurp;

class PlayAudio : public process_test::HitakeyProcess {
 protected:
  PlayAudio() {
    // A tagged IMF file (mono, "Tune" by "Me") and a tagged VGM file of two
    // OPL2s (stereo, "Café" by "Zoë"), beside the project's own module.
    Write("tagged.imf", test::kI2);
    Write("tagged.vgm", test::V2());
    fs::copy_file(hsc_test::TunePath(), dir_ / "tune.hsc");
  }
  void Write(const std::string& name, const test::Bytes& bytes) {
    process_test::Put(dir_ / name, std::string(bytes.begin(), bytes.end()));
  }
  Result Play(const std::string& args) {
    return process_test::RunProgram(process_test::Program("hitakey-play"), dir_, args, root_,
                                    "TMPDIR='" + tmp_.string() + "'");
  }
  // What ffprobe says of `name`: its duration, its stream's codec, rate
  // and channels, and the tags of the file and the stream (an Ogg file
  // keeps its comments with the stream), as "duration", "TAG:title" and
  // so on.
  std::map<std::string, std::string> Probe(const std::string& name) {
    const Result r = process_test::RunProgram(
        "ffprobe", dir_,
        "-v error -show_entries format=duration:format_tags:stream=codec_name,sample_rate,"
        "channels:stream_tags -of default=nw=1 '" +
            name + "'",
        root_);
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
  }
};

// Each input's sound, as --wav renders it, and as a FLAC file: the same
// samples, at the same rate, on as many channels; a .wav by --audio is the
// --wav file byte for byte. Several files follow one another in both.
TEST_F(PlayAudio, AFlacDecodesToTheWavSamplesAndAWavIsTheWavFile) {
  struct Case {
    const char* files;
    int channels;
  };
  const Case cases[] = {
      {"tune.hsc --seconds 3", 1},
      {"tagged.vgm --seconds 2", 2},
      {"tagged.imf tune.hsc --seconds 2", 1},
      {"tune.hsc --seconds 1 tagged.vgm", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    const Result made = Play(std::string(c.files) + " --wav a.wav --audio a.flac");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ASSERT_EQ(Play(std::string(c.files) + " --audio b.WAV").exit_code, 0);
    EXPECT_EQ(Slurp(dir_ / "b.WAV"), Slurp(dir_ / "a.wav"));
    const wav_test::Wav wav = wav_test::ReadWav((dir_ / "a.wav").string());
    ASSERT_GT(wav.samples.size(), 40'000u);
    const test::VideoInfo flac = test::ReadVideo((dir_ / "a.flac").string());
    EXPECT_EQ(flac.audio_codec, "flac");
    EXPECT_EQ(flac.sample_rate, 49'716);
    EXPECT_EQ(flac.channels, c.channels);
    EXPECT_TRUE(flac.samples == wav.samples) << flac.samples.size() << " " << wav.samples.size();
  }
}

// The compressed formats open in ffprobe, at the rate the codec takes, as
// long as the music played, with the file's title and author where it has
// them (none from a module that keeps none).
TEST_F(PlayAudio, OpusVorbisAndMp3OpenInFfprobeWithTheirLengthAndTags) {
  struct Case {
    const char* args;
    const char* codec;
    double seconds;
    const char* channels;
    const char* title;
    const char* author;
  };
  const Case cases[] = {
      {"tune.hsc --seconds 4 --audio x.opus", "opus", 4, "1", "", ""},
      {"tune.hsc --seconds 4 --stereo --audio x.mp3", "mp3", 4, "2", "", ""},
      {"tagged.imf --seconds 3 --audio x.opus", "opus", 3, "1", "Tune", "Me"},
      {"tagged.imf --seconds 3 --audio x.mp3", "mp3", 3, "1", "Tune", "Me"},
      {"tagged.imf --seconds 3 --audio x.ogg", "vorbis", 3, "1", "Tune", "Me"},
      {"tagged.vgm --seconds 3 --audio x.mp3", "mp3", 3, "2", "Café", "Zoë"},
      {"tagged.vgm --seconds 3 --audio x.opus", "opus", 3, "2", "Café", "Zoë"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result made = Play(c.args);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string name = std::string(c.args).substr(std::string(c.args).rfind(' ') + 1);
    std::map<std::string, std::string> probe = Probe(name);
    EXPECT_EQ(probe["codec_name"], c.codec);
    EXPECT_EQ(probe["sample_rate"], "48000");
    EXPECT_EQ(probe["channels"], c.channels);
    // Within an MP3 frame (1,152 samples, 24 ms) of what played.
    EXPECT_NEAR(std::stod(probe["duration"]), c.seconds, 0.05);
    // Tag names differ in case from one container to the next.
    const auto tag = [&](const char* lower, const char* upper) {
      return probe.count(lower) ? probe[lower] : probe[upper];
    };
    EXPECT_EQ(tag("TAG:title", "TAG:TITLE"), c.title);
    EXPECT_EQ(tag("TAG:artist", "TAG:ARTIST"), c.author);
  }
}

// A name --audio has no format for is refused before anything plays, in
// one line with exit code 2, and nothing is made.
TEST_F(PlayAudio, ANameOfNoFormatIsRefusedInOneLineWithCode2) {
  for (const char* name : {"x.aac", "x", "flac", ".mp3", "x.mp3.part", "x.wma", "-", "dir/"}) {
    SCOPED_TRACE(name);
    const Result r = Play(std::string("tune.hsc --seconds 1 --audio '") + name + "'");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.rfind(std::string("hitakey-play: --audio: '") + name +
                              "' must end in .wav, .flac, .opus, .ogg or .mp3\n",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(process_test::Contents(dir_).size(), 3u) << "an output made for a bad name";
  }
  // An output that cannot be made is refused the same way.
  const Result r = Play("tune.hsc --seconds 1 --audio no/such/x.opus");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--audio: cannot create 'no/such/x.opus'"), std::string::npos) << r.err;
}

}  // namespace
