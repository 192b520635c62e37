// The sound's cost: a whole headless show rendered with its WAV file, against
// the machine time it covers; and the device side of live playback, the
// resampling of one second of chip sound to 48 kHz, against one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/capture/wav.h"
#include "host/sound/playback.h"
#include "sound/opl_render.h"
#include "tests/support/recorder.h"

namespace {

// hitakey --headless --keys 3000:space,7000:enter --wav FILE
void BM_HeadlessShowWithWav(benchmark::State& state) {
  double machine_seconds = 0;
  for (auto _ : state) {
    test::MachineRun run({test::KeyAt(3000), test::KeyAt(7000, 0x1C0D)}, {}, false);
    std::FILE* file = std::tmpfile();
    host::WavWriter wav(file, host::kChipRateHz);
    host::OplRenderer sound;
    sound.AddSink(&wav);
    run.machine.AddObserver(&sound);
    if (run.Start() != 0) state.SkipWithError("the show failed");
    sound.RenderTo(run.machine.Now());
    if (!wav.Finish().empty()) state.SkipWithError("the WAV failed");
    std::fclose(file);
    machine_seconds += static_cast<double>(run.machine.Now()) / 1e9;
  }
  // Machine seconds per second of run time: how many times faster than real time.
  state.counters["x_real_time"] = benchmark::Counter(machine_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessShowWithWav)->Unit(benchmark::kMillisecond)->UseRealTime();

// The audio callback's work for one second of sound: 100 device buffers of
// 480 frames at 48 kHz, fed from the ring as the machine thread would; mono
// (the show) and stereo (an OPL3 capture), by the argument.
void BM_PlaybackOneSecondAt48kHz(benchmark::State& state) {
  const auto channels = static_cast<std::size_t>(state.range(0));
  host::SampleRing ring(static_cast<int>(channels));
  std::unique_ptr<host::Playback> playback;
  if (const std::string error = host::Playback::Create(ring, 48'000, 25, playback);
      !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  // 10 ms of a loud square wave, its right side the inverse of its left.
  std::vector<std::int16_t> chip(498 * channels);
  for (std::size_t i = 0; i < chip.size(); ++i) {
    const int level = (i / channels / 56) % 2 ? 9000 : -9000;
    chip[i] = static_cast<std::int16_t>(i % channels ? -level : level);
  }
  std::vector<float> buffer(480 * channels);
  for (int i = 0; i < 4; ++i) ring.Push(chip);
  for (auto _ : state) {
    for (int b = 0; b < 100; ++b) {
      ring.Push(chip);
      playback->Fill(buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  // The time per iteration is the callback's share of one core: 5 ms is 0.5%.
}
BENCHMARK(BM_PlaybackOneSecondAt48kHz)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
