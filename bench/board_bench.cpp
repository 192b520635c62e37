// A capture's render on each board, as hitakey-play renders it (without the
// file): the whole-OPL3 tune of bench/opl3_tune.h on the YMF262, the same
// tune in the shape of a dual OPL2 capture on two YM3812s, and its first
// bank alone on one YM3812, against the time the capture covers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench/opl3_tune.h"
#include "dro/dro.h"
#include "dro/hardware_choice.h"
#include "host/main/play_command.h"
#include "host/sound/opl_render.h"
#include "opl/board.h"

namespace {

constexpr std::uint64_t kTuneSeconds = 20;

class CountingSink final : public host::SampleSink {
 public:
  void Samples(std::span<const std::int16_t> samples) override { values += samples.size(); }
  std::uint64_t values = 0;
};

// The tune's writes as the board asks for them: as captured (OPL3); as a dual
// OPL2 capture holds them (no 104h, sides 5xh and Axh, two-bit waveforms);
// its first bank alone with two-bit waveforms (OPL2).
std::vector<dro::Event> TuneFor(opl::BoardType board) {
  std::string error;
  const dro::ReadResult tune = dro::Read(bench::Opl3TuneCapture(kTuneSeconds, error));
  std::vector<dro::Event> events;
  for (dro::Event e : tune.capture.events) {
    if (board != opl::BoardType::kOpl3) {
      if (e.chip == 1 && (e.reg == 0x04 || board == opl::BoardType::kOpl2)) continue;
      if (e.reg >= 0xE0 && e.reg <= 0xF5) e.value &= 0x03;
      if (e.reg >= 0xC0 && e.reg <= 0xC8) {
        e.value = static_cast<std::uint8_t>((e.value & 0x0F) | (e.chip == 1 ? 0xA0 : 0x50));
      }
    }
    events.push_back(e);
  }
  return events;
}

void BM_RenderCapture(benchmark::State& state) {
  const auto board = static_cast<opl::BoardType>(state.range(0));
  const std::vector<dro::Event> events = TuneFor(board);
  dro::Capture capture;
  capture.hardware = board == opl::BoardType::kOpl2 ? dro::Hardware::kOpl2 : dro::Hardware::kOpl3;
  capture.events = events;
  if (events.empty() || dro::ChooseHardware(capture) != hsc::CaptureHardware(board)) {
    state.SkipWithError("the tune does not play on the board asked for");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    host::OplRenderer renderer(board);
    CountingSink sink;
    renderer.AddSink(&sink);
    for (const dro::Event& e : events) {
      renderer.Write(static_cast<pc::Nanos>(e.time_ms) * pc::kNanosPerMs, e.reg9(), e.value);
    }
    renderer.RenderTo(static_cast<pc::Nanos>(kTuneSeconds) * pc::kNanosPerSecond);
    benchmark::DoNotOptimize(sink.values);
    seconds += static_cast<double>(kTuneSeconds);
  }
  // Capture seconds per second of run time: how many times faster than real time.
  state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCapture)
    ->ArgName("board")
    ->Arg(static_cast<int>(opl::BoardType::kOpl2))
    ->Arg(static_cast<int>(opl::BoardType::kDualOpl2))
    ->Arg(static_cast<int>(opl::BoardType::kOpl3))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
