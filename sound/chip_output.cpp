#include "sound/chip_output.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {
namespace {

constexpr int kPhases = 512;
constexpr int kZeroCrossings = 16;
constexpr double kPassBand = 0.46;  // of the lower rate, in cycles a sample
constexpr std::size_t kBlockFrames = OplRenderer::kMaxBlockSamples;

double Blackman(double u) {  // u in [-1, 1]
  return 0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u);
}

std::int16_t Saturate(double v) {
  return static_cast<std::int16_t>(std::clamp(std::lround(v), -32'768L, 32'767L));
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
  const int width = 2 * half_width_;
  taps_.resize(static_cast<std::size_t>((kPhases + 1) * width));
  for (int phase = 0; phase <= kPhases; ++phase) {
    double* row = &taps_[static_cast<std::size_t>(phase * width)];
    double sum = 0;
    for (int k = 0; k < width; ++k) {
      // Tap k weighs input whole + k - (half_width - 1), at this distance.
      const double t = static_cast<double>(phase) / kPhases - (k - (half_width_ - 1));
      const double x = 2 * cutoff * t;
      const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      row[k] = std::abs(t) >= half_width_ ? 0.0 : sinc * Blackman(t / half_width_);
      sum += row[k];
    }
    for (int k = 0; k < width; ++k) row[k] /= sum;  // unity gain at every phase
  }
}

pc::Nanos ChipOutput::Lookahead() const {
  if (!resamples_) return 0;
  // half_width_ + 1 input samples at p_ / q_ x 49,716 Hz.
  const double rate_hz = static_cast<double>(p_) / static_cast<double>(q_) * kChipRateHz;
  return static_cast<pc::Nanos>(std::ceil((half_width_ + 1) / rate_hz * 1e9));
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
  input_.insert(input_.end(), samples.begin(), samples.end());
  Resample(false);
}

double ChipOutput::Input(std::int64_t index, int channel) const {
  const std::int64_t at = index - input_base_;
  const auto frames = static_cast<std::int64_t>(input_.size()) / channels_;
  if (index < 0 || at < 0 || at >= frames) return 0;
  return input_[static_cast<std::size_t>(at * channels_ + channel)];
}

void ChipOutput::Resample(bool padded) {
  const auto width = static_cast<std::size_t>(2 * half_width_);
  const std::int64_t input_end = input_base_ + static_cast<std::int64_t>(input_.size()) / channels_;
  std::size_t held = 0;
  while (out_frames_ < limit_) {
    // The frame needs input up to whole_ + half_width_.
    if (!padded && whole_ + half_width_ >= input_end) break;
    const double position = static_cast<double>(fraction_) / static_cast<double>(q_) * kPhases;
    const int phase = std::min(static_cast<int>(position), kPhases - 1);
    const double blend = position - phase;
    const double* a = &taps_[static_cast<std::size_t>(phase) * width];
    const double* b = a + width;
    const std::int64_t first = whole_ - (half_width_ - 1);
    for (int c = 0; c < channels_; ++c) {
      double sum = 0;
      for (std::size_t k = 0; k < width; ++k) {
        const double tap = a[k] + (b[k] - a[k]) * blend;
        sum += tap * Input(first + static_cast<std::int64_t>(k), c);
      }
      block_[held * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)] =
          Saturate(sum);
    }
    if (++held == kBlockFrames) {
      Emit(block_.data(), held);
      held = 0;
    }
    ++out_frames_;
    fraction_ += p_;
    whole_ += static_cast<std::int64_t>(fraction_ / q_);
    fraction_ %= q_;
  }
  Emit(block_.data(), held);
  // Keep only the input the next frame reaches back to.
  const std::int64_t keep_from = whole_ - (half_width_ - 1);
  if (keep_from - input_base_ > static_cast<std::int64_t>(kBlockFrames)) {
    const std::int64_t drop = std::min(keep_from - input_base_, input_end - input_base_);
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(drop * channels_));
    input_base_ += drop;
  }
}

void ChipOutput::Emit(const std::int16_t* frames, std::size_t count) {
  if (count == 0) return;
  const std::span<const std::int16_t> run(frames, count * static_cast<std::size_t>(channels_));
  for (SampleSink* sink : sinks_) sink->Samples(run);
}

void ChipOutput::Finish() {
  if (resamples_ && limit_ != INT64_MAX) Resample(true);
}

}  // namespace host
