// What a video capture is made of: its format (from the file's extension),
// the machine moments its frames show, and for H.264 its size and quality.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vga/vga_frame.h"

namespace host {

// Frames a second as an exact fraction.
struct FrameRate {
  std::int64_t num = 0;
  std::int64_t den = 1;
  bool operator==(const FrameRate&) const = default;
};

// The VGA's own refresh in mode 3: 28,322,000 / (900 x 449) =
// 28,322,000 / 404,100, which is 283,220 / 4,041 in lowest terms (both share
// 100): 70.0866 frames a second. A video at this rate holds every picture
// the monitor showed.
inline constexpr FrameRate kVgaRefreshRate{kDotClockHz / 100, kDotsPerFrame / 100};
static_assert(kVgaRefreshRate.num * 100 == kDotClockHz &&
              kVgaRefreshRate.den * 100 == kDotsPerFrame);

// Rates given on the command line: a whole number ("60"), a decimal
// ("29.97"), a fraction ("30000/1001") or "vga" for the refresh above;
// between 1 and 1,000 frames a second, terms of at most 1,000,000.
std::optional<FrameRate> ParseFrameRate(std::string_view text);

enum class VideoFormat {
  kMatroska,  // .mkv: FFV1 frames of 720 x 400 and FLAC at the chip's rate, lossless
  kMp4,       // .mp4: H.264 in square pixels and AAC at 48 kHz, for players everywhere
};

// The format a file name asks for by its extension (.mkv, .mp4, in any
// case); nullopt for any other name.
std::optional<VideoFormat> VideoFormatOfPath(std::string_view path);

// hitakey-play's --audio: the sound alone, in the format its name's
// extension names (host/capture/audio.h).
enum class AudioFormat {
  kWav,     // .wav: the --wav file, byte for byte
  kFlac,    // .flac: 16-bit at the chip's rate, lossless
  kOpus,    // .opus: Opus in Ogg, at 48 kHz
  kVorbis,  // .ogg: Vorbis in Ogg, at 48 kHz
  kMp3,     // .mp3: MPEG layer III, at 48 kHz, with an ID3v2 tag
};

// The format a file name asks for by its extension (.wav, .flac, .opus,
// .ogg, .mp3, in any case); nullopt for any other name.
std::optional<AudioFormat> AudioFormatOfPath(std::string_view path);

struct VideoSize {
  int width = 0;
  int height = 0;
  bool operator==(const VideoSize&) const = default;
};

// "WxH": even numbers (H.264's 4:2:0 colour halves both) from 16 to 8,192.
std::optional<VideoSize> ParseVideoSize(std::string_view text);

inline constexpr VideoSize kDefaultMp4Size{1440, 1080};
inline constexpr FrameRate kDefaultMp4Rate{60, 1};
inline constexpr int kDefaultCrf = 18;
inline constexpr int kMaxCrf = 51;
inline constexpr int kMp4AudioRateHz = 48000;

struct VideoSettings {
  VideoFormat format = VideoFormat::kMatroska;
  FrameRate rate = kVgaRefreshRate;
  VideoSize size{kFrameWidthPixels, kFrameHeightPixels};  // the picture as encoded
  int crf = kDefaultCrf;                                  // H.264 only
  int channels = 1;  // the sound: 1, or 2 interleaved (hitakey-play's stereo files)
};

// The settings for `format` with the defaults where nothing was given: the
// VGA's refresh and its 720 x 400 frame for Matroska, 60 frames a second at
// 1440 x 1080 for MP4.
VideoSettings MakeVideoSettings(VideoFormat format, std::optional<FrameRate> rate = {},
                                std::optional<VideoSize> size = {}, std::optional<int> crf = {});

}  // namespace host
