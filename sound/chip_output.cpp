#include "sound/chip_output.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {
namespace {

constexpr int kPhases = 1024;
constexpr int kZeroCrossings = 12;
constexpr std::size_t kLanes = 8;   // the sums a frame's taps are added in
constexpr double kPassBand = 0.46;  // of the lower rate, in cycles a sample
constexpr std::size_t kBlockFrames = OplRenderer::kMaxBlockSamples;

double Blackman(double u) {  // u in [-1, 1]
  return 0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u);
}

std::int16_t Saturate(float v) {
  const float clamped = std::clamp(v, -32'768.0f, 32'767.0f);
  return static_cast<std::int16_t>(clamped + (clamped >= 0 ? 0.5f : -0.5f));  // to the nearest
}

}  // namespace

ChipOutput::ChipOutput(int channels, pc::SampleRate chip_rate, bool centred)
    : channels_(channels), centred_(centred && channels == 2), block_(kBlockFrames * 2) {
  resamples_ = chip_rate != pc::SampleRate{};
  if (!resamples_) return;
  // Input samples a frame: (num / den) / 49,716.
  p_ = chip_rate.num;
  q_ = chip_rate.den * static_cast<std::uint64_t>(kChipRateHz);
  const double ratio = static_cast<double>(p_) / static_cast<double>(q_);
  const double cutoff = kPassBand * std::min(1.0, 1.0 / ratio);  // cycles an input sample
  half_width_ = static_cast<int>(std::ceil(kZeroCrossings / (2 * cutoff)));
  // Rows padded with zero taps to whole lanes of kLanes.
  width_ = (2 * half_width_ + static_cast<int>(kLanes) - 1) / static_cast<int>(kLanes) *
           static_cast<int>(kLanes);
  const int width = width_;
  std::vector<double> row(static_cast<std::size_t>(width));
  taps_.resize(static_cast<std::size_t>((kPhases + 1) * width));
  for (int phase = 0; phase <= kPhases; ++phase) {
    double sum = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
      // Tap k weighs input whole + k - (half_width - 1), at this distance.
      const double t =
          static_cast<double>(phase) / kPhases - (static_cast<int>(k) - (half_width_ - 1));
      const double x = 2 * cutoff * t;
      const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      row[k] = std::abs(t) >= half_width_ ? 0.0 : sinc * Blackman(t / half_width_);
      sum += row[k];
    }
    for (std::size_t k = 0; k < row.size(); ++k) {  // unity gain at every phase
      taps_[static_cast<std::size_t>(phase * width) + k] = static_cast<float>(row[k] / sum);
    }
  }
  // The silence before the chip's first sample, as far back as a frame reaches.
  input_base_ = -half_width_;
  for (std::size_t c = 0; c < static_cast<std::size_t>(channels_); ++c) {
    input_[c].assign(static_cast<std::size_t>(half_width_), 0.0f);
  }
}

pc::Nanos ChipOutput::Lookahead() const {
  if (!resamples_) return 0;
  // The row's reach past its frame, and one, at p_ / q_ x 49,716 Hz.
  const double rate_hz = static_cast<double>(p_) / static_cast<double>(q_) * kChipRateHz;
  return static_cast<pc::Nanos>(std::ceil((width_ - half_width_ + 2) / rate_hz * 1e9));
}

void ChipOutput::Samples(std::span<const std::int16_t> samples) {
  if (centred_) {
    mixed_.resize(samples.size());
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
      // floor((a + b) / 2), rounding down for negative sums too.
      const int sum = samples[i] + samples[i + 1];
      const auto mean = static_cast<std::int16_t>(sum >= 0 ? sum / 2 : -((-sum + 1) / 2));
      mixed_[i] = mixed_[i + 1] = mean;
    }
    samples = mixed_;
  }
  if (!resamples_) {
    const auto frames = samples.size() / static_cast<std::size_t>(channels_);
    for (SampleSink* sink : sinks_) sink->Samples(samples);
    out_frames_ += static_cast<std::int64_t>(frames);
    return;
  }
  const auto width = static_cast<std::size_t>(channels_);
  for (std::size_t c = 0; c < width; ++c) {
    std::vector<float>& in = input_[c];
    for (std::size_t i = c; i < samples.size(); i += width) in.push_back(samples[i]);
  }
  Resample();
}

void ChipOutput::Resample() {
  const auto width = static_cast<std::size_t>(width_);
  const std::int64_t input_end = input_base_ + static_cast<std::int64_t>(input_[0].size());
  std::size_t held = 0;
  // A frame reads its row's width of input from whole_ - (half_width_ - 1).
  const std::int64_t reach = width_ - (half_width_ - 1);
  const double phases_per_unit = kPhases / static_cast<double>(q_);
  while (out_frames_ < limit_ && whole_ + reach <= input_end) {
    const double position = static_cast<double>(fraction_) * phases_per_unit;
    // The nearest phase (row kPhases is the next sample's phase 0).
    const auto phase = static_cast<std::size_t>(position + 0.5);
    const float* taps = &taps_[phase * width];
    const auto first = static_cast<std::size_t>(whole_ - (half_width_ - 1) - input_base_);
    for (int c = 0; c < channels_; ++c) {
      const float* in = input_[static_cast<std::size_t>(c)].data() + first;
      // kLanes sums side by side, added at the end: the same order every time.
      std::array<float, kLanes> lanes{};
      for (std::size_t k = 0; k < width; k += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) lanes[j] += taps[k + j] * in[k + j];
      }
      float sum = 0;
      for (const float lane : lanes) sum += lane;
      block_[held * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)] =
          Saturate(sum);
    }
    if (++held == kBlockFrames) {
      Emit(block_.data(), held);
      held = 0;
    }
    ++out_frames_;
    // p_ / q_ is 1/8 to 4 input samples: a few steps, no division.
    fraction_ += p_;
    while (fraction_ >= q_) {
      fraction_ -= q_;
      ++whole_;
    }
  }
  Emit(block_.data(), held);
  // Keep only the input the next frame reaches back to.
  const std::int64_t drop = whole_ - (half_width_ - 1) - input_base_;
  if (drop > static_cast<std::int64_t>(kBlockFrames)) {
    for (std::vector<float>& in : input_) {
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(std::min<std::int64_t>(
                                            drop, static_cast<std::int64_t>(in.size()))));
    }
    input_base_ += drop;
  }
}

void ChipOutput::Emit(const std::int16_t* frames, std::size_t count) {
  if (count == 0) return;
  const std::span<const std::int16_t> run(frames, count * static_cast<std::size_t>(channels_));
  for (SampleSink* sink : sinks_) sink->Samples(run);
}

void ChipOutput::Finish() {
  if (!resamples_ || limit_ == INT64_MAX) return;
  // Silence past the sound given, as far as the last frame reaches.
  const std::int64_t needed =
      whole_ +
      static_cast<std::int64_t>(static_cast<double>(limit_ - out_frames_) *
                                static_cast<double>(p_) / static_cast<double>(q_)) +
      width_ + 2;
  const std::int64_t have = input_base_ + static_cast<std::int64_t>(input_[0].size());
  for (std::size_t c = 0; c < static_cast<std::size_t>(channels_); ++c) {
    input_[c].resize(input_[c].size() +
                     static_cast<std::size_t>(std::max<std::int64_t>(needed - have, 0)));
  }
  Resample();
}

}  // namespace host
