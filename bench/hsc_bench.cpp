// The player's tick, the work of one ServiceMusic call with a tick due: on the
// real corpus module, and on a module made so that every tick plays a row with
// the most register writes a row can make.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/corpus.h"
#include "hsc/module.h"
#include "hsc/player.h"

namespace {

// Keeps the registers, as the modelled PC's ports do.
class RegisterFile final : public hsc::OplWriter {
 public:
  void write(std::uint8_t reg, std::uint8_t value) override { registers_[reg] = value; }
  std::uint8_t at(std::uint8_t reg) const { return registers_[reg]; }

 private:
  std::array<std::uint8_t, 256> registers_{};
};

// Speed 1, a fade-in running, and on every row a note with a volume effect on
// all nine channels: each tick plays a row of about 70 writes.
std::vector<std::uint8_t> BusiestModule() {
  std::vector<std::uint8_t> m(hsc::kPatternsOffset + hsc::kPatternBytes, 0);
  for (std::size_t i = 0; i < 9; ++i) m[i * hsc::kInstrumentBytes + 8] = 1;  // additive
  for (std::size_t i = 0; i < hsc::kOrderBytes; ++i) m[hsc::kOrderOffset + i] = 0;
  for (std::size_t row = 0; row < hsc::kRowsPerPattern; ++row) {
    for (std::size_t c = 0; c < hsc::kChannels; ++c) {
      const std::size_t at = hsc::kPatternsOffset + row * hsc::kRowBytes + c * hsc::kCellBytes;
      m[at] = static_cast<std::uint8_t>(1 + (row * 9 + c) % 96);
      m[at + 1] = c == 0 ? (row % 16 == 0 ? 0x03 : 0xF0) : 0xC7;
    }
  }
  return m;
}

// The corpus module bound to `player` and rewound into `opl`; false (the
// benchmark skipped) when it cannot be had.
bool StartSmkerem(benchmark::State& state, const std::vector<std::uint8_t>& module,
                  hsc::Player& player, RegisterFile& opl) {
  if (!player.Load(module)) {
    state.SkipWithError("SMKEREM.HSC did not load");
    return false;
  }
  player.Rewind(opl);
  return true;
}

void BM_TickSmkerem(benchmark::State& state) {
  const std::vector<std::uint8_t> module = bench::Smkerem();
  hsc::Player player;
  RegisterFile opl;
  if (!StartSmkerem(state, module, player, opl)) return;
  for (auto _ : state) {
    player.Tick(opl);
    benchmark::DoNotOptimize(opl.at(0xB0));
  }
}
BENCHMARK(BM_TickSmkerem);

// Ticks until the next row has been played: one row tick and the idle ticks
// before it, so the time is an upper bound for a tick that plays a row.
void BM_RowSmkerem(benchmark::State& state) {
  const std::vector<std::uint8_t> module = bench::Smkerem();
  hsc::Player player;
  RegisterFile opl;
  if (!StartSmkerem(state, module, player, opl)) return;
  for (auto _ : state) {
    const std::size_t row = player.row();
    do {
      player.Tick(opl);
    } while (player.row() == row);
    benchmark::DoNotOptimize(opl.at(0xB0));
  }
}
BENCHMARK(BM_RowSmkerem);

void BM_TickBusiestRow(benchmark::State& state) {
  const std::vector<std::uint8_t> module = BusiestModule();
  hsc::Player player;
  player.Load(module);
  RegisterFile opl;
  player.Rewind(opl);
  for (auto _ : state) {
    player.Tick(opl);
    benchmark::DoNotOptimize(opl.at(0xB0));
  }
}
BENCHMARK(BM_TickBusiestRow);

}  // namespace
