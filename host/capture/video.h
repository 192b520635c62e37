// A recording as a video file, through FFmpeg's libraries: Matroska with
// FFV1 frames of the VGA's 720 x 400 picture (pixel aspect 20:27, shown at
// 4:3) and FLAC at the chip's rate, both lossless; or MP4 with H.264 in
// square pixels at 4:3 and AAC at 48 kHz. The file is written beside its
// name under a temporary one and takes its name only when it is complete,
// so a file of that name is either a whole video or as it was before.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/capture/video_frames.h"
#include "host/capture/video_settings.h"

namespace host {

class VideoFile final : public VideoEncoder {
 public:
  // Opens the encoders and the temporary file beside `path` and writes the
  // file's header, or returns null with `error` saying why (a folder that
  // cannot be written, an encoder that is missing).
  static std::unique_ptr<VideoFile> Create(const std::string& path, const VideoSettings& settings,
                                           std::string& error);
  // A video not finished is removed.
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  void Frame(const VgaFrame& frame, pc::Nanos t, bool repeat) override;
  void Samples(std::span<const std::int16_t> samples) override;
  // Flushes the encoders, writes the index and gives the file its name.
  std::string Finish(pc::Nanos end) override;

  const std::string& Path() const;
  FrameRate Rate() const;

  struct State;

 private:
  explicit VideoFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The square-pixel picture of an .mp4, before its colours are converted:
// the frame widened by whole pixels (each pixel a sharp block) to the
// smallest multiple at least `size` on each side, then averaged down by
// area to `size`. `rgb` is resized to size.width x size.height x 3.
void ScaleForMp4(const VgaFrame& frame, VideoSize size, std::vector<std::uint8_t>& rgb);

}  // namespace host
