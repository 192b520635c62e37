// DOSBox Raw OPL captures built in a test, with writes to either bank.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dro_test {

// A write of a capture built here: bank (or chip) 0 or 1, register, value.
struct CaptureWrite {
  std::uint8_t bank;
  std::uint8_t reg;
  std::uint8_t value;
};

// A version 2.0 capture: codemap of the registers in their order of first
// use, short and long delay codes after it, one write a millisecond apart,
// then `tail_ms` (at most 256) of silence.
inline std::vector<std::uint8_t> CaptureV2(std::uint8_t hardware,
                                           const std::vector<CaptureWrite>& writes,
                                           unsigned tail_ms = 0) {
  std::vector<std::uint8_t> codemap;
  std::vector<std::uint8_t> pairs;
  for (const CaptureWrite& w : writes) {
    auto at = std::find(codemap.begin(), codemap.end(), w.reg);
    if (at == codemap.end()) at = codemap.insert(codemap.end(), w.reg);
    const auto code = static_cast<std::uint8_t>((at - codemap.begin()) | (w.bank << 7));
    pairs.insert(pairs.end(), {code, w.value, 0, 0});  // the write, then 1 ms
  }
  const auto short_delay = static_cast<std::uint8_t>(codemap.size());
  for (std::size_t i = 2; i < pairs.size(); i += 4) pairs[i] = short_delay;
  if (tail_ms > 0) pairs.insert(pairs.end(), {short_delay, static_cast<std::uint8_t>(tail_ms - 1)});
  const auto count = static_cast<std::uint32_t>(pairs.size() / 2);
  const auto length_ms = static_cast<std::uint32_t>(writes.size() + tail_ms);
  std::vector<std::uint8_t> file = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0, 0, 0};
  for (const std::uint32_t v : {count, length_ms}) {
    for (int b = 0; b < 4; ++b) file.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  }
  file.insert(file.end(), {hardware, 0, 0, short_delay, static_cast<std::uint8_t>(short_delay + 1),
                           static_cast<std::uint8_t>(codemap.size())});
  file.insert(file.end(), codemap.begin(), codemap.end());
  file.insert(file.end(), pairs.begin(), pairs.end());
  return file;
}

// A version 0.1 capture with a four-byte hardware type; 02h and 03h select
// the bank before each write.
inline std::vector<std::uint8_t> CaptureV01(std::uint8_t hardware,
                                            const std::vector<CaptureWrite>& writes) {
  std::vector<std::uint8_t> data;
  for (const CaptureWrite& w : writes) {
    data.push_back(static_cast<std::uint8_t>(0x02 + w.bank));
    if (w.reg < 0x05) data.push_back(0x04);
    data.insert(data.end(), {w.reg, w.value, 0x00, 0x00});  // the write, then 1 ms
  }
  std::vector<std::uint8_t> file = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 0, 0, 1, 0};
  for (const std::uint32_t v :
       {static_cast<std::uint32_t>(writes.size()), static_cast<std::uint32_t>(data.size()),
        static_cast<std::uint32_t>(hardware)}) {
    for (int b = 0; b < 4; ++b) file.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  }
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace dro_test
