// --video: the show as a video (host/capture/video.h), its frames from the
// recorder around the machine's clock (VideoRecorder, host/capture/video_frames.h),
// its sound from the chip. The window's video recording (Ctrl+Alt+F5 or
// Ctrl+Shift+F5) is the same capture, begun and ended by the key. One
// video at a time: the recorder feeds one encoder.
#pragma once

#include <memory>
#include <string>

#include "host/capture/capture.h"
#include "host/capture/video_settings.h"

namespace host {

// The context's `settings` is the video's VideoSettings (null: the
// Matroska defaults, as the window records); its file is opened by name
// (CaptureContext::write_path), as FFmpeg's writer reads an MP4 back.
[[nodiscard]] std::string MakeVideoCapture(std::FILE* file, const CaptureContext& context,
                                           std::unique_ptr<Capture>& capture);

}  // namespace host
