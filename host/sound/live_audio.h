// The sound card's live output: the default audio device, through SDL2 in
// the sdl module (host/sound/sdl_audio.cpp, loaded at run time:
// host/modules/module.h), opened with SDL's audio subsystem alone (no
// video), so the terminal front end can use it too.
//
// The machine thread gives it chip samples as it renders them up to machine
// time (Samples): mono, or left and right interleaved for a stereo chip
// board; the device's own thread pulls them through Playback. The
// sound reaches the speakers `lead` plus one device buffer after its machine
// time: 20 ms + 1,024 frames at 48 kHz (21.3 ms) = 41 ms by default; the
// larger buffer halves the device thread's wake-ups.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "sound/opl_render.h"

namespace host {

struct LiveAudioOptions {
  int wanted_rate_hz = 48'000;  // the device may choose its own
  int buffer_frames = 1024;     // frames per device callback
  int lead_ms = 20;             // sound rendered ahead of playback
  int channels = 1;             // 1 (mono) or 2 (left and right interleaved)
};

class LiveAudio : public SampleSink {
 public:
  // Loads the sdl module, opens and starts the default device into `audio`
  // and returns "", or returns a one-line reason (no sdl module, no audio
  // device, no driver, a channel count other than 1 or 2).
  [[nodiscard]] static std::string Open(const LiveAudioOptions& options,
                                        std::unique_ptr<LiveAudio>& audio);
  // Stops the device's callback and closes it.
  virtual ~LiveAudio() = default;

  // Machine thread: rendered chip sample frames, in order, interleaved when
  // there are two channels. Frames that find the ring full (a device that
  // stopped pulling) are dropped.
  void Samples(std::span<const std::int16_t> samples) override = 0;

  // Any thread: silence at once, for a run cut short (a closed window, a
  // signal) whose voices would otherwise ring on.
  virtual void Silence() = 0;

  // Machine thread: no more samples come; waits until those given have been
  // played, at most `limit`.
  virtual void Drain(std::chrono::milliseconds limit) = 0;

  virtual int DeviceRateHz() const = 0;
  virtual int Channels() const = 0;
  virtual int BufferFrames() const = 0;
  // Machine time to the speakers: the lead plus one device buffer.
  virtual double LatencyMs() const = 0;
  virtual std::uint64_t Underruns() const = 0;
};

}  // namespace host
