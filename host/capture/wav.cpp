/*
 * Collects 16-bit samples in a buffer and writes them as a PCM WAV file. The header goes out first
 * with placeholder sizes, since the length is not known until the end and the output may be a
 * pipe. Samples fills the buffer and Flush empties it; Finish writes the remainder, then seeks
 * back to put the real sizes in if the file allows it. A failed write is remembered and reported
 * by Finish.
 */
#include "host/capture/wav.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/little_endian.h"

namespace host {
namespace {

constexpr std::uint32_t kUnknownSize = 0xFFFF'FFFF;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBytesPerSample = kBitsPerSample / 8;

std::array<std::uint8_t, kWavHeaderBytes> Header(std::uint32_t rate_hz, std::uint16_t channels,
                                                 std::uint32_t riff_bytes,
                                                 std::uint32_t data_bytes) {
  // Bytes for one sample of each channel: 2 x 2 = 4 for stereo, so at 48,000 Hz the byte rate
  // below is 192,000.
  const auto frame_bytes = static_cast<std::uint16_t>(channels * kBytesPerSample);
  std::array<std::uint8_t, kWavHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  pc::WriteLe32(&h[4], riff_bytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  pc::WriteLe32(&h[16], 16);
  pc::WriteLe16(&h[20], 1);  // PCM
  pc::WriteLe16(&h[22], channels);
  pc::WriteLe32(&h[24], rate_hz);
  pc::WriteLe32(&h[28], rate_hz * frame_bytes);
  pc::WriteLe16(&h[32], frame_bytes);
  pc::WriteLe16(&h[34], kBitsPerSample);
  std::memcpy(&h[36], "data", 4);
  pc::WriteLe32(&h[40], data_bytes);
  return h;
}

}  // namespace

// Any channel count but 2 is taken as 1. The limit is rounded down to a multiple of the channels,
// so a cut never splits a stereo pair; channels_ must be declared before max_samples_, which is
// computed from it.
WavWriter::WavWriter(std::FILE* file, int rate_hz, int channels)
    : file_(file),
      rate_hz_(static_cast<std::uint32_t>(rate_hz)),
      channels_(static_cast<std::uint16_t>(channels == 2 ? 2 : 1)),
      max_samples_(kMaxSamples - kMaxSamples % channels_) {
  // The header takes the start of the buffer, so a recording without samples still gets one.
  const auto header = Header(rate_hz_, channels_, kUnknownSize, kUnknownSize);
  std::memcpy(buffer_.data(), header.data(), header.size());
  buffered_ = header.size();
}

void WavWriter::Samples(std::span<const std::int16_t> samples) {
  if (finished_) return;
  std::size_t count = samples.size();
  if (count > max_samples_ - samples_) {
    count = static_cast<std::size_t>(max_samples_ - samples_);
    too_long_ = true;
  }
  for (std::size_t at = 0; at < count;) {
    // Flushing when not even one sample fits makes `fit` at least 1, so the loop always advances.
    if (buffered_ + kBytesPerSample > buffer_.size()) Flush();
    const std::size_t fit = std::min(count - at, (buffer_.size() - buffered_) / kBytesPerSample);
    std::uint8_t* to = buffer_.data() + buffered_;
    for (std::size_t i = 0; i < fit; ++i) {
      pc::WriteLe16(to + kBytesPerSample * i, static_cast<std::uint16_t>(samples[at + i]));
    }
    buffered_ += kBytesPerSample * fit;
    at += fit;
  }
  samples_ += count;
}

void WavWriter::Flush() {
  if (buffered_ == 0) return;
  // After a failed write later blocks are dropped, so nothing lands after a gap.
  if (!write_failed_ && std::fwrite(buffer_.data(), 1, buffered_, file_) != buffered_) {
    write_failed_ = true;
  }
  buffered_ = 0;
}

std::string WavWriter::Finish() {
  if (finished_) return {};
  finished_ = true;
  Flush();
  if (write_failed_ || std::fflush(file_) != 0) {
    return std::string("could not write the sound: ") + std::strerror(errno);
  }
  const auto data_bytes = static_cast<std::uint32_t>(samples_ * kBytesPerSample);
  // A pipe cannot seek: its header keeps the sizes that mean "to the end".
  if (std::fseek(file_, 0, SEEK_SET) == 0) {
    // The RIFF size leaves out the file's first 8 bytes: 44 - 8 = 36 header bytes plus the data,
    // so 1,000 mono samples give 2,036 and 2,000.
    const auto header = Header(rate_hz_, channels_, data_bytes + 36, data_bytes);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
        std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_END) != 0) {
      return std::string("could not write the sound's header: ") + std::strerror(errno);
    }
  }
  // Tested last, so a cut file has its real sizes by then where it can seek.
  if (too_long_) {
    return channels_ == 1 ? "the sound is longer than a WAV file can hold; it was cut at 12 hours"
                          : "the sound is longer than a WAV file can hold; it was cut at 6 hours";
  }
  return {};
}

namespace {

class WavCapture final : public Capture {
 public:
  WavCapture(std::FILE* file, int channels) : writer_(file, kChipRateHz, channels) {}
  std::string Begin(const CaptureStart& start) override {
    // What sounded before it began is not in it.
    if (start.sound != nullptr) start.sound->RenderTo(start.now);
    return {};
  }
  bool TakesSound() const override { return true; }
  void Samples(std::span<const std::int16_t> samples) override { writer_.Samples(samples); }
  std::string Finish(const CaptureEnd&) override { return writer_.Finish(); }

 private:
  WavWriter writer_;
};

}  // namespace

std::string MakeWavCapture(std::FILE* file, const CaptureContext& context,
                           std::unique_ptr<Capture>& capture) {
  capture = std::make_unique<WavCapture>(file, context.channels);
  return {};
}

}  // namespace host
