// The video module's entry point (host/modules/module.h).
#include "host/capture/ffmpeg_video.h"

namespace {

const host::VideoModule kVideoModule{
    .header = {.abi = host::kModuleAbi, .build = host::kModuleBuild},
    .create = &host::CreateFfmpegVideoFile,
    .create_audio = &host::CreateFfmpegAudioFile,
};

}  // namespace

HITAKEY_MODULE_ENTRY {
  return &kVideoModule.header;
}
