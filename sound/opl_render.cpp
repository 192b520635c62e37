/*
 * Register writes and requests for sound both become chip sample numbers, and the board is
 * rendered up to a write's sample before the write takes effect. A plain board renders straight
 * into block_ and on to the sinks. A dual OPL2 renders each chip into its own lane and hands on
 * the frames that both hold. A split board queues its writes and gives them to the board together
 * with the run of frames they fall in. On all three paths rendered_ counts the frames handed on,
 * and new runs are measured from it.
 */
#include "sound/opl_render.h"

#include <algorithm>

namespace host {

OplRenderer::OplRenderer(std::size_t block_samples)
    : OplRenderer(opl::BoardType::kOpl2, false, block_samples) {}

OplRenderer::OplRenderer(opl::BoardType board, bool stereo, std::size_t block_samples, bool split,
                         pc::SampleRate chip_rate)
    : board_(board, stereo, {}, split),
      chip_rate_(chip_rate),
      own_rate_(chip_rate != pc::SampleRate{}),
      block_samples_(std::clamp<std::size_t>(block_samples, 1, kMaxBlockSamples)) {}

void OplRenderer::OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) {
  Write(t, reg, value);
}

void OplRenderer::Write(pc::Nanos t, std::uint16_t reg, std::uint8_t value) {
  const int chip = board_.chip_of(reg);
  // A register that belongs to no chip is dropped before it takes a sample, so it does not push
  // later writes back.
  if (chip < 0) return;
  if (board_.type() == opl::BoardType::kDualOpl2) {
    Lane& lane = lanes_[chip];
    const std::int64_t sample = std::max(SampleOf(t), lane.last_write_sample + 1);
    RenderLane(chip, sample);
    board_.write(reg, value);
    lane.last_write_sample = sample;
    EmitLanes();
    return;
  }
  // With the last write at sample 100, two more at that same time go to 101 and 102. The start
  // value of -1 lets a first write land on sample 0.
  const std::int64_t sample = std::max(SampleOf(t), last_write_sample_ + 1);
  if (board_.split()) {
    // The run must go out before the write is queued, as the write's frame counts from rendered_:
    // from 0, a write at 20,000 renders 20,000 frames, then waits at frame 0.
    if (sample - rendered_ >= static_cast<std::int64_t>(kSplitRunFrames)) RenderRun(sample);
    waiting_.push_back({static_cast<std::size_t>(sample - rendered_), reg, value});
    last_write_sample_ = sample;
    return;
  }
  RenderUpTo(sample);
  board_.write(reg, value);
  last_write_sample_ = sample;
}

void OplRenderer::RenderRun(std::int64_t sample) {
  // As rendering before each write would have: up to the last write at least.
  const std::int64_t to = std::max(sample, last_write_sample_);
  // With no frames due, a queued write still has to go on to the board.
  if (to <= rendered_ && waiting_.empty()) return;
  const auto frames = static_cast<std::size_t>(std::max<std::int64_t>(to - rendered_, 0));
  const auto width = static_cast<std::size_t>(board_.channels());
  run_.resize(frames * width);
  board_.render(waiting_, run_.data(), frames);
  waiting_.clear();
  for (std::size_t at = 0; at < frames; at += block_samples_) {
    const std::size_t count = std::min(block_samples_, frames - at);
    const std::span<const std::int16_t> piece(run_.data() + at * width, count * width);
    for (SampleSink* sink : sinks_) sink->Samples(piece);
  }
  rendered_ += static_cast<std::int64_t>(frames);
}

void OplRenderer::RenderTo(pc::Nanos t) {
  RenderUpTo(SampleOf(t));
}

// Keeps lane.rendered equal to rendered_ plus the samples pending, once EmitLanes has run. A lane
// already past `sample` is left as it is.
void OplRenderer::RenderLane(int chip, std::int64_t sample) {
  Lane& lane = lanes_[chip];
  if (lane.rendered >= sample) return;
  const std::size_t held = lane.pending.size();
  const auto count = static_cast<std::size_t>(sample - lane.rendered);
  lane.pending.resize(held + count);
  board_.generate_chip(chip, lane.pending.data() + held, count);
  lane.rendered = sample;
}

// With 700 samples pending on one chip and 300 on the other, 300 frames go out and 400 samples
// wait for the slower chip.
void OplRenderer::EmitLanes() {
  std::size_t ready = std::min(lanes_[0].pending.size(), lanes_[1].pending.size());
  std::size_t at = 0;
  while (at < ready) {
    const std::size_t count = std::min(ready - at, block_samples_);
    for (std::size_t i = 0; i < count; ++i) {
      block_[2 * i] = lanes_[0].pending[at + i];
      block_[2 * i + 1] = lanes_[1].pending[at + i];
    }
    const std::span<const std::int16_t> run(block_.data(), 2 * count);
    for (SampleSink* sink : sinks_) sink->Samples(run);
    rendered_ += static_cast<std::int64_t>(count);
    at += count;
  }
  for (Lane& lane : lanes_) {
    lane.pending.erase(lane.pending.begin(),
                       lane.pending.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

// Null is accepted on every board. A refusal leaves the earlier sink in place.
bool OplRenderer::SetVoiceSink(VoiceSink* sink) {
  if (sink != nullptr && (board_.split() || board_.type() == opl::BoardType::kDualOpl2)) {
    return false;
  }
  voice_sink_ = sink;
  voices_.resize(sink != nullptr ? block_samples_ : 0);
  return true;
}

void OplRenderer::RenderUpTo(std::int64_t sample) {
  if (board_.split()) {
    RenderRun(sample);
    return;
  }
  if (board_.type() == opl::BoardType::kDualOpl2) {
    // A block at a time, so the lanes hold no more than a block ahead.
    while (rendered_ < sample) {
      const std::int64_t to =
          std::min<std::int64_t>(sample, rendered_ + static_cast<std::int64_t>(block_samples_));
      RenderLane(0, to);
      RenderLane(1, to);
      EmitLanes();
    }
    return;
  }
  while (rendered_ < sample) {
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(sample - rendered_, block_samples_));
    if (voice_sink_ != nullptr) {
      // SetVoiceSink took only a board that renders voices.
      (void)board_.generate_voices(block_.data(), voices_.data(), count);
      voice_sink_->Voices(std::span<const opl::VoiceFrame>(voices_.data(), count));
    } else {
      board_.generate(block_.data(), count);
    }
    const std::span<const std::int16_t> run(block_.data(),
                                            count * static_cast<std::size_t>(board_.channels()));
    for (SampleSink* sink : sinks_) sink->Samples(run);
    rendered_ += static_cast<std::int64_t>(count);
  }
}

// Renders before testing the time, so the sound is up to the clock even when `until` has already
// passed.
void RenderingHost::IdleUntil(pc::Machine& machine, pc::Nanos until) {
  for (;;) {
    const pc::Nanos now = clock_.Now();
    renderer_.RenderTo(now);
    if (now >= until) return;
    clock_.IdleUntil(machine, std::min(until, now + slice_));
  }
}

}  // namespace host
