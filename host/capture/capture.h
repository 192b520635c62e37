// One kind of object for every capture a run makes: the show's --trace,
// --screen, --png, --dro, --wav and --video, the window's recordings, the
// player's outputs. A capture is
//   - checked before anything runs (its name, with all the others: CheckCapturePaths),
//   - fed by the machine from its Begin on: its events (a capture that wants
//     them all adds itself as the machine's observer), its OPL writes and the
//     chip's rendered sound (through a CaptureFeed),
//   - finished at the end with the one error convention,
//   - and written whole or not at all: it writes into a CaptureFile, which
//     takes the capture's name only once every capture of the run is whole
//     (CaptureSet).
// A format is one file that makes its capture (MakeTraceCapture, ...) and
// one row of a program's table (host/main/captures.h), from which come the
// program's options, their help and the window's recording chords.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/capture/capture_file.h"
#include "pc/events.h"
#include "pc/video.h"
#include "sound/opl_render.h"
#include "vga/vga_frame.h"

namespace pc {
class Machine;
}

namespace host {

class VideoRecorder;

// The OPL registers as they stand: what a recording begun mid-run starts
// from (a capture of the writes then plays as the card sounded).
struct OplRegisters {
  std::array<std::uint8_t, 512> value{};
  std::array<bool, 512> written{};
};

// Where a capture begins.
struct CaptureStart {
  pc::Machine* machine = nullptr;     // the show's machine (null for the player)
  pc::Nanos now = 0;                  // 0 for a run's capture; later for a recording
  const OplRegisters* opl = nullptr;  // the chip as it stands at `now`
  OplRenderer* sound = nullptr;       // rendered up to `now` before a sound capture begins
  VideoRecorder* video = nullptr;     // the frames in machine time, for a video
};

// Where a capture ends: machine time and the screen as it is then.
struct CaptureEnd {
  pc::Nanos now = 0;
  const pc::VideoState* video = nullptr;  // null: no screen (the player without one)
  // How the blinking shows in a last picture: all shown at the program's
  // end (the --png picture); as at `now` for a recording stopped by its key.
  BlinkPhase phase{};
};

class Capture : public SampleSink {
 public:
  virtual ~Capture() = default;
  // The capture takes its part of the run from `start` on: "" or one line
  // saying why it cannot (a second video at once).
  [[nodiscard]] virtual std::string Begin(const CaptureStart& start) = 0;
  // One register write (9 bits: 100h-1FFh the second bank or chip), from
  // Begin on.
  virtual void OplWrite(pc::Nanos, std::uint16_t, std::uint8_t) {}
  // The chip's sound, frames as the renderer gives them, from Begin on.
  void Samples(std::span<const std::int16_t>) override {}
  // True for a capture of the rendered sound: the run then renders it.
  virtual bool TakesSound() const { return false; }
  // Writes the rest into the file: "" or one line saying why the capture is
  // not whole (without the option, which the caller puts first).
  [[nodiscard]] virtual std::string Finish(const CaptureEnd& end) = 0;
};

// What a format's capture is made with.
struct CaptureContext {
  const CellGlyphs* glyphs = nullptr;  // the VGA's font as cells (a picture, a video)
  int channels = 1;                    // the chip's sound: 1, or 2 interleaved
  std::uint16_t dro_hardware = 0;      // a DRO's hardware type (dro::Hardware)
  std::string name;                    // the file's name, for a writer that opens it itself
  std::string write_path;              // where that writer writes (CaptureFile::WritePath)
  const void* settings = nullptr;      // a format's own settings (a video's VideoSettings)
  std::string title;                   // the music's title and author, for a file that
  std::string author;                  // tags them (empty: none)
};

using MakeCapture = std::string (*)(std::FILE* file, const CaptureContext& context,
                                    std::unique_ptr<Capture>& capture);

// One row of a program's table of captures.
struct CaptureFormat {
  std::string_view option{};  // "--wav"
  std::string_view help{};    // its line(s) in --help, after the option and FILE
  MakeCapture make = nullptr;
  bool needs_font = false;  // a picture: the VGA font is loaded first
  // The window's recording of the same kind, when it has one: Ctrl with
  // this function key (and Alt, or Shift in its place, where `chord_alt`),
  // into the next hitakey_NNNN`extension`.
  int chord_key = 0;  // 0: no recording
  bool chord_alt = false;
  std::string_view extension{};
  std::string_view recording{};  // "a WAV recording", for --help
};

// The OPL writes and the rendered sound, handed to the captures that take
// them while they run: a run's captures from its start, the window's
// recordings from the key. It keeps the registers as they stand, for a
// recording begun mid-run.
class CaptureFeed final : public pc::Observer, public SampleSink {
 public:
  void Add(Capture* capture) { captures_.push_back(capture); }
  void Remove(Capture* capture);
  const OplRegisters& Registers() const { return registers_; }

  void OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) override {
    OplWrite(t, reg, value);
  }
  void OplWrite(pc::Nanos t, std::uint16_t reg, std::uint8_t value);
  void Samples(std::span<const std::int16_t> samples) override;

 private:
  std::vector<Capture*> captures_;
  OplRegisters registers_;
};

// A run's captures: opened before it runs, finished together, and given
// their names only when every one of them is whole. One that fails leaves
// every named file as it was.
class CaptureSet {
 public:
  // Opens `path`'s file and makes its capture. "" or one line.
  [[nodiscard]] std::string Open(const CapturePath& path, const CaptureFormat& format,
                                 CaptureContext context);
  bool Empty() const { return entries_.empty(); }
  bool TakesSound() const;
  // Each capture begins at `start`, fed by `feed`: "" or the first that
  // could not.
  [[nodiscard]] std::string Begin(const CaptureStart& start, CaptureFeed& feed);
  // Finishes every capture; then names all their files, or, when one
  // failed (or `keep` is false: the run itself failed), none. Returns one
  // line per failure ("--wav: ..."), each ended by a newline; empty when
  // all were written.
  [[nodiscard]] std::string Finish(const CaptureEnd& end, bool keep = true);
  // The temporary files, for the last-resort clean-up.
  std::vector<std::string> TemporaryPaths() const;

 private:
  struct Entry {
    CapturePath path;
    std::unique_ptr<CaptureFile> file;
    std::unique_ptr<Capture> capture;
  };
  std::vector<Entry> entries_;
};

}  // namespace host
