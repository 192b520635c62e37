// The video module's encoder (host/capture/video.h), through FFmpeg's
// libraries. The programs reach it through the module; tests may link it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/capture/video.h"

namespace host {

// VideoFile::Create without the module: the module's own factory.
[[nodiscard]] std::string CreateFfmpegVideoFile(const std::string& path,
                                                const VideoSettings& settings,
                                                std::unique_ptr<VideoFile>& file);

// AudioFile::Create without the module: the module's own factory.
[[nodiscard]] std::string CreateFfmpegAudioFile(const std::string& path,
                                                const AudioSettings& settings,
                                                std::unique_ptr<AudioFile>& file);

// The square-pixel picture of an .mp4, before its colours are converted:
// the frame widened by whole pixels (each pixel a sharp block) to the
// smallest multiple at least `size` on each side, then averaged down by
// area to `size`. `rgb` is resized to size.width x size.height x 3.
void ScaleForMp4(const VgaFrame& frame, VideoSize size, std::vector<std::uint8_t>& rgb);

}  // namespace host
