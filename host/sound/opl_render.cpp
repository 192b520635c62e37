/*
 * Turns timed register writes into one gapless run of chip samples. A write first renders the
 * samples before its own, then changes the chip, and the idle loop renders up to the clock between
 * waits of at most a slice, so the sinks are fed while the machine is idle.
 */
#include "host/sound/opl_render.h"

#include <algorithm>

namespace host {

OplRenderer::OplRenderer(std::size_t block_samples)
    : OplRenderer(opl::ChipType::kYm3812, block_samples) {}

OplRenderer::OplRenderer(opl::ChipType chip, std::size_t block_samples)
    : chip_(chip), block_samples_(std::clamp<std::size_t>(block_samples, 1, kMaxBlockSamples)) {}

void OplRenderer::OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) {
  // Writes never share a sample, so the chip runs between them: two that both map to sample 100 go
  // in at 100 and 101.
  const std::int64_t sample = std::max(ChipSampleAt(t), last_write_sample_ + 1);
  RenderUpTo(sample);
  chip_.write(reg, value);
  last_write_sample_ = sample;
}

void OplRenderer::RenderTo(pc::Nanos t) {
  RenderUpTo(ChipSampleAt(t));
}

void OplRenderer::RenderUpTo(std::int64_t sample) {
  while (rendered_ < sample) {
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(sample - rendered_, block_samples_));
    chip_.generate(block_.data(), count);
    const std::span<const std::int16_t> run(block_.data(), count);
    for (SampleSink* sink : sinks_) sink->Samples(run);
    rendered_ += static_cast<std::int64_t>(count);
  }
}

void RenderingHost::IdleUntil(pc::Machine& machine, pc::Nanos until) {
  for (;;) {
    const pc::Nanos now = clock_.Now();
    renderer_.RenderTo(now);
    if (now >= until) return;
    clock_.IdleUntil(machine, std::min(until, now + slice_));
  }
}

}  // namespace host
