/*
 * Turns command-line text and file names into the settings of a video or sound file. The parsers
 * return nullopt for text they cannot take whole, so no partly read value gets out. Frame rates
 * other than "vga" end in Reduced, which puts the fraction in lowest terms and applies the limits.
 * MakeVideoSettings lays the given values over the format's defaults and does no range checks of
 * its own.
 */
#include "host/capture/video_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <numeric>
#include <string>

namespace host {
namespace {

constexpr std::int64_t kMaxRateTerm = 1'000'000;
constexpr std::int64_t kMaxFramesPerSecond = 1000;
constexpr int kMinVideoSide = 16;
constexpr int kMaxVideoSide = 8192;

// The number must reach the end of the text: from_chars stops at the first other character, so
// "60fps" is refused, as are empty text, numbers beyond 64 bits and negative ones.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0) {
    return {};
  }
  return value;
}

std::optional<FrameRate> Reduced(std::int64_t num, std::int64_t den) {
  if (num <= 0 || den <= 0) return {};
  const std::int64_t common = std::gcd(num, den);
  const FrameRate rate{num / common, den / common};
  // The limits apply to the reduced terms, so 2000000/40000 passes as 50/1. With den at most
  // 1,000,000 here, the product in the next test cannot overflow.
  if (rate.num > kMaxRateTerm || rate.den > kMaxRateTerm) return {};
  if (rate.num < rate.den || rate.num > kMaxFramesPerSecond * rate.den) return {};
  return rate;
}

}  // namespace

std::optional<FrameRate> ParseFrameRate(std::string_view text) {
  if (text == "vga") return kVgaRefreshRate;
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto num = WholeNumber(text.substr(0, slash));
    const auto den = WholeNumber(text.substr(slash + 1));
    if (!num || !den) return {};
    return Reduced(*num, *den);
  }
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) {
    const auto whole = WholeNumber(text);
    return whole ? Reduced(*whole, 1) : std::nullopt;
  }
  const std::string_view fraction = text.substr(point + 1);
  // Six digits keep the scale within 1,000,000; a bare trailing point, as in "30.", is refused.
  if (fraction.empty() || fraction.size() > 6) return {};
  const auto whole = WholeNumber(text.substr(0, point));
  const auto digits = WholeNumber(fraction);
  // Bounding the whole part first keeps the multiplication below from overflowing 64 bits.
  if (!whole || !digits || *whole > kMaxFramesPerSecond) return {};
  std::int64_t scale = 1;
  for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
  // "29.97" gives 29 x 100 + 97 over 100, or 2997/100; "23.976" gives 23976/1000, reduced to
  // 2997/125.
  return Reduced(*whole * scale + *digits, scale);
}

namespace {

// The extension of the name's last part, in lower case; empty for a name
// with none, or that is only an extension (".mkv" names no file of that kind).
std::string LowerExtensionOf(std::string_view path) {
  // Only the part after the last slash counts, so a dot in a directory name is not taken for an
  // extension.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  // The parameter is unsigned char because tolower is undefined for negative values other than
  // EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

std::optional<VideoFormat> VideoFormatOfPath(std::string_view path) {
  const std::string extension = LowerExtensionOf(path);
  if (extension == "mkv") return VideoFormat::kMatroska;
  if (extension == "mp4") return VideoFormat::kMp4;
  return {};
}

std::optional<AudioFormat> AudioFormatOfPath(std::string_view path) {
  const std::string extension = LowerExtensionOf(path);
  if (extension == "wav") return AudioFormat::kWav;
  if (extension == "flac") return AudioFormat::kFlac;
  if (extension == "opus") return AudioFormat::kOpus;
  if (extension == "ogg") return AudioFormat::kVorbis;
  if (extension == "mp3") return AudioFormat::kMp3;
  return {};
}

std::optional<VideoSize> ParseVideoSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return {};
  const auto width = WholeNumber(text.substr(0, x));
  const auto height = WholeNumber(text.substr(x + 1));
  if (!width || !height) return {};
  for (const std::int64_t side : {*width, *height}) {
    if (side < kMinVideoSide || side > kMaxVideoSide || side % 2 != 0) return {};
  }
  return VideoSize{static_cast<int>(*width), static_cast<int>(*height)};
}

VideoSettings MakeVideoSettings(VideoFormat format, std::optional<FrameRate> rate,
                                std::optional<VideoSize> size, std::optional<int> crf) {
  VideoSettings settings;
  settings.format = format;
  if (format == VideoFormat::kMp4) {
    settings.rate = kDefaultMp4Rate;
    settings.size = kDefaultMp4Size;
  }
  if (rate) settings.rate = *rate;
  // A size given for Matroska is ignored: its frames keep the struct's default size.
  if (size && format == VideoFormat::kMp4) settings.size = *size;
  if (crf) settings.crf = *crf;
  return settings;
}

}  // namespace host
