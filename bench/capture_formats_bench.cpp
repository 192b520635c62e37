// The capture formats' own costs beside the chip's: a VGM player's writes
// (its commands decoded and each write's due time worked out) for the whole
// OPL3 tune, and the output stage that takes a chip at its own clock
// (4 MHz, 55,555.6 Hz) to 49,716 Hz, against the time they cover.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench/counting_sink.h"
#include "bench/opl3_tune.h"
#include "dro/dro.h"
#include "pc/little_endian.h"
#include "sound/chip_output.h"
#include "vgm/vgm.h"

namespace {

constexpr std::uint64_t kTuneSeconds = 20;

using bench::CountingSink;

// The tune as a YMF262 VGM file: its writes, a 61h wait before each new time.
std::vector<std::uint8_t> TuneVgm() {
  std::string error;
  const dro::ReadResult tune = dro::Read(bench::Opl3TuneCapture(kTuneSeconds, error));
  std::vector<std::uint8_t> file(0x80, 0);
  const char* signature = "Vgm ";
  for (int i = 0; i < 4; ++i)
    file[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(signature[i]);
  pc::WriteLe32(&file[0x08], 0x151);
  pc::WriteLe32(&file[0x34], 0x4C);
  pc::WriteLe32(&file[0x5C], 14'318'180);
  std::uint64_t now = 0;
  for (const dro::Event& e : tune.capture.events) {
    for (std::uint64_t t = e.time_ms * 441 / 10; now < t;) {
      const std::uint64_t n = std::min<std::uint64_t>(t - now, 65'535);
      file.insert(file.end(),
                  {0x61, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
      now += n;
    }
    file.insert(file.end(), {static_cast<std::uint8_t>(e.chip == 0 ? 0x5E : 0x5F), e.reg, e.value});
  }
  file.push_back(0x66);
  pc::WriteLe32(&file[0x04], static_cast<std::uint32_t>(file.size() - 4));
  return file;
}

void BM_VgmPlayerWrites(benchmark::State& state) {
  vgm::File file;
  if (const std::string reason = vgm::Read(TuneVgm(), file); !reason.empty()) {
    state.SkipWithError(reason.c_str());
    return;
  }
  std::uint64_t writes = 0;
  for (auto _ : state) {
    vgm::Player player(file);
    hsc::TimedWrite w;
    while (player.Next(w, INT64_MAX)) ++writes;
  }
  state.counters["writes"] =
      benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kTuneSeconds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VgmPlayerWrites)->Unit(benchmark::kMillisecond);

void BM_ChipOutputResamples(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const pc::SampleRate own{500'000, 9};
  std::vector<std::int16_t> block(2 * 1'024);
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<std::int16_t>(i * 37 % 20'000 - 10'000);
  constexpr int kSeconds = 10;
  for (auto _ : state) {
    host::ChipOutput output(channels, own, false);
    CountingSink sink;
    output.AddSink(&sink);
    const std::int64_t blocks = kSeconds * 55'556 / 1'024;
    for (std::int64_t b = 0; b < blocks; ++b) {
      output.Samples(
          std::span<const std::int16_t>(block.data(), 1'024 * static_cast<std::size_t>(channels)));
    }
    benchmark::DoNotOptimize(sink.values);
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kSeconds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChipOutputResamples)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
