// Small VGM, IMF and RAW files built in the tests (and written out as the
// fuzzers' seeds): the checkpoint files of the formats' notes, and the
// pieces to build others.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hsc/timed_sink.h"
#include "pc/little_endian.h"
#include "pc/sample_clock.h"

namespace test {

using Bytes = std::vector<std::uint8_t>;

// A player's write as the checkpoint tables give it: register, value and
// the chip sample it falls due at.
struct WriteAt {
  std::uint16_t reg;
  std::uint8_t value;
  std::int64_t chip_sample;
  bool operator==(const WriteAt&) const = default;
};

inline void PrintTo(const WriteAt& w, std::ostream* os) {
  *os << std::hex << w.reg << " := " << int{w.value} << std::dec << " at " << w.chip_sample;
}

// Every write of `source` up to `until`, on a chip at `rate`.
inline std::vector<WriteAt> WritesOf(hsc::TimedWriteSource& source, pc::Nanos until,
                                     pc::SampleRate rate = {}) {
  std::vector<WriteAt> writes;
  hsc::TimedWrite w;
  while (source.Next(w, until)) writes.push_back({w.reg, w.value, pc::SampleAt(w.time, rate)});
  return writes;
}

// The same asked for in steps of `step` (a session's pulls): no write is
// lost or changed where a call stops short of it.
inline std::vector<WriteAt> WritesInSteps(hsc::TimedWriteSource& source, pc::Nanos until,
                                          pc::Nanos step, pc::SampleRate rate = {}) {
  std::vector<WriteAt> writes;
  for (pc::Nanos t = -1; t < until + step; t += step) {
    const std::vector<WriteAt> part = WritesOf(source, std::min(t, until), rate);
    writes.insert(writes.end(), part.begin(), part.end());
  }
  return writes;
}

inline void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4);
  pc::WriteLe32(&bytes[at], value);
}

// A VGM file as the notes' checkpoints lay it out: a 128-byte header with
// "Vgm ", the end-of-file field, the version, the data offset 4Ch (data at
// 80h) and the given fields (offset, value); the data; a GD3 tag after it
// when one is given (its offset field set).
inline Bytes Vgm(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> fields,
                 const Bytes& data, const Bytes& tag = {}, std::uint32_t version = 0x151) {
  Bytes file(0x80, 0);
  file[0] = 'V';
  file[1] = 'g';
  file[2] = 'm';
  file[3] = ' ';
  PutLe32(file, 0x08, version);
  PutLe32(file, 0x34, 0x4C);
  for (const auto& [field, value] : fields) PutLe32(file, field, value);
  file.insert(file.end(), data.begin(), data.end());
  if (!tag.empty()) {
    PutLe32(file, 0x14, static_cast<std::uint32_t>(file.size() - 0x14));
    file.insert(file.end(), tag.begin(), tag.end());
  }
  PutLe32(file, 0x04, static_cast<std::uint32_t>(file.size() - 4));
  return file;
}

inline constexpr std::uint32_t kYm3812Clock = 0x50;
inline constexpr std::uint32_t kYm3526Clock = 0x54;
inline constexpr std::uint32_t kY8950Clock = 0x58;
inline constexpr std::uint32_t kYmf262Clock = 0x5C;
inline constexpr std::uint32_t kLoopOffset = 0x1C;

