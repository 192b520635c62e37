#include "host/capture/video_frames.h"

#include <algorithm>

#include "pc/machine.h"

namespace host {

pc::Nanos FrameTime(std::int64_t k, FrameRate rate) {
  // k x den / num seconds: whole seconds first, then the rest (less than
  // num x 10^9, within 64 bits for the rates ParseFrameRate takes) rounded
  // up to the nanosecond.
  const std::int64_t ticks = k * rate.den;
  const std::int64_t seconds = ticks / rate.num;
  const std::int64_t rest = ticks % rate.num;
  return seconds * pc::kNanosPerSecond + (rest * pc::kNanosPerSecond + rate.num - 1) / rate.num;
}

VideoRecorder::VideoRecorder(pc::Host& clock, const CellGlyphs& glyphs, OplRenderer* sound)
    : clock_(clock), glyphs_(glyphs), sound_(sound) {}

void VideoRecorder::Start(VideoEncoder& encoder, FrameRate rate, pc::Nanos start) {
  // The sound before the start is not the recording's.
  if (sound_) sound_->RenderTo(start);
  encoder_ = &encoder;
  rate_ = rate;
  start_ = start;
  next_frame_ = 0;
  drawn_ = {};
}

void VideoRecorder::IdleUntil(pc::Machine& machine, pc::Nanos until) {
  for (;;) {
    const pc::Nanos now = machine.Now();
    // The screen as it is now stays until the program runs again, at
    // `until`: frames up to now show it, and at the end of the wait those
    // before it (the program's change at `until` is the next frame's).
    if (encoder_) FramesBefore(machine.Video(), now < until ? now + 1 : now);
    if (now >= until) return;
    clock_.IdleUntil(machine, encoder_ ? std::min(until, NextFrameTime()) : until);
  }
}

void VideoRecorder::Samples(std::span<const std::int16_t> samples) {
  if (encoder_) encoder_->Samples(samples);
}

std::string VideoRecorder::Stop(const pc::VideoState& video, pc::Nanos end,
                                BlinkPhase closing_phase) {
  if (!encoder_) return {};
  FramesBefore(video, end);
  if (sound_) sound_->RenderTo(end);
  // The closing frame takes the first frame time at or after the end, the
  // screen standing still from then on: every frame keeps its place on the
  // rate's grid, a whole frame after the one before, so a player's times
  // keep increasing to the last.
  Emit(video, NextFrameTime(), closing_phase);
  VideoEncoder* encoder = encoder_;
  encoder_ = nullptr;
  return encoder->Finish(end - start_);
}

void VideoRecorder::FramesBefore(const pc::VideoState& video, pc::Nanos t) {
  for (pc::Nanos at = NextFrameTime(); at < t; at = NextFrameTime()) {
    // The sound up to the frame first, so that an encoder never holds
    // pictures waiting for sound to go beside them.
    if (sound_) sound_->RenderTo(at);
    Emit(video, at, BlinkPhaseAt(at));
    ++next_frame_;
  }
}

void VideoRecorder::Emit(const pc::VideoState& video, pc::Nanos t, BlinkPhase phase) {
  const BlinkPhase shown = PhaseShown(video, phase);
  const RowSpan rows = RowsToRedraw(drawn_, video, shown);
  const bool repeat = rows.first >= rows.end;
  if (!repeat) {
    RenderVgaRows(video, glyphs_, shown, rows.first, rows.end, frame_);
    drawn_.Take(video, shown);
  }
  encoder_->Frame(frame_, t - start_, repeat);
}

}  // namespace host
