#include "dro/dro.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "pc/little_endian.h"

namespace dro {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
constexpr std::size_t kV1HeaderBytes = 24;  // with a four-byte hardware type
constexpr std::size_t kV2HeaderBytes = 26;  // up to the codemap
constexpr std::size_t kMaxCodemap = 128;
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return pc::ReadLe16(&d[at]);
}
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return pc::ReadLe32(&d[at]);
}
std::string Hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v & 0xFF);
  return text;
}

ReadResult Failure(std::string reason) {
  ReadResult r;
  r.error = std::move(reason);
  return r;
}

ReadResult ReadV2(std::span<const std::uint8_t> file) {
  ReadResult r;
  Capture& c = r.capture;
  c.version_major = 2;
  if (file.size() < kV2HeaderBytes) {
    return Failure("header is cut off: " + std::to_string(file.size()) + " of " +
                   std::to_string(kV2HeaderBytes) + " bytes");
  }
  const std::uint32_t pair_count = U32(file, 12);
  c.length_ms = U32(file, 16);
  switch (file[20]) {
    case 0:
      c.hardware = Hardware::kOpl2;
      break;
    case 1:
      c.hardware = Hardware::kDualOpl2;
      break;
    case 2:
      c.hardware = Hardware::kOpl3;
      break;
    default:
      return Failure("unknown hardware type " + std::to_string(file[20]));
  }
  if (file[21] != 0) return Failure("format " + std::to_string(file[21]) + " is not interleaved");
  if (file[22] != 0)
    return Failure("compression " + std::to_string(file[22]) + " is not supported");
  const std::uint8_t short_code = file[23];
  const std::uint8_t long_code = file[24];
  if (short_code == long_code)
    return Failure("short and long delay codes are both " + Hex(short_code));
  const std::size_t codemap_bytes = file[25];
  if (codemap_bytes > kMaxCodemap) {
    return Failure("codemap of " + std::to_string(codemap_bytes) + " entries, more than 128");
  }
  if (file.size() < kV2HeaderBytes + codemap_bytes) return Failure("codemap is cut off");
  const std::span<const std::uint8_t> codemap = file.subspan(kV2HeaderBytes, codemap_bytes);
  const std::span<const std::uint8_t> data = file.subspan(kV2HeaderBytes + codemap_bytes);
  if (data.size() / 2 < pair_count) {
    return Failure("data holds " + std::to_string(data.size() / 2) + " of the " +
                   std::to_string(pair_count) + " pairs the header counts");
  }
  c.events.reserve(pair_count);
  std::uint64_t now_ms = 0;
  for (std::size_t i = 0; i < pair_count; ++i) {
    const std::uint8_t code = data[2 * i];
    const std::uint8_t value = data[2 * i + 1];
    if (code == short_code) {
      now_ms += value + 1u;
    } else if (code == long_code) {
      now_ms += (value + 1u) * 256u;
    } else {
      const std::size_t index = code & 0x7F;
      if (index >= codemap.size()) {
        return Failure("pair " + std::to_string(i) + " uses code " + Hex(code) +
                       ", past the codemap of " + std::to_string(codemap.size()));
      }
      c.events.push_back({now_ms, static_cast<std::uint8_t>(code >> 7), codemap[index], value});
    }
  }
  return r;
}

ReadResult ReadV1(std::span<const std::uint8_t> file) {
  ReadResult r;
  Capture& c = r.capture;
  c.version_minor = 1;
  if (file.size() < kV1HeaderBytes - 3) {
    return Failure("header is cut off: " + std::to_string(file.size()) + " of " +
                   std::to_string(kV1HeaderBytes) + " bytes");
  }
  c.length_ms = U32(file, 12);
  const std::uint32_t data_bytes = U32(file, 16);
  std::size_t data_at = kV1HeaderBytes;
  if (file.size() < kV1HeaderBytes || file[21] != 0 || file[22] != 0 || file[23] != 0) {
    data_at = kV1HeaderBytes - 3;  // the early one-byte hardware type
  }
  switch (file[20]) {
    case 0:
      c.hardware = Hardware::kOpl2;
      break;
    case 1:
      c.hardware = Hardware::kOpl3;
      break;
    case 2:
      c.hardware = Hardware::kDualOpl2;
      break;
    default:
      return Failure("unknown hardware type " + std::to_string(file[20]));
  }
  if (file.size() - data_at < data_bytes) {
    return Failure("data holds " + std::to_string(file.size() - data_at) + " of the " +
                   std::to_string(data_bytes) + " bytes the header gives");
  }
  const std::span<const std::uint8_t> data = file.subspan(data_at, data_bytes);
  std::uint64_t now_ms = 0;
  std::uint8_t chip = 0;
  std::size_t i = 0;
  const auto cut_off = [&](std::size_t at) {
    return Failure("command at data byte " + std::to_string(at) + " is cut off");
  };
  while (i < data.size()) {
    const std::size_t at = i;
    const std::uint8_t code = data[i++];
    switch (code) {
      case 0x00:
        if (data.size() - i < 1) return cut_off(at);
        now_ms += data[i++] + 1u;
        break;
      case 0x01:
        if (data.size() - i < 2) return cut_off(at);
        now_ms += U16(data, i) + 1u;
        i += 2;
        break;
      case 0x02:
      case 0x03:
        chip = static_cast<std::uint8_t>(code - 0x02);
        break;
      case 0x04:
        if (data.size() - i < 2) return cut_off(at);
        c.events.push_back({now_ms, chip, data[i], data[i + 1]});
        i += 2;
        break;
      default:
        if (data.size() - i < 1) return cut_off(at);
        c.events.push_back({now_ms, chip, code, data[i++]});
        break;
    }
  }
  return r;
}

}  // namespace

