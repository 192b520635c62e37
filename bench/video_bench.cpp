// The show (keys at 3,000 and 7,000 ms: 7.75 s of machine time) made into a
// video: its frames alone, then the lossless .mkv and the 1440 x 1080 .mp4.
// CPU time is the whole process's, the encoders' threads included.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/capture/video.h"
#include "host/capture/video_frames.h"
#include "sound/opl_render.h"
#include "tests/support/recorder.h"
#include "vga/font.h"

namespace {

// Takes the frames and drops them.
class NoEncoder final : public host::VideoEncoder {
 public:
  // `repeat` adds 0 or 1, so the total is the number of frames handed over as repeats.
  void Frame(const host::VgaFrame&, pc::Nanos, bool repeat) override { repeats += repeat; }
  void Samples(std::span<const std::int16_t>) override {}
  std::string Finish(pc::Nanos) override { return {}; }
  int repeats = 0;
};

// One whole show into `encoder`; false when it did not end normally.
bool RecordShow(host::VideoEncoder& encoder, host::FrameRate rate, const host::CellGlyphs& glyphs) {
  test::Directory directory;
  pc::VirtualHost clock({test::KeyAt(3000), test::KeyAt(7000)});
  host::OplRenderer sound;
  host::VideoRecorder recorder(clock, glyphs, &sound);
  sound.AddSink(&recorder);
  // The recorder must be started before the machine runs: it is the machine's host, standing in
  // front of the virtual clock, and also the sink of the sound.
  recorder.Start(encoder, rate, 0);
  pc::Machine machine(recorder);
  machine.AddObserver(&sound);
  machine.DosFiles().SetCurrentDirectory(directory.path.string());
  machine.DosFiles().SetProgramPath("C:\\HITAKEY.EXE", directory.program.string());
  const int code = machine.Run(&ProgramMain);
  // Stop comes first so that it runs whatever the exit code; with `code == 0` in front, a failed
  // show would leave the recorder unstopped.
  return recorder.Stop(machine.Video(), machine.Now(), host::BlinkPhase{}).empty() && code == 0;
}

// Gives default-constructed glyphs when the font cannot be loaded, not an error.
host::CellGlyphs Glyphs() {
  host::VgaFont font;
  if (!host::LoadVgaFont(font).empty()) return {};
  return host::MakeCellGlyphs(font);
}

void BM_ShowFramesOnly(benchmark::State& state) {
  const host::CellGlyphs glyphs = Glyphs();
  for (auto _ : state) {
    NoEncoder frames;
    if (!RecordShow(frames, host::kVgaRefreshRate, glyphs)) state.SkipWithError("the show failed");
    // Assigned, not added up: the counter shows the last iteration's repeats, not a sum over all
    // of them.
    state.counters["repeated"] = frames.repeats;
  }
}
BENCHMARK(BM_ShowFramesOnly)->Unit(benchmark::kMillisecond);

// Each iteration creates the file anew at the same path and records a whole show into it, at the
// frame rate that the format's settings give.
void BM_ShowToVideo(benchmark::State& state, host::VideoFormat format) {
  const host::CellGlyphs glyphs = Glyphs();
  const host::VideoSettings settings = host::MakeVideoSettings(format);
  const std::string path =
      (std::filesystem::temp_directory_path() /
       (format == host::VideoFormat::kMp4 ? "hitakey-bench.mp4" : "hitakey-bench.mkv"))
          .string();
  for (auto _ : state) {
    std::unique_ptr<host::VideoFile> file;
    // The steps depend on this order: || stops at the first failure, so `file` is dereferenced
    // only after Create has succeeded, and Finish is called only after a show that ended normally.
    if (!host::VideoFile::Create(path, settings, file).empty() ||
        !RecordShow(*file, settings.rate, glyphs) || !file->Finish(0).empty()) {
      state.SkipWithError("the video failed");
      break;
    }
  }
  // By now the loop's `file` has been destroyed, so the size is read, and the file removed, with
  // no VideoFile still holding it. The figure is that of the last iteration.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK_CAPTURE(BM_ShowToVideo, Mkv, host::VideoFormat::kMatroska)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// UseRealTime makes the library choose the number of iterations by wall time, so the CPU time
// summed over the encoder's threads does not cut the run short.
BENCHMARK_CAPTURE(BM_ShowToVideo, Mp4_1440x1080, host::VideoFormat::kMp4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
