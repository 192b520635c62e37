/*
 * Keeps the table of the show's captures and builds help text from such tables. A row's index is
 * also the index of its path in the parsed options, so callers walk the two side by side. The help
 * builders take the table as an argument and read nothing else of the show.
 */
#include "host/main/captures.h"

#include <array>

#include "host/capture/dro_capture.h"
#include "host/capture/png.h"
#include "host/capture/screen.h"
#include "host/capture/trace.h"
#include "host/capture/wav.h"
#include "host/main/video_capture.h"
#include "host/window/recorders.h"

namespace host {
namespace {

const std::array<CaptureFormat, 6> kShowCaptures = {{
    {.option = "--trace", .help = "the machine's events as JSON Lines", .make = &MakeTraceCapture},
    {.option = "--screen",
     .help = "at the end, the 4,000 bytes of the text screen",
     .make = &MakeScreenCapture},
    {.option = "--png",
     .help = "at the end, the screen as a 720 x 400 picture",
     .make = &MakePngCapture,
     .needs_font = true},
    {.option = "--dro",
     .help = "the OPL2 register writes, a DOSBox Raw OPL v2.0 capture",
     .make = &MakeDroCapture,
     .chord_key = 7,
     .chord_alt = true,
     .extension = ".dro",
     .recording = "a DRO capture"},
    {.option = "--wav",
     .help = "the sound, 16-bit PCM at 49,716 Hz",
     .make = &MakeWavCapture,
     .chord_key = 6,
     .extension = ".wav",
     .recording = "a WAV recording"},
    {.option = "--video",
     .help = "the show as a video: .mkv lossless (FFV1 + FLAC) or\n.mp4 (H.264 + AAC)",
     .make = &MakeVideoCapture,
     .needs_font = true,
     .chord_key = 5,
     .chord_alt = true,
     .extension = ".mkv",
     .recording = "a video recording"},
}};

// The column the help of an option starts at.
constexpr std::size_t kHelpColumn = 23;

}  // namespace

std::span<const CaptureFormat> ShowCaptures() {
  return kShowCaptures;
}

// An unknown option gives the table's size, one past the last row, so test the result before
// indexing with it.
std::size_t ShowCaptureIndex(std::string_view option) {
  for (std::size_t i = 0; i < kShowCaptures.size(); ++i) {
    if (kShowCaptures[i].option == option) return i;
  }
  return kShowCaptures.size();
}

std::string CaptureHelp(std::span<const CaptureFormat> table) {
  std::string text;
  for (const CaptureFormat& format : table) {
    std::string line = "  " + std::string(format.option) + " FILE";
    // "  --screen FILE" is 15 characters, so 8 spaces reach column 23. An option name may have at
    // most 16 characters: beyond that the unsigned difference wraps.
    line.append(kHelpColumn - line.size(), ' ');
    for (const char c : format.help) {
      line += c;
      // A line break inside the help, as in --video's, is indented to the same column.
      if (c == '\n') line.append(kHelpColumn, ' ');
    }
    text += line + "\n";
  }
  return text;
}

std::string ChordHelp(std::span<const CaptureFormat> table) {
  std::string text;
  for (const CaptureFormat& format : table) {
    if (format.chord_key == 0) continue;
    // Tests the text, not the row number, so that skipped rows at the front leave no stray comma.
    if (!text.empty()) text += ", ";
    text += ChordName({format.chord_key, format.chord_alt}) + " " + std::string(format.recording);
  }
  return text;
}

}  // namespace host