// A GD3 tag of eleven strings (UTF-16 code units each; fewer: empty ones).
inline Bytes Gd3(std::initializer_list<std::u16string_view> strings) {
  Bytes body;
  std::size_t n = 0;
  for (std::u16string_view s : strings) {
    for (char16_t u : s) pc::AppendLe16(body, u);
    pc::AppendLe16(body, 0);
    ++n;
  }
  for (; n < 11; ++n) pc::AppendLe16(body, 0);
  Bytes tag = {'G', 'd', '3', ' ', 0x00, 0x01, 0x00, 0x00};
  pc::AppendLe32(tag, static_cast<std::uint32_t>(body.size()));
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

inline const Bytes kV1Data = {0x5a, 0x01, 0x20, 0x61, 0xdf, 0x02, 0x5a, 0x20, 0x01, 0x63,
                              0x5a, 0x40, 0x10, 0x70, 0x5a, 0x60, 0xf0, 0x7f, 0x62, 0x61,
                              0x00, 0x00, 0x5a, 0xa0, 0x41, 0x61, 0x1a, 0x05, 0x5a, 0xb0,
                              0x32, 0x61, 0x44, 0xac, 0x5a, 0xb0, 0x12, 0x66};

inline Bytes V1() {
  return Vgm({{kYm3812Clock, 3'579'545}}, kV1Data);
}

inline Bytes V2() {
  return Vgm({{kYm3812Clock, 0xC0369E99}, {kLoopOffset, 0x6A}},
             {0x5a, 0x01, 0x20, 0xaa, 0x01, 0x20, 0x5a, 0xb0, 0x32, 0xaa, 0xb0,
              0x31, 0x62, 0x5a, 0xb0, 0x12, 0xaa, 0xb0, 0x11, 0x62, 0x66},
             Gd3({u"Café", u"", u"", u"", u"", u"", u"Zoë", u"", u"", u"A\U0001F3B5"}));
}

inline Bytes V3() {
  return Vgm({{kYmf262Clock, 14'318'180}, {kYm3812Clock, 3'579'545}},
             {0x5f, 0x05, 0x01, 0x5f, 0x04, 0x01, 0x5e, 0xc0, 0x31, 0x5f, 0xc0, 0x32, 0x5a, 0xb0,
              0x32, 0x63, 0x66});
}

inline Bytes V4() {
  return Vgm({{kY8950Clock, 3'579'545}},
             {0x5c, 0x01, 0x20, 0x5c, 0x08, 0x4f, 0x5c, 0x07, 0x01, 0x5c, 0xe0, 0x01,
              0x67, 0x66, 0x88, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,
              0x00, 0x00, 0x00, 0xaa, 0xbb, 0x5c, 0x20, 0x01, 0x80, 0x85, 0x66});
}

inline const Bytes kI1 = {0x00, 0x00, 0x00, 0x00, 0x20, 0x01, 0x00, 0x00, 0xb0, 0x32,
                          0x38, 0x00, 0xb0, 0x12, 0x00, 0x00, 0xa0, 0x41, 0xc8, 0x00};
inline const Bytes kI2 = {0x10, 0x00, 0x20, 0x01, 0x00, 0x00, 0xb0, 0x32, 0x38, 0x00,
                          0xb0, 0x12, 0x00, 0x00, 0xa0, 0x41, 0xc8, 0x00, 0x1a, 0x54,
                          0x75, 0x6e, 0x65, 0x00, 0x4d, 0x65, 0x00, 0x00, 0x47, 0x45,
                          0x4e, 0x49, 0x4d, 0x46, 0x00, 0x00, 0x00};

inline const Bytes kR1 = {0x52, 0x41, 0x57, 0x41, 0x44, 0x41, 0x54, 0x41, 0x9c, 0x2e,
                          0x20, 0x01, 0x01, 0x00, 0x32, 0xb0, 0x02, 0x00, 0x00, 0x02,
                          0xa8, 0x04, 0x12, 0xb0, 0x03, 0x00, 0xff, 0xff};
inline const Bytes kR2 = {0x52, 0x41, 0x57, 0x41, 0x44, 0x41, 0x54, 0x41, 0x9c,
                          0x2e, 0x02, 0x02, 0x01, 0x05, 0x01, 0x02, 0x30, 0xc0,
                          0x02, 0x02, 0x31, 0xc0, 0x01, 0x00, 0xff, 0xff};

// The checkpoint files with the names the fuzzers' seeds get.
inline std::vector<std::pair<std::string, Bytes>> CheckpointFiles() {
  return {{"V1.vgm", V1()}, {"V2.vgm", V2()}, {"V3.vgm", V3()}, {"V4.vgm", V4()},
          {"I1.imf", kI1},  {"I2.imf", kI2},  {"R1.raw", kR1},  {"R2.raw", kR2}};
}

}  // namespace test