ReadResult Read(std::span<const std::uint8_t> file) {
  if (file.size() < 12)
    return Failure("file is " + std::to_string(file.size()) + " bytes, too short for a capture");
  if (!std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
    return Failure("not a DOSBox Raw OPL capture (no DBRAWOPL signature)");
  }
  const std::uint16_t major = U16(file, 8);
  const std::uint16_t minor = U16(file, 10);
  if (major == 2 && minor == 0) return ReadV2(file);
  if (major == 0 && minor == 1) return ReadV1(file);
  return Failure("version " + std::to_string(major) + "." + std::to_string(minor) +
                 " is not supported (0.1 and 2.0 are)");
}

bool Writer::Fail(std::string reason) {
  if (error_.empty()) error_ = std::move(reason);
  return false;
}

bool Writer::AddDelay(std::uint64_t delay_ms) {
  // Count the pairs first, so that a delay that would not fit adds nothing.
  const std::uint64_t long_pairs = delay_ms / 256 / 256 + (delay_ms / 256 % 256 != 0 ? 1 : 0);
  if (pairs_.size() + long_pairs + 1 > kMaxCount || now_ms_ + delay_ms > kMaxCount) {
    return Fail("capture would be longer than its header can count");
  }
  while (delay_ms > 256) {
    const std::uint64_t blocks = std::min<std::uint64_t>(delay_ms / 256, 256);
    pairs_.push_back({kLongDelayMark, static_cast<std::uint8_t>(blocks - 1)});
    delay_ms -= blocks * 256;
  }
  if (delay_ms > 0) pairs_.push_back({kShortDelayMark, static_cast<std::uint8_t>(delay_ms - 1)});
  return true;
}

bool Writer::Add(std::uint64_t time_ms, std::uint8_t reg, std::uint8_t value) {
  if (finished_) return Fail("write after the capture was finished");
  if (time_ms < now_ms_) {
    return Fail("write at " + std::to_string(time_ms) + " ms comes after one at " +
                std::to_string(now_ms_) + " ms");
  }
  if (code_of_register_[reg] < 0 && codemap_.size() == kMaxRegisters) {
    return Fail("more than 126 different registers written");
  }
  if (!AddDelay(time_ms - now_ms_)) return false;
  now_ms_ = time_ms;
  if (code_of_register_[reg] < 0) {
    code_of_register_[reg] = static_cast<std::int16_t>(codemap_.size());
    codemap_.push_back(reg);
  }
  pairs_.push_back({static_cast<std::uint8_t>(code_of_register_[reg]), value});
  return true;
}

std::vector<std::uint8_t> Writer::Finish(std::uint64_t end_ms) {
  if (!finished_ && end_ms > now_ms_ && AddDelay(end_ms - now_ms_)) now_ms_ = end_ms;
  finished_ = true;
  const auto short_code = static_cast<std::uint8_t>(codemap_.size());
  const auto long_code = static_cast<std::uint8_t>(codemap_.size() + 1);
  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  out.reserve(kV2HeaderBytes + codemap_.size() + 2 * pairs_.size());
  pc::AppendLe16(out, 2);
  pc::AppendLe16(out, 0);
  pc::AppendLe32(out, static_cast<std::uint32_t>(pairs_.size()));
  pc::AppendLe32(out, static_cast<std::uint32_t>(now_ms_));
  // The hardware type as version 2.0 numbers it.
  out.push_back(hardware_ == Hardware::kOpl2 ? 0 : hardware_ == Hardware::kDualOpl2 ? 1 : 2);
  out.push_back(0);  // interleaved
  out.push_back(0);  // no compression
  out.push_back(short_code);
  out.push_back(long_code);
  out.push_back(static_cast<std::uint8_t>(codemap_.size()));
  out.insert(out.end(), codemap_.begin(), codemap_.end());
  for (const auto& [code, value] : pairs_) {
    out.push_back(code == kShortDelayMark ? short_code : code == kLongDelayMark ? long_code : code);
    out.push_back(value);
  }
  return out;
}

}  // namespace dro
