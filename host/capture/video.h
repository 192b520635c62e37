// A recording as a video file, through FFmpeg's libraries: Matroska with
// FFV1 frames of the VGA's 720 x 400 picture (pixel aspect 20:27, shown at
// 4:3) and FLAC at the chip's rate, both lossless; or MP4 with H.264 in
// square pixels at 4:3 and AAC at 48 kHz. The file it writes is a
// capture's (host/capture/capture_file.h): the caller gives it the
// capture's temporary file and gives that its name once Finish says the
// video is whole.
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
  // Opens the encoders and the file `path` (by name, as FFmpeg's writer
  // reads an MP4 back to put its index first), writes the file's header
  // and gives the video `file`. Returns "", or why not (a file that cannot
  // be opened, an encoder that is missing).
  static std::string Create(const std::string& path, const VideoSettings& settings,
                            std::unique_ptr<VideoFile>& file);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  void Frame(const VgaFrame& frame, pc::Nanos t, bool repeat) override;
  void Samples(std::span<const std::int16_t> samples) override;
  // Flushes the encoders, writes the index and closes the file.
  std::string Finish(pc::Nanos end) override;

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
