// UTF-8, the form in which the front ends exchange text with the host
// (terminals, window text input, font tables, traces) and in which the page
// art is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// Appends the UTF-8 form of `code_point` (below U+110000) to `out`.
constexpr void AppendUtf8(std::string& out, char32_t code_point) {
  const auto byte = [&](char32_t b) { out += static_cast<char>(b); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | code_point >> 6);
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | code_point >> 12);
    byte(0x80 | (code_point >> 6 & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | code_point >> 18);
    byte(0x80 | (code_point >> 12 & 0x3F));
    byte(0x80 | (code_point >> 6 & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

struct Utf8Sequence {
  enum class Status {
    kComplete,    // `code_point`, `length` bytes long
    kIncomplete,  // a valid start that the text ends inside: wait for more
    kInvalid,     // `length` bytes that form no character (a stray byte, a broken sequence)
  };
  Status status = Status::kInvalid;
  char32_t code_point = 0;
  std::size_t length = 1;
};

// Decodes the sequence that `text` (not empty) starts with. Lead bytes C0h,
// C1h and F5h-FFh never start a sequence; a broken sequence is invalid up
// to the byte that breaks it.
constexpr Utf8Sequence DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t code_point = 0;
  if (lead < 0x80) {
    return {Utf8Sequence::Status::kComplete, lead, 1};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return {Utf8Sequence::Status::kInvalid, 0, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return {Utf8Sequence::Status::kIncomplete, 0, i};
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return {Utf8Sequence::Status::kInvalid, 0, i};
    code_point = code_point << 6 | (next & 0x3F);
  }
  return {Utf8Sequence::Status::kComplete, code_point, length};
}

}  // namespace pc
