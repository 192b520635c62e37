// The sound card's live output: the default SDL2 audio device, opened with
// SDL's audio subsystem alone (no video), so the terminal front end can
// use it too.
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

#include "host/sound/playback.h"
#include "host/sound/ring.h"
#include "sound/opl_render.h"

namespace host {

struct LiveAudioOptions {
  int wanted_rate_hz = 48'000;  // the device may choose its own
  int buffer_frames = 1024;     // frames per device callback
  int lead_ms = 20;             // sound rendered ahead of playback
  int channels = 1;             // 1 (mono) or 2 (left and right interleaved)
};

class LiveAudio final : public SampleSink {
 public:
  // Opens and starts the default device into `audio` and returns "", or
  // returns a one-line reason (no audio device, no driver, a channel count
  // other than 1 or 2).
  static std::string Open(const LiveAudioOptions& options, std::unique_ptr<LiveAudio>& audio);
  // Stops the device's callback and closes it.
  ~LiveAudio();
  LiveAudio(const LiveAudio&) = delete;
  LiveAudio& operator=(const LiveAudio&) = delete;

  // Machine thread: rendered chip sample frames, in order, interleaved when
  // there are two channels. Frames that find the ring full (a device that
  // stopped pulling) are dropped.
  void Samples(std::span<const std::int16_t> samples) override;

  // Any thread: silence at once, for a run cut short (a closed window, a
  // signal) whose voices would otherwise ring on.
  void Silence() { playback_->Silence(); }

  // Machine thread: no more samples come; waits until those given have been
  // played, at most `limit`.
  void Drain(std::chrono::milliseconds limit);

  int DeviceRateHz() const { return device_rate_hz_; }
  int Channels() const { return ring_.Channels(); }
  int BufferFrames() const { return buffer_frames_; }
  // Machine time to the speakers: the lead plus one device buffer.
  double LatencyMs() const;
  std::uint64_t Underruns() const { return playback_->Underruns(); }

 private:
  explicit LiveAudio(int channels) : ring_(channels) {}
  static void Callback(void* self, std::uint8_t* stream, int bytes);

  SampleRing ring_;
  std::unique_ptr<Playback> playback_;
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID, 0 for none
  int device_rate_hz_ = 0;
  int buffer_frames_ = 0;
  int lead_ms_ = 0;
};

}  // namespace host
