// hitakey-play's --audio: the sound alone in a compressed or lossless file
// (host/capture/video_settings.h names the formats). FLAC keeps the chip's
// 49,716 Hz and its 16-bit samples, so it decodes to the --wav file's
// samples; Opus, Vorbis and MP3 take the sound converted to 48 kHz. The
// encoders are FFmpeg's, in the video module (host/capture/ffmpeg_video.cpp,
// loaded at run time: host/modules/module.h), so only a run that writes
// such a file loads FFmpeg; a .wav is the --wav capture and needs none.
#pragma once

#include <memory>
#include <string>

#include "host/capture/video_settings.h"
#include "sound/opl_render.h"

namespace host {

struct AudioSettings {
  AudioFormat format = AudioFormat::kFlac;
  int channels = 1;  // 1, or 2 for interleaved frames
  // Tags, where the music has them (empty: none).
  std::string title;
  std::string author;
};

class AudioFile : public SampleSink {
 public:
  // Loads the video module and opens the encoder and the file `path` (by
  // name) and writes the file's header. Returns "", or why not (no video
  // module, a file that cannot be opened, an encoder that is missing).
  [[nodiscard]] static std::string Create(const std::string& path, const AudioSettings& settings,
                                          std::unique_ptr<AudioFile>& file);
  virtual ~AudioFile() = default;
  // Flushes the encoder and closes the file: "" or why it is not whole.
  [[nodiscard]] virtual std::string Finish() = 0;
};

}  // namespace host
