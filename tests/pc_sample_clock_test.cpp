// The sample clock: a write due at a file's count lands in its due chip
// sample, at a machine time no later than the file's own.
#include <gtest/gtest.h>

#include "pc/sample_clock.h"
#include "sound/opl_render.h"

namespace {

TEST(SampleClock, AtTheChipRateItIsTheRenderersClock) {
  for (pc::Nanos t : {pc::Nanos{0}, pc::Nanos{20'114}, pc::Nanos{20'115}, pc::kNanosPerSecond,
                      pc::Nanos{51} * 3'600 * pc::kNanosPerSecond + 12'345}) {
    EXPECT_EQ(pc::SampleAt(t, {}), host::ChipSampleAt(t)) << t;
  }
}

// Every count of the first 2 seconds of RAW's 1,193,182 Hz, of VGM's
// 44,100 Hz and of an IMF's 700 Hz, on the typical rate and on a chip's own
// (4 MHz / 72): the machine time falls in the due sample, never after the
// file's own time and less than a sample before it.
TEST(SampleClock, DueTimesFallInTheirDueSamples) {
  const struct {
    std::uint64_t unit_hz;
    pc::SampleRate rate;
  } cases[] = {{1'193'182, {}},           {44'100, {}},           {700, {}},
               {1'193'182, {500'000, 9}}, {44'100, {500'000, 9}}, {65'535, {}}};
  for (const auto& c : cases) {
    for (std::uint64_t units = 0; units < 2 * c.unit_hz; ++units) {
      const pc::Nanos t = pc::DueTime(units, c.unit_hz, c.rate);
      const std::int64_t k = pc::DueSample(units, c.unit_hz, c.rate);
      ASSERT_EQ(pc::SampleAt(t, c.rate), k) << units << " of " << c.unit_hz;
      const long double exact = static_cast<long double>(units) * 1e9L / c.unit_hz;
      ASSERT_LT(t, exact + 1) << units;
      ASSERT_GT(t, exact - 1e9L / c.rate.hz()) << units;
    }
  }
}

TEST(SampleClock, TheNotesCountsFromTheStart) {
  // 60 x 735 VGM samples are 49,716 chip samples, not 60 x 828.
  EXPECT_EQ(pc::DueSample(60 * 735, 44'100, {}), 49'716);
  EXPECT_EQ(pc::DueSample(1'225, 44'100, {}), 1'381);
  EXPECT_EQ(pc::DueSample(11'932, 1'193'182, {}), 497);
  EXPECT_EQ(pc::DueSample(256, 560, {}), 22'727);
}

}  // namespace
