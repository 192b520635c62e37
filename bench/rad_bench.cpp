// RAD modules: the player's ticks alone, and a busy 2.1 module rendered on
// the OPL3 as hitakey-play renders it (through the play session) against
// the same writes rendered as a capture's are (straight into the renderer).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "play/formats.h"
#include "play/session.h"
#include "rad/module.h"
#include "rad/player.h"
#include "rad/timed_play.h"
#include "sound/opl_render.h"
#include "tests/support/rad_module.h"

namespace {

// Builds one dense module in memory and times three ways through it: the player's ticks into a
// writer that drops them, a full play session per iteration, and a list of register writes,
// recorded beforehand, fed to a fresh renderer. The two rendering cases cover the same stretch of
// music and push their samples into a counting sink, so their x_real_time figures compare
// directly. kSeconds counts seconds although its type is pc::Nanos, so it is multiplied by
// kNanosPerSecond wherever a time is wanted.
constexpr pc::Nanos kSeconds = 20;

// Nine channels busy on every line: four-operator voices on channels 0-5
// (algorithm 3), two-operator ones on 6-8, a note with a slide or a volume
// slide on each, and a transposed channel riff on channel 8; speed 2.
std::vector<std::uint8_t> BusyModule() {
  rad_test::Instrument21 four;
  four.algorithm = 3;
  four.detune = 4;
  four.ops = {rad_test::kTestCarrier, rad_test::kTestModulator, rad_test::kTestModulator,
              rad_test::kTestCarrier};
  rad_test::Instrument21 two;
  two.algorithm = 1;
  two.panning_a = 1;
  rad_test::TestLines lines;
  for (std::uint8_t line = 0; line < 64; ++line) {
    rad_test::TestLine l{line, {}};
    for (std::uint8_t c = 0; c < 9; ++c) {
      const std::uint8_t note = static_cast<std::uint8_t>(1 + (line + c) % 12);
      const std::uint8_t effect = line % 4 == 0 ? 0 : (c % 2 == 0 ? 1 : 10);
      l.entries.push_back({c, note, static_cast<std::uint8_t>(2 + c % 4),
                           static_cast<std::uint8_t>(c < 6 ? 1 : 2), effect, 3});
    }
    if (line % 16 == 0) l.entries.back() = {8, 5, 3, 2, 29, 11};  // T11
    lines.push_back(l);
  }
  return rad_test::Module21{}
      .Flags(0x02)
      .Instrument(1, four)
      .Instrument(2, two)
      .Pattern(0, lines)
      .Riff(0x11, {{0, {{0, 1, 3, 2, 1, 2}}}, {2, {{0, 5, 3}}}, {4, {{0, 0, 0, 0, 13, 0}}}})
      .Bytes();
}

class NoWrites final : public rad::OplWriter {
 public:
  void write(std::uint16_t, std::uint8_t) override {}
};

// Reading and rewinding come before the timed loop, so an iteration is one Tick alone. The player
// carries on from one iteration to the next without another Rewind; items per second are ticks per
// second.
void BM_RadPlayerTicks(benchmark::State& state) {
  rad::Module module;
  if (!rad::ReadModule(BusyModule(), module).empty()) {
    state.SkipWithError("the module was refused");
    return;
  }
  rad::Player player(module);
  NoWrites opl;
  player.Rewind(opl);
  for (auto _ : state) player.Tick(opl);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RadPlayerTicks);

class CountingSink final : public host::SampleSink {
 public:
  void Samples(std::span<const std::int16_t> samples) override { values += samples.size(); }
  std::uint64_t values = 0;
};

// The piece is loaded once and shared as const, while each iteration opens a session of its own on
// it, so opening counts in the time. The sink must be added before AdvanceTo, or it would miss
// samples.
void BM_RenderRadModule(benchmark::State& state) {
  std::unique_ptr<play::Piece> loaded;
  if (!play::LoadBytes("busy.rad", BusyModule(), {}, loaded).empty()) {
    state.SkipWithError("the module was refused");
    return;
  }
  const std::shared_ptr<const play::Piece> piece = std::move(loaded);
  double seconds = 0;
  for (auto _ : state) {
    play::SessionOptions options;
    options.duration = kSeconds * pc::kNanosPerSecond;
    std::unique_ptr<play::Session> session;
    if (!play::Session::Open(piece, options, session).empty()) break;
    CountingSink sink;
    session->AddSampleSink(&sink);
    if (!session->AdvanceTo(session->length()).empty()) break;
    benchmark::DoNotOptimize(sink.values);
    seconds += static_cast<double>(kSeconds);
  }
  // kIsRate divides the music's seconds by the elapsed ones, which are wall time because of
  // UseRealTime: 20 s rendered in 0.1 s shows as 200.
  state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderRadModule)->Unit(benchmark::kMillisecond)->UseRealTime();

class WriteList final : public hsc::TimedOplSink {
 public:
  void Write(pc::Nanos t, std::uint16_t reg, std::uint8_t value) override {
    writes.push_back({t, reg, value});
  }
  std::string Finish(pc::Nanos) override { return {}; }
  struct Timed {
    pc::Nanos t;
    std::uint16_t reg;
    std::uint8_t value;
  };
  std::vector<Timed> writes;
};

// The player runs once, untimed, to fill the list; the timed loop then holds only the renderer's
// construction, the replayed writes and the rendering.
void BM_RenderRadWritesAsACapture(benchmark::State& state) {
  rad::Module module;
  if (!rad::ReadModule(BusyModule(), module).empty()) {
    state.SkipWithError("the module was refused");
    return;
  }
  rad::Player player(module);
  WriteList list;
  if (!rad::PlayFor(player, kSeconds * pc::kNanosPerSecond, list).empty()) return;
  double seconds = 0;
  for (auto _ : state) {
    host::OplRenderer renderer(opl::BoardType::kOpl3);
    CountingSink sink;
    renderer.AddSink(&sink);
    for (const WriteList::Timed& w : list.writes) renderer.Write(w.t, w.reg, w.value);
    // The last write can fall before the end, so this renders what remains up to the full 20 s.
    renderer.RenderTo(kSeconds * pc::kNanosPerSecond);
    benchmark::DoNotOptimize(sink.values);
    seconds += static_cast<double>(kSeconds);
  }
  state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderRadWritesAsACapture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
