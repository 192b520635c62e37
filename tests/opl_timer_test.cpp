// Timers and the status port: the AdLib detection sequence, periods, masks,
// RST, and CSM key pulses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "opl/chip.h"
#include "opl/patch.h"

namespace {

class OplTimer : public ::testing::Test {
 protected:
  void run(std::size_t n) {
    scratch.resize(n);
    chip.generate(scratch.data(), n);
  }
  // Samples (from the call) at whose end the status shows `flag`, clearing
  // it each time; the low status bits are checked on the way.
  std::vector<int> overflows(std::uint8_t flag, int samples) {
    std::vector<int> at;
    for (int i = 0; i < samples; ++i) {
      run(1);
      const std::uint8_t status = chip.read_status();
      EXPECT_EQ(status & 0x1F, 0x06) << "sample " << i;
      if (status & flag) {
        at.push_back(i);
        chip.write(opl::kRegTimerControl, 0x80);
      }
    }
    return at;
  }

  opl::Chip chip;
  std::vector<std::int16_t> scratch;
};

// Q22 and the detection: S1 = 06h, S2 = C6h after 100 us (5 samples).
TEST_F(OplTimer, AdLibDetectionSequenceFindsTheCard) {
  chip.write(opl::kRegTimerControl, 0x60);
  chip.write(opl::kRegTimerControl, 0x80);
  const std::uint8_t s1 = chip.read_status();
  chip.write(opl::kRegTimer1, 0xFF);
  chip.write(opl::kRegTimerControl, 0x21);
  run(5);
  const std::uint8_t s2 = chip.read_status();
  chip.write(opl::kRegTimerControl, 0x60);
  chip.write(opl::kRegTimerControl, 0x80);
  EXPECT_EQ(s1, 0x06);
  EXPECT_EQ(s2, 0xC6);
  EXPECT_EQ(s1 & 0xE0, 0x00);
  EXPECT_EQ(s2 & 0xE0, 0xC0);
  EXPECT_EQ(chip.read_status(), 0x06);
}

// Period (256 - preset) ticks of 4 (timer 1) or 16 (timer 2) samples; the
// free-running prescaler may make the first period up to one tick short.
TEST_F(OplTimer, PeriodsFromThePresets) {
  struct Case {
    const char* name;
    int timer;
    int preset;
    int tick_samples;
  };
  const Case cases[] = {{"T1 FFh", 1, 0xFF, 4},  {"T1 F0h", 1, 0xF0, 4},  {"T1 00h", 1, 0x00, 4},
                        {"T2 FFh", 2, 0xFF, 16}, {"T2 80h", 2, 0x80, 16}, {"T2 00h", 2, 0x00, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.reset();
    run(7);  // start off a tick boundary
    const int period = (256 - c.preset) * c.tick_samples;
    chip.write(c.timer == 1 ? opl::kRegTimer1 : opl::kRegTimer2,
               static_cast<std::uint8_t>(c.preset));
    chip.write(opl::kRegTimerControl, c.timer == 1 ? 0x01 : 0x02);
    const std::vector<int> at = overflows(c.timer == 1 ? 0x40 : 0x20, 3 * period + 1);
    ASSERT_GE(at.size(), 3u);
    EXPECT_LE(at[0] + 1, period);
    EXPECT_GT(at[0] + 1, period - c.tick_samples);
    EXPECT_EQ(at[1] - at[0], period);
    EXPECT_EQ(at[2] - at[1], period);
  }
}

TEST_F(OplTimer, TimerTwoAtPresetZeroOverflowsEvery4096Samples) {
  chip.write(opl::kRegTimer2, 0x00);
  chip.write(opl::kRegTimerControl, 0x02);
  const std::vector<int> at = overflows(0x20, 3 * 4096);
  ASSERT_GE(at.size(), 2u);
  EXPECT_EQ(at[1] - at[0], 4096);  // 82.4 ms
}

TEST_F(OplTimer, StatusFlagsAndIrq) {
  struct Case {
    const char* name;
    std::uint8_t control;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"T1 unmasked", 0x01, 0xC6}, {"T2 unmasked", 0x02, 0xA6},
      {"both", 0x03, 0xE6},        {"T1 masked", 0x41, 0x06},
      {"T2 masked", 0x22, 0x06},   {"T1 running, T2 masked", 0x21, 0xC6},
      {"stopped", 0x00, 0x06},
  };
  for (const Case& c : cases) {
    chip.reset();
    chip.write(opl::kRegTimer1, 0xFE);
    chip.write(opl::kRegTimer2, 0xFE);
    chip.write(opl::kRegTimerControl, c.control);
    run(100);
    EXPECT_EQ(chip.read_status(), c.expected) << c.name;
  }
}

// A flag that is set and then masked stays visible but raises no IRQ.
TEST_F(OplTimer, MaskingASetFlagDropsTheIrqOnly) {
  chip.write(opl::kRegTimer1, 0xFF);
  chip.write(opl::kRegTimerControl, 0x01);
  run(8);
  ASSERT_EQ(chip.read_status(), 0xC6);
  chip.write(opl::kRegTimerControl, 0x40);
  EXPECT_EQ(chip.read_status(), 0x46);
}

// Q21: with RST set, the write's mask and start bits are ignored.
TEST_F(OplTimer, ResetBitOnlyClearsTheFlags) {
  chip.write(opl::kRegTimer1, 0xF0);
  chip.write(opl::kRegTimerControl, 0x01);
  run(200);
  ASSERT_EQ(chip.read_status(), 0xC6);
  chip.write(opl::kRegTimerControl, 0x80 | 0x40 | 0x02);  // RST, "mask T1", "start T2"
  EXPECT_EQ(chip.read_status(), 0x06);
  const std::vector<int> at = overflows(0x40, 200);
  EXPECT_FALSE(at.empty()) << "T1 still runs, unmasked";
  run(8000);
  EXPECT_EQ(chip.read_status() & 0x20, 0) << "T2 was not started";
}

TEST_F(OplTimer, StoppedTimerHoldsItsFlagOff) {
  chip.write(opl::kRegTimer1, 0xFF);
  chip.write(opl::kRegTimerControl, 0x01);
  chip.write(opl::kRegTimerControl, 0x00);
  run(5000);
  EXPECT_EQ(chip.read_status(), 0x06);
}

// CSM: each timer 1 overflow keys every operator on for a moment, which a
// fast attack turns into a note.
TEST_F(OplTimer, CompositeSineModeKeysEveryChannelOnOverflow) {
  struct Case {
    const char* name;
    std::uint8_t r08;
    std::uint8_t bd;
    int expected_level;
  };
  const Case cases[] = {
      {"CSM", 0x80, 0x00, 0}, {"CSM off", 0x00, 0x00, 511}, {"CSM with rhythm", 0x80, 0x20, 511}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.reset();
    for (int s = 0; s < opl::kSlots; ++s)
      opl::write_operator(chip, s, {.sustained = true, .ar = 15});
    chip.write(opl::kRegCsmNoteSelect, c.r08);
    chip.write(opl::kRegRhythm, c.bd);
    chip.write(opl::kRegTimer1, 0xC0);
    chip.write(opl::kRegTimerControl, 0x01);
    run(64 * 4 + 8);
    for (int s = 0; s < opl::kSlots; ++s) {
      EXPECT_EQ(chip.inspect_operator(s).level_eu, c.expected_level) << "slot " << s;
      EXPECT_FALSE(chip.inspect_operator(s).key) << "slot " << s;
    }
  }
}

}  // namespace
