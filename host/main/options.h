// The host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/capture/video_settings.h"
#include "pc/virtual_host.h"

namespace host {

using pc::ScriptedKey;

struct Options {
  bool headless = false;
  bool window = false;
  bool help = false;
  bool version = false;
  std::vector<ScriptedKey> keys;  // in time order
  std::string trace_path;
  std::string screen_path;
  std::string dro_path;
  std::string wav_path;
  std::string png_path;
  std::optional<std::uint32_t> heap_bytes;
  std::string video;  // ends in .mkv or .mp4
  std::optional<int> video_crf;
  std::optional<FrameRate> video_fps;
  std::optional<VideoSize> video_size;
};

// The options, or a one-line message naming what is wrong.
std::variant<Options, std::string> ParseCommandLine(const std::vector<std::string>& args);
// `MS:KEY,MS:KEY,...`; nullopt with `error` set when malformed.
std::optional<std::vector<ScriptedKey>> ParseKeyList(const std::string& list, std::string& error);

extern const char* const kUsage;

}  // namespace host
