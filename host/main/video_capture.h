// hitakey's videos: the --video file of a whole run, and in the window the
// recordings Ctrl+Alt+F5 starts and stops (hitakey_0001.mkv, ...). Both
// follow machine time through one recorder around the front end's clock,
// and both are written as captures are: under a temporary file beside the
// name, which takes the name only when the video is whole.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/capture/capture_file.h"
#include "host/capture/video.h"
#include "host/capture/video_frames.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "sound/opl_render.h"
#include "vga/vga_frame.h"

namespace host {

class VideoCapture {
 public:
  // Writes the --video file `name` into `output`, a capture the caller has
  // opened and completes (CaptureFile::Commit) when Finish says the video
  // is whole. Returns "", or the one line to show when the video cannot be
  // started.
  std::string Open(const std::string& name, const CaptureFile& output,
                   const VideoSettings& settings);

  // The clock the machine runs on: `clock` with the recorder around it,
  // taking its sound from `sound`, which the caller renders.
  pc::Host& Watch(pc::Host& clock, const CellGlyphs& glyphs, OplRenderer& sound);

  // Ctrl+Alt+F5: starts a recording into the next hitakey_NNNN.mkv in
  // `directory`, or stops the one running; one line on standard error.
  void Toggle(const pc::Machine& machine, const std::string& directory = ".");

  // At the program's end: the recording ends with the final screen, as
  // --png shows it. Returns false when the --video file is not complete
  // (the reason is on standard error).
  bool Finish(const pc::Machine& machine);

 private:
  std::string Stop(const pc::Machine& machine, BlinkPhase closing_phase);

  std::unique_ptr<VideoFile> file_;       // --video
  std::string name_;                      // its name
  std::unique_ptr<VideoFile> recording_;  // Ctrl+Alt+F5
  std::string claimed_;                   // the numbered name the recording will take
  CaptureFile recording_output_;          // the recording's file until then
  std::optional<VideoRecorder> recorder_;
};

}  // namespace host
