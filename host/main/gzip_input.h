// A gzip-compressed input (a VGZ: a VGM file as one gzip member), inflated
// before the core reads it, which needs the standard library alone. The web
// page does the same with the browser's own DecompressionStream("gzip").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

}  // namespace host
