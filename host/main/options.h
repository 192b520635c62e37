// The hitakey command line (host/main/command_line.h parses it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/capture/video_settings.h"
#include "host/terminal/colour_choice.h"
#include "pc/key_list.h"
#include "pc/virtual_host.h"

namespace host {

using pc::ScriptedKey;

struct Options {
  bool headless = false;
  bool window = false;
  bool help = false;
  bool version = false;
  std::vector<ScriptedKey> keys;  // in time order
  // Capture files, one for each row of ShowCaptures() (host/main/captures.h);
  // empty: none, "-": standard output.
  std::vector<std::string> captures;
  const std::string& Capture(std::string_view option) const;
  ColourChoice color = ColourChoice::kAuto;  // --color
  std::optional<std::string> dos_dir;        // none: a private folder, removed at the end
  std::optional<std::uint32_t> heap_bytes;
  std::optional<int> video_crf;         // .mp4 only; none: kDefaultCrf
  std::optional<FrameRate> video_fps;   // none: the format's own
  std::optional<VideoSize> video_size;  // .mp4 only; none: kDefaultMp4Size
};

// The most free memory a DOS program can find: all of the 640 KB.
inline constexpr std::uint32_t kMaxHeapBytes = 655'360;

// Parses the arguments after the program's name. Returns "" or a one-line
// reason (without the program's name).
[[nodiscard]] std::string ParseCommandLine(std::span<const std::string> args, Options& options);

// The text of --help.
const std::string& Usage();
extern const std::string kVersion;  // "hitakey 1.0.0"

}  // namespace host
