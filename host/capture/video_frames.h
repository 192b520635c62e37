// The show as a sequence of pictures in machine time: frame k shows the
// screen as it was at machine time k / rate from the recording's start,
// blink phases included, and the recording ends with one more frame, the
// screen at its end, at the first frame time at or after it. The frames come from the machine's
// video state through the VGA frame renderer; the sound comes from the card's renderer, kept up to
// each frame's time, so an encoder gets both in step.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/capture/video_settings.h"
#include "pc/host.h"
#include "pc/video.h"
#include "sound/opl_render.h"
#include "vga/vga_frame.h"

namespace host {

// The first machine time (in nanoseconds, from the recording's start) at or
// after k / rate seconds, exact in integers. At the VGA's refresh rate it is
// the start of refresh k, so FrameCountAt() of it is k.
pc::Nanos FrameTime(std::int64_t k, FrameRate rate);

// Where a recording goes: frames and chip samples, in machine time from the
// recording's start. An adapter encodes them (host/capture/video.h).
class VideoEncoder : public SampleSink {
 public:
  // `frame` is on screen from `t` on. `repeat`: the same picture as the
  // frame before, so an encoder may reuse what it made of that one.
  virtual void Frame(const VgaFrame& frame, pc::Nanos t, bool repeat) = 0;
  // The recording ends at `end`. Returns an empty string, or a one-line
  // reason why the file is not complete.
  [[nodiscard]] virtual std::string Finish(pc::Nanos end) = 0;

 protected:
  ~VideoEncoder() = default;
};

// A front end's clock with a recording beside it. While the machine idles
// the screen stands still, so each frame time that passes (or was passed
// while I/O kept the CPU busy) is drawn from the screen as it is then: a
// frame at the moment the program changes the screen shows the change. The
// clock it wraps is sliced at frame times, so with a real clock too every
// frame is made, however long the encoding of one takes.
class VideoRecorder final : public pc::Host, public SampleSink {
 public:
  // `sound`, when there is one, is the renderer whose samples come to
  // Samples() (added to it by the caller).
  VideoRecorder(pc::Host& clock, const CellGlyphs& glyphs, OplRenderer* sound);

  pc::Nanos Now() const override { return clock_.Now(); }
  void IdleUntil(pc::Machine& machine, pc::Nanos until) override;
  void Samples(std::span<const std::int16_t> samples) override;

  // Starts recording into `encoder` at machine time `start`, at `rate`.
  void Start(VideoEncoder& encoder, FrameRate rate, pc::Nanos start);
  bool Recording() const { return encoder_ != nullptr; }
  // Ends the recording at machine time `end` with `video` on screen: the
  // frames before `end`, then a closing frame (at the next frame time, at or
  // after `end`) in `closing_phase`
  // (at the program's end: everything shown, the picture --png writes).
  // Returns the encoder's Finish().
  [[nodiscard]] std::string Stop(const pc::VideoState& video, pc::Nanos end,
                                 BlinkPhase closing_phase);
  // Frames given to the encoder so far in this recording.
  std::int64_t FramesMade() const { return next_frame_; }

 private:
  // Gives the encoder every frame whose time is before `t`.
  void FramesBefore(const pc::VideoState& video, pc::Nanos t);
  void Emit(const pc::VideoState& video, pc::Nanos t, BlinkPhase phase);
  pc::Nanos NextFrameTime() const { return start_ + FrameTime(next_frame_, rate_); }

  pc::Host& clock_;
  const CellGlyphs& glyphs_;
  OplRenderer* sound_ = nullptr;
  VideoEncoder* encoder_ = nullptr;
  FrameRate rate_ = kVgaRefreshRate;
  pc::Nanos start_ = 0;
  std::int64_t next_frame_ = 0;
  VgaFrame frame_;
  DrawnScreen drawn_{};
};

}  // namespace host
