// From chip samples to the device: the resampler's length and pitch, and
// what the device's callback plays as the ring fills and runs dry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/sound/playback.h"
#include "host/sound/resampler.h"
#include "sound/opl_render.h"
#include "tests/support/sound.h"

namespace {

// One second of the chip's 440 Hz tone (439.99 Hz: F-number 580, block 4),
// or of its octave above at block 5.
std::vector<std::int16_t> ChipTone(int block = test::kA440Block) {
  host::OplRenderer renderer;
  test::CollectSamples out;
  renderer.AddSink(&out);
  for (const auto& [reg, value] : test::ToneSetup()) renderer.OnOplWrite(0, reg, value);
  const auto [reg, value] = test::KeyOn(test::kA440Fnumber, block);
  renderer.OnOplWrite(0, reg, value);
  renderer.RenderTo(pc::kNanosPerSecond);
  return out.samples;
}

std::vector<float> ToFloat(const std::vector<std::int16_t>& in) {
  std::vector<float> out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = static_cast<float>(in[i]) / 32768.0f;
  return out;
}

// Frequency from the rising zero crossings between the first and the last,
// skipping the converter's start; of channel `channel` of frames of
// `channels` interleaved samples.
double MeasuredHz(const std::vector<float>& all, int rate_hz, std::size_t channel = 0,
                  std::size_t channels = 1) {
  std::vector<float> s;
  for (std::size_t i = channel; i < all.size(); i += channels) s.push_back(all[i]);
  std::vector<double> crossings;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      crossings.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
    }
  }
  if (crossings.size() < 12) return 0;
  const double first = crossings[10];
  const double last = crossings.back();
  return static_cast<double>(crossings.size() - 11) * rate_hz / (last - first);
}

