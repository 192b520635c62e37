// Rendering speed of the OPL2 model with all nine voices sounding: sustained
// notes, FM and additive channels, feedback, vibrato and tremolo on some
// operators, and the rhythm section in a second case; the same on the OPL3
// in its OPL2-compatible mode; and the OPL3 in its own mode with all 18
// channels, two four-operator pairs, the side bits and waveforms 0-7, in
// stereo.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "opl/chip.h"

namespace {

void program_voices(opl::Chip& chip, bool rhythm) {
  chip.write(opl::kRegTest, 0x20);    // waveform select on
  chip.write(opl::kRegRhythm, 0xC0);  // deep tremolo and vibrato
  for (int ch = 0; ch < opl::kChannels; ++ch) {
    for (int op = 0; op < 2; ++op) {
      const int slot = opl::slot_of_channel(ch, op);
      // Every third channel with tremolo and vibrato; sustained; MULT 1 or 2.
      const auto lfo = static_cast<std::uint8_t>(ch % 3 == 0 ? 0xC0 : 0x00);
      chip.write(opl::operator_register(opl::kRegAmVibEgKsrMult, slot),
                 static_cast<std::uint8_t>(lfo | 0x20 | (op + 1)));
      chip.write(opl::operator_register(opl::kRegKslTl, slot), op == 0 ? 0x18 : 0x00);
      chip.write(opl::operator_register(opl::kRegArDr, slot), 0xF4);
      chip.write(opl::operator_register(opl::kRegSlRr, slot), 0x24);
      chip.write(opl::operator_register(opl::kRegWaveform, slot),
                 static_cast<std::uint8_t>((ch + op) % 4));
    }
    // Odd channels additive, even ones FM; feedback on all.
    chip.write(opl::channel_register(opl::kRegFeedbackConnection, ch),
               static_cast<std::uint8_t>(0x0A | (ch & 1)));
    const int fnum = 400 + 37 * ch;
    chip.write(opl::channel_register(opl::kRegFnumLow, ch), static_cast<std::uint8_t>(fnum));
    chip.write(opl::channel_register(opl::kRegKeyBlockFnumHigh, ch),
               static_cast<std::uint8_t>(0x20 | (4 << 2) | (fnum >> 8)));
  }
  if (rhythm) chip.write(opl::kRegRhythm, 0xC0 | 0x20 | 0x1F);
}

// Both banks: every channel sounding as in program_voices, pairs 0+3 and
// 9+12 joined (one of each connection pair), sides A, B or both.
void program_opl3(opl::Chip& chip, bool rhythm) {
  chip.write(opl::kRegOpl3Mode, 0x01);
  chip.write(opl::kRegConnectionSelect, 0x09);
  chip.write(opl::kRegRhythm, 0xC0);
  for (int ch = 0; ch < opl::kOpl3Channels; ++ch) {
    const std::uint16_t bank = ch < opl::kChannels ? 0 : opl::kBank1;
    const int k = ch % opl::kChannels;
    for (int op = 0; op < 2; ++op) {
      const int slot = opl::slot_of_channel(k, op);
      const auto lfo = static_cast<std::uint8_t>(ch % 3 == 0 ? 0xC0 : 0x00);
      chip.write(bank | opl::operator_register(opl::kRegAmVibEgKsrMult, slot),
                 static_cast<std::uint8_t>(lfo | 0x20 | (op + 1)));
      chip.write(bank | opl::operator_register(opl::kRegKslTl, slot), op == 0 ? 0x18 : 0x04);
      chip.write(bank | opl::operator_register(opl::kRegArDr, slot), 0xF4);
      chip.write(bank | opl::operator_register(opl::kRegSlRr, slot), 0x24);
      chip.write(bank | opl::operator_register(opl::kRegWaveform, slot),
                 static_cast<std::uint8_t>((ch + op) % 8));
    }
    const auto sides =
        static_cast<std::uint8_t>(0x10 << (ch % 3 == 2 ? 0 : ch % 2) | (ch % 3 == 2 ? 0x20 : 0x00));
    chip.write(bank | opl::channel_register(opl::kRegFeedbackConnection, k),
               static_cast<std::uint8_t>(sides | 0x0A | (ch & 1)));
    const int fnum = 400 + 37 * k;
    chip.write(bank | opl::channel_register(opl::kRegFnumLow, k), static_cast<std::uint8_t>(fnum));
    chip.write(bank | opl::channel_register(opl::kRegKeyBlockFnumHigh, k),
               static_cast<std::uint8_t>(0x20 | ((3 + ch / 9) << 2) | (fnum >> 8)));
  }
  if (rhythm) chip.write(opl::kRegRhythm, 0xC0 | 0x20 | 0x1F);
}

// The stereo render, or with `voices` the render voice by voice (stems).
void render_stereo(benchmark::State& state, bool rhythm,
                   opl::ChipType type = opl::ChipType::kYmf262, bool voices = false) {
  opl::Chip chip(type);
  if (type == opl::ChipType::kYmf262) {
    program_opl3(chip, rhythm);
  } else {
    program_voices(chip, rhythm);
  }
  std::vector<std::int16_t> buffer(2 * static_cast<std::size_t>(state.range(0)));
  std::vector<opl::VoiceFrame> terms(voices ? buffer.size() / 2 : 0);
  for (auto _ : state) {
    if (voices) {
      chip.generate_voices(buffer.data(), terms.data(), buffer.size() / 2);
      benchmark::DoNotOptimize(terms.data());
    } else {
      chip.generate_stereo(buffer.data(), buffer.size() / 2);
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  const auto samples =
      static_cast<double>(state.iterations()) * static_cast<double>(buffer.size() / 2);
  state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
  state.counters["sound_s_per_s"] =
      benchmark::Counter(samples / opl::kSampleRateHz, benchmark::Counter::kIsRate);
}

void render(benchmark::State& state, bool rhythm, opl::ChipType type = opl::ChipType::kYm3812) {
  opl::Chip chip(type);
  program_voices(chip, rhythm);
  std::vector<std::int16_t> buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    chip.generate(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  const auto samples = static_cast<double>(state.iterations()) * static_cast<double>(buffer.size());
  state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
  state.counters["sound_s_per_s"] =
      benchmark::Counter(samples / opl::kSampleRateHz, benchmark::Counter::kIsRate);
}

void BM_OplNineVoices(benchmark::State& state) {
  render(state, false);
}
void BM_OplSixVoicesAndRhythm(benchmark::State& state) {
  render(state, true);
}
void BM_Opl3CompatibleNineVoices(benchmark::State& state) {
  render(state, false, opl::ChipType::kYmf262);
}
void BM_Opl3CompatibleSixVoicesAndRhythm(benchmark::State& state) {
  render(state, true, opl::ChipType::kYmf262);
}

void BM_Opl3EighteenChannels(benchmark::State& state) {
  render_stereo(state, false);
}
void BM_Opl3FifteenChannelsAndRhythm(benchmark::State& state) {
  render_stereo(state, true);
}

void BM_OplSixVoicesAndRhythmStereo(benchmark::State& state) {
  render_stereo(state, true, opl::ChipType::kYm3812);
}
void BM_OplSixVoicesAndRhythmVoiceByVoice(benchmark::State& state) {
  render_stereo(state, true, opl::ChipType::kYm3812, true);
}
void BM_Opl3FifteenChannelsAndRhythmVoiceByVoice(benchmark::State& state) {
  render_stereo(state, true, opl::ChipType::kYmf262, true);
}

// 512 samples is about one 10 ms audio buffer; 64 is a run between two
// closely spaced register writes.
BENCHMARK(BM_OplNineVoices)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_OplSixVoicesAndRhythm)->Arg(512);
BENCHMARK(BM_Opl3CompatibleNineVoices)->Arg(512);
BENCHMARK(BM_Opl3CompatibleSixVoicesAndRhythm)->Arg(512);
BENCHMARK(BM_Opl3EighteenChannels)->Arg(512);
BENCHMARK(BM_Opl3FifteenChannelsAndRhythm)->Arg(512);
BENCHMARK(BM_OplSixVoicesAndRhythmStereo)->Arg(512);
BENCHMARK(BM_OplSixVoicesAndRhythmVoiceByVoice)->Arg(512);
BENCHMARK(BM_Opl3FifteenChannelsAndRhythmVoiceByVoice)->Arg(512);

}  // namespace
