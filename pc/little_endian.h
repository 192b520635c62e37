// Little-endian words and double words, as the PC stores them and as the
// file formats of its world (WAV, DOSBox Raw OPL, PC Screen Font) keep them.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

constexpr std::uint16_t ReadLe16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
constexpr std::uint32_t ReadLe32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(ReadLe16(at)) | static_cast<std::uint32_t>(ReadLe16(at + 2))
                                                        << 16;
}
constexpr void WriteLe16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void WriteLe32(std::uint8_t* at, std::uint32_t value) {
  WriteLe16(at, static_cast<std::uint16_t>(value));
  WriteLe16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
inline void AppendLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  AppendLe16(out, static_cast<std::uint16_t>(value));
  AppendLe16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace pc
