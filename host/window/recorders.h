// The window's recordings, started and stopped by keys as DOSBox's are:
// each is a capture of the program's table (host/main/captures.h) with a
// chord, Ctrl+F6 the sound as a WAV file, Ctrl+Alt+F7 (or Ctrl+Shift+F7)
// the OPL2 register writes as a DOSBox Raw OPL capture, Ctrl+Alt+F5 (or
// Ctrl+Shift+F5) a video. Each is the same capture as the option's, fed
// from the machine's own events from the key on (host/capture/capture.h), so
// it follows machine time, and each is saved under the next free number
// (hitakey_0001.wav, hitakey_0001.dro, ...), never over a file, and only
// when whole. One line on standard error says when each starts and stops.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/capture/capture.h"
#include "host/capture/capture_file.h"
#include "host/window/window.h"

namespace host {

// One kind of recording a key starts and stops.
class Recorder {
 public:
  virtual ~Recorder() = default;
  // Starts when stopped, stops when recording, at `now` with `video` on
  // screen.
  virtual void Toggle(const pc::VideoState& video, pc::Nanos now) = 0;
  // Stops and saves if recording (at the end of the run).
  virtual void Stop(const CaptureEnd& end) = 0;
};

// Ctrl is always held. With `alt`, Alt too, or Shift in its place: a
// desktop may keep Ctrl+Alt+F-keys for switching to the text consoles, so
// that they never reach the window. Without `alt`, Alt is not held (Shift
// may be).
struct CaptureChord {
  int function_key = 0;  // 1 to 12
  bool alt = false;
};
bool Matches(const CaptureChord& chord, const KeyChord& pressed);
// "Ctrl+F6", "Ctrl+Alt+F7 or Ctrl+Shift+F7".
std::string ChordName(const CaptureChord& chord);

// A key chord and the recording it starts and stops; the key never reaches
// the program.
struct CaptureKey {
  CaptureChord chord;
  Recorder* recorder = nullptr;
};

// The recorder whose chord `pressed` is, or null.
Recorder* CaptureKeyFor(std::span<const CaptureKey> keys, const KeyChord& pressed);

// What the recordings are fed from.
struct RecordingSources {
  CaptureFeed* feed = nullptr;         // the OPL writes and the sound, with the registers
  OplRenderer* sound = nullptr;        // rendered up to the key for a sound recording
  VideoRecorder* video = nullptr;      // the frames, for a video
  const CellGlyphs* glyphs = nullptr;  // the VGA's font
};

// The recording of one format of the table into hitakey_NNNN`extension`
// in `directory`.
class CaptureRecorder final : public Recorder {
 public:
  CaptureRecorder(const CaptureFormat& format, std::string directory, RecordingSources sources);
  ~CaptureRecorder() override;
  CaptureRecorder(const CaptureRecorder&) = delete;
  CaptureRecorder& operator=(const CaptureRecorder&) = delete;

  void Toggle(const pc::VideoState& video, pc::Nanos now) override;
  void Stop(const CaptureEnd& end) override;
  bool Recording() const { return capture_ != nullptr; }
  CaptureChord Chord() const { return {format_.chord_key, format_.chord_alt}; }
  std::string_view Option() const { return format_.option; }

 private:
  // "" or why not; nothing is left behind then.
  [[nodiscard]] std::string Start(pc::Nanos now);
  void Abandon();

  const CaptureFormat& format_;
  std::string directory_;
  RecordingSources sources_;
  std::string claimed_;  // the numbered name, created empty until the recording takes it
  CaptureFile file_;
  std::unique_ptr<Capture> capture_;
  pc::Nanos started_ = 0;
};

// A recorder for every format of `table` that has a chord.
std::vector<std::unique_ptr<CaptureRecorder>> MakeRecorders(std::span<const CaptureFormat> table,
                                                            const std::string& directory,
                                                            RecordingSources sources);
// Their keys.
std::vector<CaptureKey> RecordingKeys(std::span<const std::unique_ptr<CaptureRecorder>> recorders);

}  // namespace host
