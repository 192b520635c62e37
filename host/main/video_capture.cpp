#include "host/main/video_capture.h"

#include <unistd.h>

#include <cstdio>

#include "host/capture/numbered_file.h"

namespace host {

std::string VideoCapture::Open(const std::string& name, const CaptureFile& output,
                               const VideoSettings& settings) {
  name_ = name;
  const std::string why = VideoFile::Create(output.WritePath(), settings, file_);
  return why.empty() ? why : "cannot write the --video file '" + name + "': " + why;
}

pc::Host& VideoCapture::Watch(pc::Host& clock, const CellGlyphs& glyphs, OplRenderer& sound) {
  recorder_.emplace(clock, glyphs, &sound);
  sound.AddSink(&*recorder_);
  if (file_) recorder_->Start(*file_, file_->Rate(), 0);
  return *recorder_;
}

void VideoCapture::Toggle(const pc::Machine& machine, const std::string& directory) {
  if (!recorder_) return;
  if (file_) {
    std::fprintf(stderr, "hitakey: the show goes to %s already\n", name_.c_str());
    return;
  }
  if (recording_) {
    const std::string path = claimed_;
    const std::int64_t frames = recorder_->FramesMade();
    const std::string error = Stop(machine, BlinkPhaseAt(machine.Now()));
    if (error.empty()) {
      std::fprintf(stderr, "hitakey: recorded %s (%lld frames)\n", path.c_str(),
                   static_cast<long long>(frames + 1));
    } else {
      std::fprintf(stderr, "hitakey: no recording: %s\n", error.c_str());
    }
    return;
  }
  // The name is claimed by creating it empty; the whole recording takes it
  // at its end.
  std::FILE* claimed = nullptr;
  std::string error = CreateNumberedFile(directory, ".mkv", claimed, claimed_);
  if (!error.empty()) {
    std::fprintf(stderr, "hitakey: no recording: %s\n", error.c_str());
    return;
  }
  std::fclose(claimed);
  // The encoder writes beside the claimed name, as a capture is written.
  if (error = recording_output_.Open({"Ctrl+Alt+F5", claimed_}); !error.empty()) {
    ::unlink(claimed_.c_str());
    std::fprintf(stderr, "hitakey: no recording: %s\n", error.c_str());
    return;
  }
  const VideoSettings settings = MakeVideoSettings(VideoFormat::kMatroska);
  if (error = VideoFile::Create(recording_output_.WritePath(), settings, recording_);
      !error.empty()) {
    recording_output_.Discard();
    ::unlink(claimed_.c_str());
    std::fprintf(stderr, "hitakey: no recording: %s: %s\n", claimed_.c_str(), error.c_str());
    return;
  }
  recorder_->Start(*recording_, settings.rate, machine.Now());
  std::fprintf(stderr, "hitakey: recording %s (Ctrl+Alt+F5 or Ctrl+Shift+F5 stops)\n",
               claimed_.c_str());
}

std::string VideoCapture::Stop(const pc::Machine& machine, BlinkPhase closing_phase) {
  std::string error = recorder_->Stop(machine.Video(), machine.Now(), closing_phase);
  if (recording_) {
    recording_.reset();
    if (error.empty()) error = recording_output_.Commit();
    // A recording that failed leaves no file behind, not even its name.
    if (!error.empty()) {
      recording_output_.Discard();
      ::unlink(claimed_.c_str());
    }
  }
  return error;
}

bool VideoCapture::Finish(const pc::Machine& machine) {
  if (!recorder_ || !recorder_->Recording()) return true;
  const bool window_recording = recording_ != nullptr;
  const std::string path = window_recording ? claimed_ : name_;
  const std::string error = Stop(machine, BlinkPhase{});
  if (window_recording) {
    if (error.empty()) {
      std::fprintf(stderr, "hitakey: recorded %s\n", path.c_str());
    } else {
      std::fprintf(stderr, "hitakey: no recording: %s\n", error.c_str());
    }
    return true;
  }
  if (!error.empty()) std::fprintf(stderr, "hitakey: --video: %s\n", error.c_str());
  return error.empty();
}

}  // namespace host
