// Chip samples as a WAV file: 16-bit PCM, mono or stereo (frames of left,
// right), at the chip's own rate.
//
//   0   "RIFF", u32 file bytes - 8, "WAVE"
//   12  "fmt ", u32 16, u16 1 (PCM), u16 channels, u32 rate, u32 bytes per
//       second, u16 bytes per frame, u16 bits per sample
//   36  "data", u32 data bytes, then the samples, little-endian
//
// The file is written as the samples come. The two sizes start as FFFFFFFFh,
// which readers of a stream take as "to the end", and are patched by Finish
// when the file can seek (not on a pipe).
#pragma once

#include "host/capture/capture.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "sound/opl_render.h"

namespace host {

inline constexpr std::size_t kWavHeaderBytes = 44;

class WavWriter final : public SampleSink {
 public:
  // The most samples (values, not frames) the header's 32-bit sizes can
  // count: about 12 hours of mono at 49,716 Hz, 6 of stereo.
  static constexpr std::uint64_t kMaxSamples = (0xFFFF'FFFFull - 36) / 2;

  // Writes the header to `file`, which stays the caller's and must be open
  // for writing until Finish. `channels`: 1, or 2 for interleaved frames.
  WavWriter(std::FILE* file, int rate_hz, int channels = 1);
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void Samples(std::span<const std::int16_t> samples) override;

  // Writes what is buffered and patches the sizes. Returns an empty string,
  // or a one-line reason why the file is not complete.
  [[nodiscard]] std::string Finish();

  // Values written: frames x channels.
  std::uint64_t SamplesWritten() const { return samples_; }
  int channels() const { return channels_; }

 private:
  void Flush();

  std::FILE* file_ = nullptr;
  std::uint32_t rate_hz_ = 0;
  std::uint16_t channels_ = 1;
  std::uint64_t max_samples_ = kMaxSamples;  // whole frames
  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t samples_ = 0;
  bool write_failed_ = false;
  bool too_long_ = false;
  bool finished_ = false;
};

// --wav: the chip's sound, at its rate, with the context's channels. A
// recording begun mid-run holds the sound from its start on.
[[nodiscard]] std::string MakeWavCapture(std::FILE* file, const CaptureContext& context,
                                         std::unique_ptr<Capture>& capture);

}  // namespace host
