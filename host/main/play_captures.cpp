/*
 * Binds hitakey-play's output options to the code that writes them. A fixed table pairs each
 * option with its factory, and PlayCapturePaths lists the command's file names in the same order,
 * so a caller can walk both by one index. The trace output is defined here, as a thin wrapper
 * around play::TraceSink.
 */
#include "host/main/play_captures.h"

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>

#include "host/capture/dro_capture.h"
#include "host/capture/png.h"
#include "host/capture/screen.h"
#include "host/capture/wav.h"
#include "host/main/audio_capture.h"
#include "host/main/video_capture.h"
#include "play/trace_sink.h"

namespace host {
namespace {

// --trace: every register write with its machine time (play/trace_sink.h).
class TraceCapture final : public Capture {
 public:
  explicit TraceCapture(std::FILE* file) : sink_(file) {}
  std::string Begin(const CaptureStart&) override { return {}; }
  void OplWrite(pc::Nanos t, std::uint16_t reg, std::uint8_t value) override {
    sink_.Write(t, reg, value);
  }
  std::string Finish(const CaptureEnd& end) override { return sink_.Finish(end.now); }

 private:
  play::TraceSink sink_;
};

// Has the signature the table's `make` asks for; the trace needs nothing from the context and
// cannot fail here.
std::string MakePlayTraceCapture(std::FILE* file, const CaptureContext&,
                                 std::unique_ptr<Capture>& capture) {
  capture = std::make_unique<TraceCapture>(file);
  return {};
}

const std::array<CaptureFormat, 7> kPlayCaptures = {{
    {.option = "--wav", .make = &MakeWavCapture},
    {.option = "--audio", .make = &MakeAudioCapture},
    {.option = "--png", .make = &MakePngCapture, .needs_font = true},
    {.option = "--screen", .make = &MakeScreenCapture},
    {.option = "--dro", .make = &MakeDroCapture},
    {.option = "--trace", .make = &MakePlayTraceCapture},
    {.option = "--video", .make = &MakeVideoCapture, .needs_font = true},
}};

}  // namespace

std::span<const CaptureFormat> PlayCaptures() {
  return kPlayCaptures;
}

std::vector<CapturePath> PlayCapturePaths(const hsc::PlayCommand& c) {
  // Must follow kPlayCaptures row by row. A row added there without a name here leaves a null
  // pointer, which the loop below dereferences.
  const std::array<const std::string*, kPlayCaptures.size()> names = {
      &c.wav_path, &c.audio_path, &c.png_path,  &c.screen_path,
      &c.dro_path, &c.trace_path, &c.video_path};
  std::vector<CapturePath> paths;
  // Rows with no file name stay in the list, as dropping one would shift the later indices.
  for (std::size_t i = 0; i < kPlayCaptures.size(); ++i) {
    paths.push_back({std::string(kPlayCaptures[i].option), *names[i]});
  }
  return paths;
}

void ReportFailures(std::ostream& err, const std::string& failures) {
  for (std::size_t at = 0; at < failures.size();) {
    // The last line may lack its '\n': find then gives npos, which min cuts to the size. "a\nb"
    // prints a (0 to 1), then b (2 to 3), and at = 4 ends the loop.
    const std::size_t end = std::min(failures.find('\n', at), failures.size());
    err << "hitakey-play: " << failures.substr(at, end - at) << "\n";
    at = end + 1;
  }
}

}  // namespace host
