// The show's sound: chip samples placed by machine time, whatever the
// outputs' buffer sizes, and rendered through every wait of a real clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "sound/opl_render.h"
#include "tests/support/sound.h"

namespace {

struct TimedWrite {
  pc::Nanos t = 0;
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
};

std::vector<TimedWrite> ToneAt(pc::Nanos key_on) {
  std::vector<TimedWrite> writes;
  for (const auto& [reg, value] : test::ToneSetup()) writes.push_back({0, reg, value});
  const auto [reg, value] = test::KeyOn();
  writes.push_back({key_on, reg, value});
  return writes;
}

// A silent operator still gives -1 in the negative half of its wave (the
// chip's negative zero), so sound is anything louder than that.
std::size_t FirstSounding(const std::vector<std::int16_t>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] > 1 || samples[i] < -1) return i;
  }
  return samples.size();
}

std::vector<std::int16_t> Render(const std::vector<TimedWrite>& writes, pc::Nanos end,
                                 std::size_t block = host::OplRenderer::kMaxBlockSamples) {
  host::OplRenderer renderer(block);
  test::CollectSamples out;
  renderer.AddSink(&out);
  for (const TimedWrite& w : writes) renderer.OnOplWrite(w.t, w.reg, w.value);
  renderer.RenderTo(end);
  return out.samples;
}

