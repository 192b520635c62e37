// A capture's render on each board, as hitakey-play renders it (without the
// file): the whole-OPL3 tune of bench/opl3_tune.h on the YMF262, the same
// tune in the shape of a dual OPL2 capture on two YM3812s, and its first
// bank alone on one YM3812, against the time the capture covers; and the
// outside module played on both banks of the OPL3 (all 18 channels, the
// first bank on side A, the second on B), music as a tracker writes it; and
// a random program that writes twice a millisecond.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/counting_sink.h"
#include "bench/opl3_tune.h"
#include "dro/dro.h"
#include "dro/hardware_choice.h"
#include "hsc/player.h"
#include "opl/board.h"
#include "sound/opl_render.h"

namespace {

constexpr std::uint64_t kTuneSeconds = 20;

using bench::CountingSink;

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

// Renders `events` on `board` as hitakey-play does, `seconds` long.
void RenderEvents(benchmark::State& state, opl::BoardType board,
                  const std::vector<dro::Event>& events, std::uint64_t seconds_long,
                  bool split = false) {
  double seconds = 0;
  for (auto _ : state) {
    host::OplRenderer renderer(board, false, host::OplRenderer::kMaxBlockSamples, split);
    CountingSink sink;
    renderer.AddSink(&sink);
    for (const dro::Event& e : events) {
      renderer.Write(static_cast<pc::Nanos>(e.time_ms) * pc::kNanosPerMs, e.reg9(), e.value);
    }
    renderer.RenderTo(static_cast<pc::Nanos>(seconds_long) * pc::kNanosPerSecond);
    benchmark::DoNotOptimize(sink.values);
    seconds += static_cast<double>(seconds_long);
  }
  // Capture seconds per second of run time: how many times faster than real time.
  state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_RenderCapture(benchmark::State& state) {
  const auto board = static_cast<opl::BoardType>(state.range(0));
  const std::vector<dro::Event> events = TuneFor(board);
  dro::Capture capture;
  capture.hardware = board == opl::BoardType::kOpl2 ? dro::Hardware::kOpl2 : dro::Hardware::kOpl3;
  capture.events = events;
  if (events.empty() || dro::ChooseHardware(capture) != dro::HardwareFor(board)) {
    state.SkipWithError("the tune does not play on the board asked for");
    return;
  }
  RenderEvents(state, board, events, kTuneSeconds);
}
BENCHMARK(BM_RenderCapture)
    ->ArgName("board")
    ->Arg(static_cast<int>(opl::BoardType::kOpl2))
    ->Arg(static_cast<int>(opl::BoardType::kDualOpl2))
    ->Arg(static_cast<int>(opl::BoardType::kOpl3))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The player's writes, tick by tick (each at its millisecond, as a capture
// holds them), to both banks: NEW set, each bank's C0h writes with the side
// bits of A or B.
class BothBanks final : public hsc::OplWriter {
 public:
  explicit BothBanks(std::vector<dro::Event>& events) : events_(events) {
    events_.push_back({0, 1, 0x05, 0x01});
  }
  void write(std::uint8_t reg, std::uint8_t value) override {
    const bool per_channel = reg >= 0x20 && reg != 0xBD;
    const bool sides = reg >= 0xC0 && reg <= 0xC8;
    events_.push_back(
        {now_ms, 0, reg, sides ? static_cast<std::uint8_t>((value & 0x0F) | 0x10) : value});
    if (per_channel) {
      events_.push_back(
          {now_ms, 1, reg, sides ? static_cast<std::uint8_t>((value & 0x0F) | 0x20) : value});
    }
  }
  std::uint64_t now_ms = 0;

 private:
  std::vector<dro::Event>& events_;
};

void BM_RenderModuleOnBothBanks(benchmark::State& state) {
  const std::vector<std::uint8_t> module = bench::Smkerem();
  hsc::Player player;
  if (!player.Load(module)) {
    state.SkipWithError("SMKEREM.HSC did not load");
    return;
  }
  std::vector<dro::Event> events;
  BothBanks opl(events);
  player.Rewind(opl);
  const auto end = static_cast<pc::Nanos>(kTuneSeconds) * pc::kNanosPerSecond;
  for (std::int64_t k = 0; pc::TickTime(k) < end; ++k) {
    opl.now_ms = static_cast<std::uint64_t>(pc::TickTime(k) / pc::kNanosPerMs);
    player.Tick(opl);
  }
  RenderEvents(state, opl::BoardType::kOpl3, events, kTuneSeconds);
}
BENCHMARK(BM_RenderModuleOnBothBanks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The OPL3 tune on a board split over two threads: real time is the wall
// time, the CPU time the whole process's (both threads).
void BM_RenderOpl3CaptureSplit(benchmark::State& state) {
  RenderEvents(state, opl::BoardType::kOpl3, TuneFor(opl::BoardType::kOpl3), kTuneSeconds, true);
}
BENCHMARK(BM_RenderOpl3CaptureSplit)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// bench::Opl3RandomCapture, on one thread: what each run costs before its
// samples.
void BM_RenderOpl3WriteDense(benchmark::State& state) {
  constexpr std::uint64_t kSeconds = 10;
  std::string error;
  const dro::ReadResult capture = dro::Read(bench::Opl3RandomCapture(kSeconds, error));
  RenderEvents(state, opl::BoardType::kOpl3, capture.capture.events, kSeconds);
}
BENCHMARK(BM_RenderOpl3WriteDense)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
