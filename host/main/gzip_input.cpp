/*
 * Loads a file for playing, inflating it first when its leading bytes mark it as gzip. A plain
 * file goes straight to play::Load with the input already opened; a gzip one is read whole,
 * inflated in memory up to a limit, checked for the VGM signature and handed on as bytes. An empty
 * string means success, and a failed inflation leaves no partial output behind.
 */
#include "host/main/gzip_input.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "play/format_player.h"
#include "play/formats.h"
#include "play/input.h"

namespace host {

bool IsGzip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

std::string InflateGzip(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                        std::size_t limit) {
  constexpr std::string_view kDamaged = "VGM: the gzip stream is damaged";
  out.clear();
  z_stream z{};
  // 16 + the largest window: a gzip wrapper, its header and trailer checked.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return "cannot inflate: zlib would not start";
  constexpr std::size_t kPiece = 256 * 1024;
  std::size_t in_at = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    if (z.avail_in == 0 && in_at < bytes.size()) {
      // zlib counts its input in a uInt, so a longer input is fed in several pieces.
      const std::size_t n =
          std::min<std::size_t>(bytes.size() - in_at, std::numeric_limits<uInt>::max());
      z.next_in = const_cast<Bytef*>(bytes.data() + in_at);
      z.avail_in = static_cast<uInt>(n);
      in_at += n;
    }
    // Output may grow to one byte past the limit, so a member of exactly `limit` bytes can still
    // reach its end, while a longer one stops here with the result still Z_OK.
    if (out.size() >= limit + 1) break;
    const std::size_t at = out.size();
    out.resize(std::min(limit + 1, at + kPiece));
    z.next_out = out.data() + at;
    z.avail_out = static_cast<uInt>(out.size() - at);
    result = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    // Input used up and nothing more made: the member is cut short.
    if (result == Z_BUF_ERROR ||
        (result == Z_OK && z.avail_in == 0 && in_at == bytes.size() && z.avail_out != 0)) {
      result = Z_DATA_ERROR;
    }
  }
  inflateEnd(&z);
  // Tested before the result: a stream stopped for its size has not reached its end and would
  // otherwise be called damaged.
  if (out.size() > limit) {
    out.clear();
    return "VGM: the gzip stream inflates to more than " + std::to_string(limit >> 20) + " MiB";
  }
  if (result != Z_STREAM_END) {
    out.clear();
    return std::string(kDamaged);
  }
  return {};
}

std::string LoadPlayFile(const std::string& path, const play::LoadOptions& options,
                         std::unique_ptr<play::Piece>& piece) {
  std::unique_ptr<play::Input> input;
  if (std::string reason = play::Input::Open(path, options.stop, input); !reason.empty()) {
    return reason;
  }
  if (!IsGzip(input->head())) return play::Load(std::move(input), options, piece);
  std::vector<std::uint8_t> packed;
  if (std::string reason = play::ReadWhole(*input, options, packed); !reason.empty()) {
    return path + ": " + reason;
  }
  std::vector<std::uint8_t> plain;
  if (std::string reason = InflateGzip(packed, plain); !reason.empty()) return path + ": " + reason;
  static constexpr std::string_view kVgm = "Vgm ";
  // Other content is refused here, so gzip does not become a wrapper for the other formats.
  if (plain.size() < kVgm.size() || !std::equal(kVgm.begin(), kVgm.end(), plain.begin())) {
    return path + ": not a VGM file: no 'Vgm ' signature (inside its gzip stream)";
  }
  return play::LoadBytes(path, std::move(plain), options, piece);
}

}  // namespace host
