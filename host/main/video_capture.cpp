/*
 * Records the screen into a video file as one capture. MakeVideoCapture creates the encoder's file
 * first, so an error there is returned before a capture exists. Begin then lends that file to the
 * machine's recorder, which it does not own, and Finish stops the recorder.
 */
#include "host/main/video_capture.h"

#include "host/capture/video.h"
#include "host/capture/video_frames.h"

namespace host {
namespace {

class VideoCapture final : public Capture {
 public:
  explicit VideoCapture(std::unique_ptr<VideoFile> file) : file_(std::move(file)) {}

  std::string Begin(const CaptureStart& start) override {
    if (start.video == nullptr) return "no screen to record";
    if (start.video->Recording()) return "a video is being made already";
    recorder_ = start.video;
    recorder_->Start(*file_, file_->Rate(), start.now);
    return {};
  }
  std::string Finish(const CaptureEnd& end) override {
    // recorder_ is still null when Begin refused, so a recording begun by another capture is not
    // stopped from here.
    if (recorder_ == nullptr || end.video == nullptr) return "no screen to record";
    return recorder_->Stop(*end.video, end.now, end.phase);
  }

 private:
  std::unique_ptr<VideoFile> file_;
  VideoRecorder* recorder_ = nullptr;
};

}  // namespace

std::string MakeVideoCapture(std::FILE*, const CaptureContext& context,
                             std::unique_ptr<Capture>& capture) {
  // The settings pointer carries no type of its own, so it must point at a VideoSettings.
  const VideoSettings settings = context.settings != nullptr
                                     ? *static_cast<const VideoSettings*>(context.settings)
                                     : MakeVideoSettings(VideoFormat::kMatroska);
  std::unique_ptr<VideoFile> file;
  if (std::string error = VideoFile::Create(context.write_path, settings, file); !error.empty()) {
    return error;
  }
  capture = std::make_unique<VideoCapture>(std::move(file));
  return {};
}

}  // namespace host
