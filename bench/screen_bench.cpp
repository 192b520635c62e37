// The player's screen: what drawing it costs against the render it shows,
// and what it sends a terminal. Our own tune played for 60 s of machine
// time by the player's program, headless:
// - BM_PlayerRender/unwatched: the screen drawn once a second (as a run
//   that only makes a WAV file), the levels from the envelopes;
// - BM_PlayerRender/every_frame: drawn at the VGA's 70 Hz with the levels
//   from the channels' own outputs (as a video or a window shows it);
// - BM_PlayerTerminalBytes: drawn 25 times a second, as the terminal is,
//   each frame's bytes counted (counter bytes_per_music_second).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "host/terminal/renderer.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"
#include "play/formats.h"
#include "play/screen_program.h"
#include "play/session_playlist.h"

namespace {

constexpr pc::Nanos kMusic = 60 * pc::kNanosPerSecond;

std::vector<play::PlaylistEntry> Tune() {
  std::unique_ptr<play::Piece> piece;
  const std::string path = std::string(HITAKEY_BINARY_DIR) + "/talvor.hsc";
  if (!play::LoadFile(path, {}, piece).empty()) return {};
  std::vector<play::PlaylistEntry> entries;
  entries.push_back({path, std::move(piece)});
  return entries;
}

// Sends the screen to a terminal model at every wait of the program.
class TerminalBytes final : public pc::Observer {
 public:
  explicit TerminalBytes(const pc::Machine& machine) : machine_(machine) {}
  void OnWait(pc::Nanos, std::uint32_t) override {
    bytes += static_cast<std::int64_t>(renderer_.Render(machine_.Video(), {80, 25}, mode).size());
  }
  host::ColourMode mode = host::ColourMode::kTrueColour;
  std::int64_t bytes = 0;

 private:
  const pc::Machine& machine_;
  host::TerminalRenderer renderer_;
};

void Play(benchmark::State& state, pc::Nanos frame, pc::Nanos draw_every, bool voice_levels,
          host::ColourMode* terminal) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::vector<play::PlaylistEntry> entries = Tune();
    if (entries.empty()) {
      state.SkipWithError("talvor.hsc is not built");
      return;
    }
    play::PlaylistOptions options;
    options.session.duration = kMusic;
    options.voice_levels = voice_levels;
    play::SessionPlaylist playlist(std::move(entries), options);
    pc::VirtualHost host;
    pc::Machine machine(host);
    TerminalBytes sent(machine);
    if (terminal != nullptr) {
      sent.mode = *terminal;
      machine.AddObserver(&sent);
    }
    play::ScreenProgram program(playlist, {frame, draw_every});
    benchmark::DoNotOptimize(program.Run(machine));
    bytes += sent.bytes;
  }
  const double music_seconds = static_cast<double>(kMusic) / 1e9;
  state.counters["music_seconds_per_second"] = benchmark::Counter(
      music_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (terminal != nullptr) {
    state.counters["bytes_per_music_second"] =
        static_cast<double>(bytes) / music_seconds / static_cast<double>(state.iterations());
  }
}

void BM_PlayerRender_Unwatched(benchmark::State& state) {
  Play(state, pc::kNanosPerSecond, pc::kNanosPerSecond, false, nullptr);
}
void BM_PlayerRender_EveryFrame(benchmark::State& state) {
  Play(state, 14'268'000, 14'268'000, true, nullptr);
}
void BM_PlayerTerminalBytes(benchmark::State& state, host::ColourMode mode) {
  Play(state, 8 * pc::kNanosPerMs, 40 * pc::kNanosPerMs, true, &mode);
}

BENCHMARK(BM_PlayerRender_Unwatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerRender_EveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayerTerminalBytes, truecolour, host::ColourMode::kTrueColour)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayerTerminalBytes, colours16, host::ColourMode::kPalette16)
    ->Unit(benchmark::kMillisecond);

}  // namespace
