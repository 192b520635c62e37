// A recording as a video file: Matroska with FFV1 frames of the VGA's
// 720 x 400 picture (pixel aspect 20:27, shown at 4:3) and FLAC at the
// chip's rate, both lossless; or MP4 with H.264 in square pixels at 4:3 and
// AAC at 48 kHz. The encoder is FFmpeg's, in the video module
// (host/capture/ffmpeg_video.cpp, loaded at run time: host/modules/module.h),
// so only a run that makes a video loads FFmpeg. The file it writes is a
// capture's (host/capture/capture_file.h): the caller gives it the
// capture's temporary file and gives that its name once Finish says the
// video is whole.
#pragma once

#include <memory>
#include <string>

#include "host/capture/audio.h"
#include "host/capture/video_frames.h"
#include "host/capture/video_settings.h"
#include "host/modules/module.h"

namespace host {

class VideoFile : public VideoEncoder {
 public:
  // Loads the video module and opens the encoders and the file `path` (by
  // name, as FFmpeg's writer reads an MP4 back to put its index first),
  // writes the file's header and gives the video `file`. Returns "", or
  // why not (no video module, a file that cannot be opened, an encoder
  // that is missing).
  [[nodiscard]] static std::string Create(const std::string& path, const VideoSettings& settings,
                                          std::unique_ptr<VideoFile>& file);
  virtual ~VideoFile() = default;

  virtual FrameRate Rate() const = 0;
};

// Loads the video module now (VideoFile::Create would): "" or why not.
[[nodiscard]] std::string LoadVideoModule();

// The video module's table (its hitakey_module()).
struct VideoModule {
  ModuleHeader header;
  std::string (*create)(const std::string& path, const VideoSettings& settings,
                        std::unique_ptr<VideoFile>& file) = nullptr;
  // hitakey-play's --audio file (host/capture/audio.h).
  std::string (*create_audio)(const std::string& path, const AudioSettings& settings,
                              std::unique_ptr<AudioFile>& file) = nullptr;
};

}  // namespace host
