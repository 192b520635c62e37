// The whole show in machine time, and its music's hot paths.
#include <benchmark/benchmark.h>

#include "console/console.h"
#include "music/playback.h"
#include "music/song.h"
#include "tests/support/recorder.h"

namespace {

// Two pages of 100 prompt ticks each: page 1's wait starts at 750 ms, page
// 2's 750 ms after page 1's ends.
std::vector<pc::ScriptedKey> HundredTicksEach() {
  return {test::KeyAt(750 + 2990), test::KeyAt(3750 + 750 + 2990)};
}

void BM_HeadlessShow(benchmark::State& state) {
  for (auto _ : state) {
    test::MachineRun run(HundredTicksEach(), {}, false);
    if (run.Start() != 0) state.SkipWithError("the show failed");
  }
}
BENCHMARK(BM_HeadlessShow)->Unit(benchmark::kMillisecond);

void ExtractOnly() {
  LoadConsoleData();
  LoadSongData();
  StartConsole();
  ExtractSong();
  DeleteSongFile();
}

void BM_ExtractSong(benchmark::State& state) {
  test::MachineRun run({}, {}, false);
  for (auto _ : state) run.machine.Run(&ExtractOnly);
}
BENCHMARK(BM_ExtractSong)->Unit(benchmark::kMillisecond);

// ServiceMusic with a tick due: the timer hook marks it, the call plays it
// through the AdLib ports.
benchmark::State* ServiceState = nullptr;
void ServiceLoop() {
  LoadConsoleData();
  LoadSongData();
  LoadPlaybackData();
  StartConsole();
  StartMusic();
  pc::Machine& pc = pc::ThePC();
  for (auto _ : *ServiceState) {
    pc.Interrupt(pc::kUserTimerVector);
    ServiceMusic();
  }
  StopMusic();
  FreeSong();
  DeleteSongFile();
}

void BM_ServiceMusicWithTickDue(benchmark::State& state) {
  test::MachineRun run({}, {}, false);
  ServiceState = &state;
  run.machine.Run(&ServiceLoop);
}
BENCHMARK(BM_ServiceMusicWithTickDue);

}  // namespace
