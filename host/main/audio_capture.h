// --audio: hitakey-play's sound in the format its name's extension names
// (host/capture/audio.h): a .wav is the --wav capture; a .flac, .opus, .ogg
// or .mp3 is FFmpeg's, in the video module, tagged with the context's title
// and author.
#pragma once

#include <memory>
#include <string>

#include "host/capture/capture.h"

namespace host {

// The file of a compressed format is opened by name
// (CaptureContext::write_path), as FFmpeg's writers open theirs.
[[nodiscard]] std::string MakeAudioCapture(std::FILE* file, const CaptureContext& context,
                                           std::unique_ptr<Capture>& capture);

}  // namespace host
