/*
 * Picks the writer of a sound capture from the extension of the context's name. WAV is handed on
 * with the already open file; the other formats go to an AudioFile, which a thin Capture adapter
 * owns, feeding it samples as they come and closing it at the end. Errors travel back as text,
 * empty for success.
 */
#include "host/main/audio_capture.h"

#include "host/capture/audio.h"
#include "host/capture/wav.h"

namespace host {
namespace {

class AudioCapture final : public Capture {
 public:
  explicit AudioCapture(std::unique_ptr<AudioFile> file) : file_(std::move(file)) {}

  std::string Begin(const CaptureStart&) override { return {}; }
  void Samples(std::span<const std::int16_t> samples) override { file_->Samples(samples); }
  bool TakesSound() const override { return true; }
  std::string Finish(const CaptureEnd&) override { return file_->Finish(); }

 private:
  std::unique_ptr<AudioFile> file_;
};

}  // namespace

std::string MakeAudioCapture(std::FILE* file, const CaptureContext& context,
                             std::unique_ptr<Capture>& capture) {
  const std::optional<AudioFormat> format = AudioFormatOfPath(context.name);
  if (!format) return "not a .wav, .flac, .opus, .ogg or .mp3 file";
  if (*format == AudioFormat::kWav) return MakeWavCapture(file, context, capture);
  AudioSettings settings;
  settings.format = *format;
  settings.channels = context.channels;
  settings.title = context.title;
  settings.author = context.author;
  std::unique_ptr<AudioFile> audio;
  // The encoder opens write_path itself, so `file` plays no part here. On an error `capture` stays
  // as it was.
  if (std::string error = AudioFile::Create(context.write_path, settings, audio); !error.empty()) {
    return error;
  }
  capture = std::make_unique<AudioCapture>(std::move(audio));
  return {};
}

}  // namespace host
