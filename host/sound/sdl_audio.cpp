#include "host/sound/sdl_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "host/sound/playback.h"
#include "host/sound/ring.h"

namespace host {
namespace {

// While the sound drivers are probed: some sound libraries report a
// missing card on standard error themselves, which would show before the
// show or in the terminal it draws on. A run without a device is silent.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

class SdlAudio final : public LiveAudio {
 public:
  explicit SdlAudio(int channels) : ring_(channels) {}
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void Samples(std::span<const std::int16_t> samples) override;
  void Silence() override { playback_->Silence(); }
  void Drain(std::chrono::milliseconds limit) override;
  int DeviceRateHz() const override { return device_rate_hz_; }
  int Channels() const override { return ring_.Channels(); }
  int BufferFrames() const override { return buffer_frames_; }
  double LatencyMs() const override;
  std::uint64_t Underruns() const override { return playback_->Underruns(); }

  static void Callback(void* self, std::uint8_t* stream, int bytes);

  SampleRing ring_;
  std::unique_ptr<Playback> playback_;
  SDL_AudioDeviceID device_ = 0;  // 0 for none
  int device_rate_hz_ = 0;
  int buffer_frames_ = 0;
  int lead_ms_ = 0;
};

}  // namespace

std::string OpenSdlAudio(const LiveAudioOptions& options, std::unique_ptr<LiveAudio>& audio) {
  if (options.channels != 1 && options.channels != 2) {
    return "the live sound has 1 or 2 channels, not " + std::to_string(options.channels);
  }
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("no audio: ") + SDL_GetError();
  auto opened = std::make_unique<SdlAudio>(options.channels);
  SDL_AudioSpec wanted{};
  wanted.freq = options.wanted_rate_hz;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = static_cast<Uint8>(options.channels);
  wanted.samples = static_cast<Uint16>(options.buffer_frames);
  wanted.callback = &SdlAudio::Callback;
  wanted.userdata = opened.get();
  SDL_AudioSpec obtained{};
  // The device's own rate is taken; sample format and channels SDL converts
  // (a mono stream plays on both speakers of a stereo device, a stereo one
  // is mixed down on a mono device).
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    const std::string error = std::string("no audio device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return error;
  }
  opened->device_ = device;
  opened->device_rate_hz_ = obtained.freq;
  opened->buffer_frames_ = obtained.samples;
  opened->lead_ms_ = options.lead_ms;
  // On failure the destructor closes the device.
  if (std::string error =
          Playback::Create(opened->ring_, obtained.freq, options.lead_ms, opened->playback_);
      !error.empty()) {
    return error;
  }
  SDL_PauseAudioDevice(device, 0);
  audio = std::move(opened);
  return {};
}

SdlAudio::~SdlAudio() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // returns once the callback has stopped
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Callback(void* self, std::uint8_t* stream, int bytes) {
  auto& audio = *static_cast<SdlAudio*>(self);
  const std::span<float> out(reinterpret_cast<float*>(stream),
                             static_cast<std::size_t>(bytes) / sizeof(float));
  if (!audio.playback_) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  audio.playback_->Fill(out);
}

void SdlAudio::Samples(std::span<const std::int16_t> samples) {
  ring_.Push(samples);
}

void SdlAudio::Drain(std::chrono::milliseconds limit) {
  playback_->EndOfInput();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (ring_.Size() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // What the callback took last is still in the device's buffer.
  const auto buffer = std::chrono::microseconds(std::int64_t{buffer_frames_} * 1'000'000 /
                                                std::max(device_rate_hz_, 1));
  std::this_thread::sleep_until(std::min(deadline, std::chrono::steady_clock::now() + 2 * buffer));
}

double SdlAudio::LatencyMs() const {
  return lead_ms_ + 1000.0 * buffer_frames_ / std::max(device_rate_hz_, 1);
}

}  // namespace host
