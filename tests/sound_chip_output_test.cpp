// The output stage of a file's own chips: the centre mix of a dual OPL2 and
// the resampling of a chip at its own rate to 49,716 Hz.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sound/chip_output.h"
#include "sound/opl_render.h"
#include "tests/support/sound.h"

namespace {

TEST(ChipOutput, CentreMixIsTheFlooredMeanOnBothSides) {
  host::ChipOutput output(2, {}, true);
  test::CollectSamples out;
  output.AddSink(&out);
  const std::vector<std::int16_t> in = {3,      4,      -1,      0,       -3,  -4,
                                        32'767, 32'767, -32'768, -32'768, 100, -300};
  output.Samples(in);
  const std::vector<std::int16_t> expected = {3,      3,      -1,      -1,      -4,   -4,
                                              32'767, 32'767, -32'768, -32'768, -100, -100};
  EXPECT_EQ(out.samples, expected);
  EXPECT_FALSE(output.resamples());
  EXPECT_EQ(output.Lookahead(), 0);
}

TEST(ChipOutput, AtTheChipRateFramesPassUnchanged) {
  host::ChipOutput output(2, {}, false);
  test::CollectSamples out;
  output.AddSink(&out);
  const std::vector<std::int16_t> in = {1, 2, 3, 4, 5, 6};
  output.Samples(in);
  output.EndAt(3);
  output.Finish();
  EXPECT_EQ(out.samples, in);
}

// A sine made at the chip's own rate comes out as the same sine at 49,716 Hz,
// frame n being the sound at n / 49,716 s; exactly as many frames as asked.
TEST(ChipOutput, ResamplesASineAtEitherSideOfTheRate) {
  const pc::SampleRate rates[] = {{500'000, 9}, {125'000, 3}, {3'000'000, 72}};
  for (const pc::SampleRate rate : rates) {
    host::ChipOutput output(1, rate, false);
    test::CollectSamples out;
    output.AddSink(&out);
    constexpr double kHz = 1'000;
    constexpr double kAmplitude = 10'000;
    const auto seconds = 0.5;
    const auto in_frames = static_cast<int>(rate.hz() * seconds);
    std::vector<std::int16_t> in;
    for (int m = 0; m < in_frames; ++m) {
      in.push_back(static_cast<std::int16_t>(
          std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kHz * m / rate.hz()))));
    }
    const std::int64_t frames = host::kChipRateHz / 4;  // 0.25 s, well inside the input
    output.EndAt(frames);
    output.Samples(in);
    output.Finish();
    ASSERT_EQ(out.samples.size(), static_cast<std::size_t>(frames)) << rate.hz();
    double worst = 0;
    for (std::int64_t n = 100; n < frames; ++n) {  // past the start's silence before power-on
      const double want = kAmplitude * std::sin(2 * std::numbers::pi * kHz *
                                                static_cast<double>(n) / host::kChipRateHz);
      worst = std::max(worst, std::abs(out.samples[static_cast<std::size_t>(n)] - want));
    }
    EXPECT_LT(worst, 8.0) << rate.hz();  // 0.08% of the amplitude: 16-bit rounding twice
    EXPECT_GT(output.Lookahead(), 0);
  }
}

TEST(ChipOutput, UnityGainAndTheEndPaddedWithSilence) {
  host::ChipOutput output(2, {500'000, 9}, false);
  test::CollectSamples out;
  output.AddSink(&out);
  const std::vector<std::int16_t> in(2 * 1'000, 1'234);
  output.Samples(in);
  output.EndAt(2'000);  // past the input's 900 frames' worth
  output.Finish();
  ASSERT_EQ(out.samples.size(), 4'000u);
  EXPECT_EQ(out.samples[2 * 500], 1'234);
  EXPECT_EQ(out.samples[2 * 500 + 1], 1'234);
  EXPECT_EQ(out.samples[2 * 1'999], 0);
}

// A tone on a chip clocked at 4 MHz sounds 4,000,000 / 3,579,545 times as
// high: its writes land on the chip's own samples, which are resampled.
TEST(ChipOutput, AFastClockRaisesThePitch) {
  const auto crossings = [](pc::SampleRate rate) {
    host::OplRenderer renderer(opl::BoardType::kOpl2, false, host::OplRenderer::kMaxBlockSamples,
                               false, rate);
    host::ChipOutput output(1, rate, false);
    test::CollectSamples out;
    renderer.AddSink(&output);
    output.AddSink(&out);
    for (const auto& [reg, value] : test::ToneSetup()) renderer.Write(0, reg, value);
    const auto [reg, value] = test::KeyOn();
    renderer.Write(0, reg, value);
    const pc::Nanos end = pc::kNanosPerSecond;
    output.EndAt(host::ChipSampleAt(end));
    renderer.RenderTo(end + output.Lookahead());
    output.Finish();
    EXPECT_EQ(out.samples.size(), static_cast<std::size_t>(host::kChipRateHz));
    // Upward crossings, with some hysteresis against the steps near 0.
    int n = 0;
    bool low = false;
    for (const std::int16_t v : out.samples) {
      if (v < -256) low = true;
      if (low && v > 256) {
        ++n;
        low = false;
      }
    }
    return n;
  };
  const int typical = crossings({});
  const int fast = crossings({500'000, 9});
  EXPECT_NEAR(typical, 440, 1);
  EXPECT_NEAR(fast, 440.0 * 4'000'000 / 3'579'545, 1);
}

}  // namespace
