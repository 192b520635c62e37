// A gzip-compressed input (a VGZ: a VGM file as one gzip member), inflated
// before the core reads it, which needs the standard library alone. The web
// page does the same with the browser's own DecompressionStream("gzip").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "play/piece.h"

namespace host {

// The most a member may inflate to: far above any OPL file.
inline constexpr std::size_t kMaxInflatedBytes = 64u << 20;

// Whether `bytes` begin as a gzip member does (1Fh 8Bh), whatever the name.
bool IsGzip(std::span<const std::uint8_t> bytes);

// Inflates the gzip member `bytes` begin with into `out`, its CRC-32 and
// length checked. Returns "" or the one-line reason.
[[nodiscard]] std::string InflateGzip(std::span<const std::uint8_t> bytes,
                                      std::vector<std::uint8_t>& out,
                                      std::size_t limit = kMaxInflatedBytes);

// play::LoadFile for hitakey-play: a file that is a gzip member is inflated
// first and must hold a VGM file (a VGZ); any other file is loaded as it is.
// Returns "" or a one-line reason starting with the path.
[[nodiscard]] std::string LoadPlayFile(const std::string& path, const play::LoadOptions& options,
                                       std::unique_ptr<play::Piece>& piece);

}  // namespace host
