// Terminal rendering speed: the information page drawn in full, then each
// of the 25 steps of its fade-in, every step re-sending the cells whose
// colours moved. Counters: bytes per fade step and per changed cell.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/terminal/renderer.h"
#include "intro/pages.h"
#include "palette/fader.h"
#include "pc/video.h"
#include "tests/support/screens.h"

namespace {

// The DAC of each fade-in step, as the fader writes it.
std::array<std::array<std::uint8_t, 192>, kFadeSteps> FadeInSteps(const pc::VideoState& video) {
  std::array<std::array<std::uint8_t, 192>, kFadeSteps> steps{};
  for (int step = 0; step < kFadeSteps; ++step) {
    for (std::size_t k = 0; k < 192; ++k) {
      steps[static_cast<std::size_t>(step)][k] = FadeValue(video.dac[k], step, false);
    }
  }
  return steps;
}

// Cells whose look differs between two DAC settings.
int ChangedCells(pc::VideoState a, const std::array<std::uint8_t, 192>& dac_a,
                 const std::array<std::uint8_t, 192>& dac_b) {
  pc::VideoState b = a;
  std::copy(dac_a.begin(), dac_a.end(), a.dac.begin());
  std::copy(dac_b.begin(), dac_b.end(), b.dac.begin());
  int changed = 0;
  for (std::size_t i = 0; i < pc::kPageBytes; i += 2) {
    const int attr = a.text[i + 1];
    const bool blank = host::IsBlank(a.text[i]);  // only its background shows
    const bool differs = (!blank && a.ColourRgb(attr & 15) != b.ColourRgb(attr & 15)) ||
                         a.ColourRgb((attr >> 4) & 7) != b.ColourRgb((attr >> 4) & 7);
    changed += differs ? 1 : 0;
  }
  return changed;
}

void BM_TerminalFadeStep(benchmark::State& state, host::ColourMode mode) {
  pc::VideoState video = test::Mode3Screen(&InfoPage);
  const auto steps = FadeInSteps(video);
  host::TerminalRenderer renderer;
  std::copy(steps[0].begin(), steps[0].end(), video.dac.begin());
  renderer.Render(video, {80, 25}, mode);  // the page, all black

  std::int64_t bytes = 0;
  std::int64_t changed_cells = 0;
  std::int64_t frames = 0;
  std::size_t step = 1;
  for (auto _ : state) {
    std::copy(steps[step].begin(), steps[step].end(), video.dac.begin());
    ++video.generation;
    bytes += static_cast<std::int64_t>(renderer.Render(video, {80, 25}, mode).size());
    ++frames;
    if (++step == steps.size()) {
      // Back to black, untimed, to go round the fade again.
      state.PauseTiming();
      std::copy(steps[0].begin(), steps[0].end(), video.dac.begin());
      renderer.Render(video, {80, 25}, mode);
      step = 1;
      state.ResumeTiming();
    }
  }
  for (std::size_t s = 1; s < steps.size(); ++s) {
    changed_cells += ChangedCells(video, steps[s - 1], steps[s]);
  }
  const auto fade_frames = static_cast<double>(steps.size() - 1);
  state.counters["bytes_per_step"] = static_cast<double>(bytes) / static_cast<double>(frames);
  state.counters["changed_cells_per_step"] = static_cast<double>(changed_cells) / fade_frames;
  state.counters["bytes_per_changed_cell"] = static_cast<double>(bytes) /
                                             static_cast<double>(frames) /
                                             (static_cast<double>(changed_cells) / fade_frames);
}
BENCHMARK_CAPTURE(BM_TerminalFadeStep, true_colour, host::ColourMode::kTrueColour)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TerminalFadeStep, palette256, host::ColourMode::kPalette256)
    ->Unit(benchmark::kMicrosecond);

void BM_TerminalFullPage(benchmark::State& state) {
  const pc::VideoState video = test::Mode3Screen(&InfoPage);
  host::TerminalRenderer renderer;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    renderer.Invalidate();
    bytes += static_cast<std::int64_t>(
        renderer.Render(video, {80, 25}, host::ColourMode::kTrueColour).size());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerminalFullPage)->Unit(benchmark::kMicrosecond);

// The screen checked and found unchanged: what every idle wait costs.
void BM_TerminalUnchanged(benchmark::State& state) {
  const pc::VideoState video = test::Mode3Screen(&InfoPage);
  host::TerminalRenderer renderer;
  renderer.Render(video, {80, 25}, host::ColourMode::kTrueColour);
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer.Render(video, {80, 25}, host::ColourMode::kTrueColour));
  }
}
BENCHMARK(BM_TerminalUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
