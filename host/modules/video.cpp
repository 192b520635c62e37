// The program's side of the video module: VideoFile::Create loads it.
#include "host/capture/video.h"

namespace host {

namespace {

// The cast relies on the module's table beginning with its ModuleHeader. On an error `module` is
// left as it was.
[[nodiscard]] std::string Load(const VideoModule*& module) {
  const ModuleHeader* header = nullptr;
  if (std::string error = LoadModule("video", header); !error.empty()) return error;
  module = reinterpret_cast<const VideoModule*>(header);
  return {};
}

}  // namespace

// Only the answer is wanted here, so the table is dropped. LoadModule keeps its result, so a later
// Create gets the same answer without loading again.
std::string LoadVideoModule() {
  const VideoModule* module = nullptr;
  return Load(module);
}

std::string VideoFile::Create(const std::string& path, const VideoSettings& settings,
                              std::unique_ptr<VideoFile>& file) {
  const VideoModule* module = nullptr;
  if (std::string error = Load(module); !error.empty()) return error;
  return module->create(path, settings, file);
}

// The audio encoder comes from the video module too, so sound alone also needs that module to
// load.
std::string AudioFile::Create(const std::string& path, const AudioSettings& settings,
                              std::unique_ptr<AudioFile>& file) {
  const VideoModule* module = nullptr;
  if (std::string error = Load(module); !error.empty()) return error;
  return module->create_audio(path, settings, file);
}

}  // namespace host