TEST(Resampler, GivesTheDeviceRatesLengthAndKeepsThePitch) {
  const std::vector<float> chip = ToFloat(ChipTone());
  ASSERT_EQ(chip.size(), 49'716u);
  ASSERT_NEAR(MeasuredHz(chip, host::kChipRateHz), 439.99, 0.05);
  for (const int rate_hz : {48'000, 44'100, 96'000, 22'050}) {
    std::unique_ptr<host::Resampler> resampler;
    ASSERT_EQ(host::Resampler::Create(host::kChipRateHz, rate_hz, resampler), "");
    std::vector<float> out(static_cast<std::size_t>(rate_hz) * 2);
    std::size_t used = 0;
    std::size_t made = 0;
    // In device-sized pieces, then the converter's delay line flushed.
    for (;;) {
      const bool end = used == chip.size();
      const auto r = resampler->Process(std::span<const float>(chip).subspan(
                                            used, std::min<std::size_t>(700, chip.size() - used)),
                                        std::span(out).subspan(made, 512), 1.0, end);
      used += r.used;
      made += r.generated;
      if (end && r.generated == 0) break;
    }
    out.resize(made);
    EXPECT_NEAR(static_cast<double>(made), rate_hz, 2.0) << rate_hz << " Hz";
    EXPECT_NEAR(MeasuredHz(out, rate_hz), 439.99, 0.05) << rate_hz << " Hz";
  }
}

// The tone on the left, its octave on the right: each keeps its own pitch,
// and the length counts frames, not samples.
TEST(Resampler, KeepsLeftAndRightApartInStereo) {
  const std::vector<std::int16_t> left = ChipTone();
  const std::vector<std::int16_t> right = ChipTone(test::kA440Block + 1);
  ASSERT_EQ(left.size(), right.size());
  std::vector<std::int16_t> frames;
  for (std::size_t i = 0; i < left.size(); ++i) frames.insert(frames.end(), {left[i], right[i]});
  const std::vector<float> chip = ToFloat(frames);
  ASSERT_NEAR(MeasuredHz(chip, host::kChipRateHz, 1, 2), 879.98, 0.1);
  std::unique_ptr<host::Resampler> resampler;
  ASSERT_EQ(host::Resampler::Create(host::kChipRateHz, 48'000, resampler, 2), "");
  ASSERT_EQ(resampler->Channels(), 2);
  std::vector<float> out(2 * 96'000);
  std::size_t used = 0;
  std::size_t made = 0;
  // Pieces of an odd number of samples: the part frame waits for the next.
  for (;;) {
    const bool end = used == chip.size();
    const auto r = resampler->Process(
        std::span<const float>(chip).subspan(used, std::min<std::size_t>(701, chip.size() - used)),
        std::span(out).subspan(made, 511), 1.0, end);
    used += 2 * r.used;
    made += 2 * r.generated;
    if (end && r.generated == 0) break;
  }
  out.resize(made);
  EXPECT_NEAR(static_cast<double>(made) / 2, 48'000, 2.0);
  EXPECT_NEAR(MeasuredHz(out, 48'000, 0, 2), 439.99, 0.05);
  EXPECT_NEAR(MeasuredHz(out, 48'000, 1, 2), 879.98, 0.1);
}

TEST(Resampler, RefusesRatesItCannotConvertBetween) {
  std::unique_ptr<host::Resampler> resampler;
  EXPECT_NE(host::Resampler::Create(host::kChipRateHz, 0, resampler), "");
  const std::string error = host::Resampler::Create(host::kChipRateHz, 100, resampler);
  EXPECT_NE(error.find("cannot resample"), std::string::npos) << error;
  EXPECT_FALSE(resampler);
  EXPECT_NE(host::Resampler::Create(host::kChipRateHz, 48'000, resampler, 3), "");
  EXPECT_FALSE(resampler);
}

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host::Playback::Create(ring_, 48'000, 20, playback_), "");
    ASSERT_TRUE(playback_);
  }
  void Push(std::size_t n, std::int16_t value = 8'000) {
    const std::vector<std::int16_t> s(n, value);
    ring_.Push(s);
  }
  // One device buffer; how many of its samples are not silent.
  std::size_t PlayOne() {
    playback_->Fill(buffer_);
    std::size_t loud = 0;
    for (const float s : buffer_) loud += s != 0.0f;
    return loud;
  }
  host::SampleRing ring_;
  std::unique_ptr<host::Playback> playback_;
  std::vector<float> buffer_ = std::vector<float>(480);  // 10 ms at 48 kHz
};

TEST_F(PlaybackTest, WaitsForTheLeadThenPlaysAndWaitsAgainWhenTheRingRunsDry) {
  ASSERT_EQ(playback_->LeadFrames(), 994u);  // 20 ms of 49,716 Hz
  Push(900);
  EXPECT_EQ(PlayOne(), 0u) << "played before the lead was there";
  EXPECT_TRUE(playback_->Waiting());
  Push(200);
  EXPECT_GT(PlayOne(), 400u);
  EXPECT_FALSE(playback_->Waiting());
  EXPECT_EQ(playback_->Underruns(), 0u);
  // 1,100 chip samples are 1,062 at 48 kHz: the third buffer runs dry.
  PlayOne();
  EXPECT_LT(PlayOne(), 480u);
  EXPECT_EQ(playback_->Underruns(), 1u);
  EXPECT_TRUE(playback_->Waiting());
  Push(500);
  EXPECT_EQ(PlayOne(), 0u) << "an underrun waits for the whole lead again";
}

TEST_F(PlaybackTest, SilenceDropsWhatIsQueuedAndEndOfInputPlaysOutLessThanTheLead) {
  Push(2'000);
  EXPECT_GT(PlayOne(), 0u);
  playback_->Silence();
  EXPECT_EQ(PlayOne(), 0u);
  EXPECT_EQ(ring_.Size(), 0u);
  Push(2'000);
  EXPECT_EQ(PlayOne(), 0u);

  host::SampleRing ring;
  std::unique_ptr<host::Playback> tail;
  ASSERT_EQ(host::Playback::Create(ring, 48'000, 20, tail), "");
  const std::vector<std::int16_t> short_sound(300, 8'000);
  ring.Push(short_sound);
  tail->EndOfInput();
  tail->Fill(buffer_);
  EXPECT_EQ(ring.Size(), 0u);
  EXPECT_EQ(tail->Underruns(), 0u);
}

// Left and right of opposite signs through the device's callback: the lead
// counts frames, and every frame played keeps its left sample left.
TEST(Playback, KeepsLeftAndRightApartInStereo) {
  host::SampleRing ring(2);
  std::unique_ptr<host::Playback> playback;
  ASSERT_EQ(host::Playback::Create(ring, 48'000, 20, playback), "");
  ASSERT_EQ(playback->LeadFrames(), 994u);
  std::vector<std::int16_t> frames;
  for (int i = 0; i < 900; ++i) frames.insert(frames.end(), {8'000, -16'000});
  ring.Push(frames);
  std::vector<float> buffer(2 * 480);
  playback->Fill(buffer);
  EXPECT_TRUE(playback->Waiting()) << "started on 900 frames, short of the lead";
  ring.Push(frames);
  std::vector<float> played;
  for (int i = 0; i < 3; ++i) {
    playback->Fill(buffer);
    played.insert(played.end(), buffer.begin(), buffer.end());
  }
  EXPECT_FALSE(playback->Waiting());
  EXPECT_EQ(playback->Underruns(), 0u);
  // Past the converter's start, the levels as they went in.
  for (std::size_t frame = 100; frame < played.size() / 2; ++frame) {
    ASSERT_NEAR(played[2 * frame], 8'000 / 32768.0f, 0.002f) << "left of frame " << frame;
    ASSERT_NEAR(played[2 * frame + 1], -16'000 / 32768.0f, 0.002f) << "right of frame " << frame;
  }
}

}  // namespace