TEST(ChipSampleAt, IsTheFloorOfMachineTimeTimesTheChipRate) {
  struct Case {
    const char* name;
    pc::Nanos t;
    std::int64_t sample;
  };
  const Case cases[] = {
      {"power-on", 0, 0},
      {"before power-on", -5, 0},
      {"just short of one sample period (20,114.2 ns)", 20'114, 0},
      {"just past it", 20'115, 1},
      {"one second", pc::kNanosPerSecond, 49'716},
      {"a nanosecond short of one second", pc::kNanosPerSecond - 1, 49'715},
      {"the first timer tick, 54,925,401 ns", pc::TickTime(1), 2'730},
      {"100 days, where t x 49,716 passes 64 bits", 8'640'000 * pc::kNanosPerSecond,
       429'546'240'000},
      {"100 days and a sample", 8'640'000 * pc::kNanosPerSecond + 20'115, 429'546'240'001},
  };
  for (const Case& c : cases) EXPECT_EQ(host::ChipSampleAt(c.t), c.sample) << c.name;
}

TEST(ChipSampleTime, IsTheFirstMachineTimeInASample) {
  struct Case {
    const char* name;
    std::int64_t sample;
    pc::Nanos t;
  };
  const Case cases[] = {
      {"power-on", 0, 0},
      {"the second sample, 20,114.2 ns on", 1, 20'115},
      {"one second on", 49'716, pc::kNanosPerSecond},
      {"a sample short of one second", 49'715, pc::kNanosPerSecond - 20'114},
      {"100 days and a sample", 429'546'240'001, 8'640'000 * pc::kNanosPerSecond + 20'115},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ChipSampleTime(c.sample), c.t) << c.name;
    EXPECT_EQ(host::ChipSampleAt(c.t), c.sample) << c.name;
    if (c.t > 0) {
      EXPECT_EQ(host::ChipSampleAt(c.t - 1), c.sample - 1) << c.name;
    }
  }
}

TEST(OplRenderer, AWriteTakesEffectAtTheSampleItsMachineTimeFallsIn) {
  // The chip's own delay from a key-on to sound. (The set-up's writes at 0
  // take a sample each from sample 0 on.)
  const pc::Nanos first = pc::kNanosPerMs;
  const std::size_t delay = FirstSounding(Render(ToneAt(first), 2 * first)) -
                            static_cast<std::size_t>(host::ChipSampleAt(first));
  ASSERT_LT(delay, 4u) << "the tone never started";
  const pc::Nanos times[] = {1'234'567, 1'234'567 + 20'115, pc::TickTime(1),
                             3 * pc::kNanosPerSecond + 7};
  for (const pc::Nanos t : times) {
    const std::vector<std::int16_t> samples = Render(ToneAt(t), t + 5 * pc::kNanosPerMs);
    EXPECT_EQ(FirstSounding(samples), static_cast<std::size_t>(host::ChipSampleAt(t)) + delay)
        << "key-on at " << t << " ns";
  }
}

TEST(OplRenderer, TakesOneWriteASampleSoAKeyOffAndOnAtOneTimeRestartTheNote) {
  // A percussive tone that dies away fast: sustain off, fast decay and release.
  std::vector<TimedWrite> writes;
  for (const auto& [reg, value] : test::ToneSetup()) writes.push_back({0, reg, value});
  const int car = opl::slot_of_channel(0, 1);
  writes.push_back({0, opl::operator_register(opl::kRegAmVibEgKsrMult, car), 0x01});
  writes.push_back({0, opl::operator_register(opl::kRegArDr, car), 0xFA});
  writes.push_back({0, opl::operator_register(opl::kRegSlRr, car), 0xFA});
  const auto [on_reg, on_value] = test::KeyOn();
  const auto [off_reg, off_value] = test::KeyOff();
  writes.push_back({pc::kNanosPerMs, on_reg, on_value});
  // 100 ms on, the note has died; then off and on again at the same time,
  // as a player restarting a note writes them.
  const pc::Nanos again = 100 * pc::kNanosPerMs;
  writes.push_back({again, off_reg, off_value});
  writes.push_back({again, on_reg, on_value});
  const std::vector<std::int16_t> samples = Render(writes, again + 20 * pc::kNanosPerMs);
  const auto loudest = [&](pc::Nanos from, pc::Nanos to) {
    int peak = 0;
    for (auto i = host::ChipSampleAt(from); i < host::ChipSampleAt(to); ++i) {
      peak = std::max(peak, std::abs(int{samples[static_cast<std::size_t>(i)]}));
    }
    return peak;
  };
  ASSERT_GT(loudest(pc::kNanosPerMs, 10 * pc::kNanosPerMs), 1000) << "the first note sounds";
  ASSERT_LE(loudest(90 * pc::kNanosPerMs, again), 1) << "and has died away";
  EXPECT_GT(loudest(again, again + 20 * pc::kNanosPerMs), 1000) << "the note starts again";
}

TEST(OplRenderer, TheSamplesAreTheSameWhateverTheBlockSizeAndWhenTheyAreTaken) {
  // A tone that changes pitch and stops and starts at odd times, mid-release.
  std::vector<TimedWrite> writes = ToneAt(3'000'001);
  const auto [off_reg, off_value] = test::KeyOff();
  const auto [on_reg, on_value] = test::KeyOn(700, 3);
  writes.push_back({45'678'901, opl::channel_register(opl::kRegFnumLow, 0), 0x40});
  writes.push_back({61'000'000, off_reg, off_value});
  writes.push_back({61'020'115, on_reg, on_value});
  const pc::Nanos end = 100 * pc::kNanosPerMs;
  const std::vector<std::int16_t> reference = Render(writes, end);
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(host::ChipSampleAt(end)));

  for (const std::size_t block : {std::size_t{1}, std::size_t{37}, std::size_t{480}}) {
    EXPECT_EQ(Render(writes, end, block), reference) << "block of " << block;
  }
  // Rendered up to the clock at random moments between the writes, as a
  // real-clock front end does.
  std::mt19937 random(12345);
  host::OplRenderer renderer;
  test::CollectSamples out;
  renderer.AddSink(&out);
  pc::Nanos clock = 0;
  for (const TimedWrite& w : writes) {
    while (clock < w.t) {
      renderer.RenderTo(clock);
      clock += std::uniform_int_distribution<pc::Nanos>(1, 3'000'000)(random);
    }
    renderer.OnOplWrite(w.t, w.reg, w.value);
  }
  renderer.RenderTo(end);
  EXPECT_EQ(out.samples, reference);
}

// The boards of a capture player, the dual OPL2's two chips paced apart
// included: the same frames whatever the block size and whenever they are
// taken, in runs of whole frames no longer than a block.
TEST(OplRenderer, EveryBoardGivesTheSameFramesWhateverTheBlockSizeAndWhenTheyAreTaken) {
  struct Write9 {
    pc::Nanos t;
    std::uint16_t reg;
    std::uint8_t value;
  };
  std::vector<Write9> writes;
  for (const auto& [reg, value] : test::ToneSetup()) {
    writes.push_back({0, reg, value});
    writes.push_back({0, static_cast<std::uint16_t>(0x100 | reg), value});
  }
  const auto [on_reg, on_value] = test::KeyOn();
  const auto [off_reg, off_value] = test::KeyOff();
  writes.push_back({2'000'000, on_reg, on_value});
  writes.push_back({2'000'000, static_cast<std::uint16_t>(0x100 | on_reg), on_value});
  writes.push_back({9'000'000, 0x105, 0x01});
  writes.push_back({31'000'000, static_cast<std::uint16_t>(0x100 | off_reg), off_value});
  writes.push_back({31'000'000, static_cast<std::uint16_t>(0x100 | on_reg), on_value});
  writes.push_back({31'000'000, 0x0A0, 0x40});
  const pc::Nanos end = 50 * pc::kNanosPerMs;

  class Runs final : public host::SampleSink {
   public:
    explicit Runs(std::size_t limit) : limit_(limit) {}
    void Samples(std::span<const std::int16_t> s) override {
      EXPECT_GT(s.size(), 0u);
      EXPECT_LE(s.size(), limit_);
      EXPECT_EQ(s.size() % 2, 0u) << "a run of whole stereo frames";
      values.insert(values.end(), s.begin(), s.end());
    }
    std::vector<std::int16_t> values;

   private:
    std::size_t limit_;
  };
  for (const opl::BoardType board :
       {opl::BoardType::kOpl2, opl::BoardType::kDualOpl2, opl::BoardType::kOpl3}) {
    SCOPED_TRACE(opl::Board(board).description());
    const auto render = [&](std::size_t block, bool random_takes, bool split = false) {
      host::OplRenderer renderer(board, true, block, split);
      EXPECT_EQ(renderer.channels(), 2);
      Runs out(2 * block);
      renderer.AddSink(&out);
      std::mt19937 random(777);
      pc::Nanos clock = 0;
      for (const Write9& w : writes) {
        while (random_takes && clock < w.t) {
          renderer.RenderTo(clock);
          clock += std::uniform_int_distribution<pc::Nanos>(1, 3'000'000)(random);
        }
        renderer.Write(w.t, w.reg, w.value);
      }
      renderer.RenderTo(end);
      EXPECT_EQ(renderer.SamplesRendered(), host::ChipSampleAt(end));
      return out.values;
    };
    const std::vector<std::int16_t> reference = render(host::OplRenderer::kMaxBlockSamples, false);
    ASSERT_EQ(reference.size(), 2 * static_cast<std::size_t>(host::ChipSampleAt(end)));
    EXPECT_GT(*std::max_element(reference.begin(), reference.end()), 4000);
    for (const std::size_t block : {std::size_t{1}, std::size_t{37}, std::size_t{480}}) {
      EXPECT_EQ(render(block, false), reference) << "block of " << block;
      EXPECT_EQ(render(block, true), reference) << "block of " << block << ", taken at random";
      if (board == opl::BoardType::kOpl3) {
        // Its banks on two threads, the writes rendered a run at a time.
        EXPECT_EQ(render(block, false, true), reference) << "split, block of " << block;
        EXPECT_EQ(render(block, true, true), reference)
            << "split, block of " << block << ", taken at random";
      }
    }
  }
}

// A real clock stand-in: time moves only when the machine idles, and every
// stretch it is asked to idle is kept.
class SteppedClock final : public pc::Host {
 public:
  pc::Nanos Now() const override { return now_; }
  void IdleUntil(pc::Machine&, pc::Nanos until) override {
    stretches.push_back(until - now_);
    now_ = until;
  }
  std::vector<pc::Nanos> stretches;

 private:
  pc::Nanos now_ = 0;
};

TEST(RenderingHost, RendersUpToTheClockAtLeastEverySliceOfAWait) {
  SteppedClock clock;
  host::OplRenderer renderer;
  test::CollectSamples out;
  renderer.AddSink(&out);
  host::RenderingHost host(clock, renderer);
  pc::Machine machine(host);  // switched on, running nothing
  const pc::Nanos fade = 1'234 * pc::kNanosPerMs + 5;
  host.IdleUntil(machine, fade);
  EXPECT_EQ(host.Now(), fade);
  EXPECT_EQ(out.samples.size(), static_cast<std::size_t>(host::ChipSampleAt(fade)));
  for (const pc::Nanos stretch : clock.stretches) {
    EXPECT_LE(stretch, host::RenderingHost::kDefaultSlice);
  }
  // A deadline already passed renders up to now and idles no more.
  const std::size_t idles = clock.stretches.size();
  host.IdleUntil(machine, 0);
  EXPECT_EQ(clock.stretches.size(), idles);
}

}  // namespace
