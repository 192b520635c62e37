// The window's recordings, started and stopped by keys as DOSBox's are:
// Ctrl+F6 the sound as a WAV file, Ctrl+Alt+F7 the OPL2 register writes as a
// DOSBox Raw OPL capture. Each is fed from the machine's own events, so it
// follows machine time, and each is saved under the next free number
// (hitakey_0001.wav, hitakey_0001.dro, ...), never over a file. One line on
// standard error says when each starts and stops.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dro/dro_sink.h"
#include "host/capture/wav.h"
#include "pc/events.h"
#include "sound/opl_render.h"

namespace host {

// One kind of recording a key starts and stops.
class Recorder {
 public:
  virtual ~Recorder() = default;
  // Starts when stopped, stops when recording.
  virtual void Toggle(pc::Nanos now) = 0;
  // Stops and saves if recording (at the end of the run).
  virtual void Stop(pc::Nanos now) = 0;
};

// A key chord and the recording it starts and stops; the key never reaches
// the program. A recorder of another kind (the video) joins with a row of
// its own.
struct CaptureKey {
  SDL_Keycode key = SDLK_UNKNOWN;
  bool alt = false;  // Ctrl is always held; with `alt` Alt too, else not
  Recorder* recorder = nullptr;
};

// The recorder whose chord `key` with `modifiers` is, or null.
Recorder* CaptureKeyFor(std::span<const CaptureKey> keys, SDL_Keycode key, std::uint16_t modifiers);

// The sound, as the chip renders it, into hitakey_NNNN.wav.
class SoundRecorder final : public Recorder, public SampleSink {
 public:
  // `sound` is the renderer this recorder is a sink of.
  SoundRecorder(OplRenderer& sound, std::string directory);
  ~SoundRecorder() override;
  void Toggle(pc::Nanos now) override;
  void Stop(pc::Nanos now) override;
  void Samples(std::span<const std::int16_t> samples) override;
  bool Recording() const { return file_ != nullptr; }

 private:
  OplRenderer& sound_;
  std::string directory_;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::optional<WavWriter> wav_;
};

// The OPL2 writes into hitakey_NNNN.dro. A capture begins with the chip's
// registers as they stand (the key-on registers last), so it plays from
// its first moment as the card sounded then.
class OplRecorder final : public Recorder, public pc::Observer {
 public:
  explicit OplRecorder(std::string directory);
  ~OplRecorder() override;
  void Toggle(pc::Nanos now) override;
  void Stop(pc::Nanos now) override;
  void OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) override;
  bool Recording() const { return file_ != nullptr; }

 private:
  std::string directory_;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<hsc::DroFileSink> capture_;
  pc::Nanos started_ = 0;
  std::array<std::uint8_t, 256> registers_{};
  std::array<bool, 256> written_{};
};

// The window's recording keys: Ctrl+F6 the sound, Ctrl+Alt+F7 the OPL.
std::vector<CaptureKey> RecordingKeys(SoundRecorder& sound, OplRecorder& opl);

}  // namespace host
