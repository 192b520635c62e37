// Writes the writes of a DOSBox Raw OPL capture again as a VGM file, a RAW
// capture and, for an OPL2 capture, an IMF file (type 0, 560 Hz), so that
// hitakey-play can be measured on each format against the capture itself:
//
//   make_format_captures IN.dro OUT      -> OUT.vgm OUT.raw [OUT.imf]
//
// Times move to each format's own unit, rounded (44,100 Hz samples, PIT
// counts of a 1,193-count tick, 560 Hz ticks); registers 00h and 02h, which
// RAW cannot record, are left out of the RAW capture.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dro/dro.h"
#include "dro/hardware_choice.h"
#include "pc/little_endian.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Vgm(const dro::Capture& c, dro::Hardware hardware) {
  Bytes out(0x80, 0);
  out[0] = 'V', out[1] = 'g', out[2] = 'm', out[3] = ' ';
  pc::WriteLe32(&out[0x08], 0x151);
  pc::WriteLe32(&out[0x34], 0x4C);
  if (hardware == dro::Hardware::kOpl3) {
    pc::WriteLe32(&out[0x5C], 14'318'180);
  } else {
    pc::WriteLe32(&out[0x50], 3'579'545 | (hardware == dro::Hardware::kDualOpl2 ? 0xC0000000 : 0));
  }
  std::uint64_t now = 0;
  const auto wait_to = [&](std::uint64_t ms) {
    const auto t = static_cast<std::uint64_t>(std::llround(static_cast<double>(ms) * 44.1));
    while (now < t) {
      const std::uint64_t n = std::min<std::uint64_t>(t - now, 65'535);
      out.insert(out.end(),
                 {0x61, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
      now += n;
    }
  };
  for (const dro::Event& e : c.events) {
    wait_to(e.time_ms);
    const bool opl3 = hardware == dro::Hardware::kOpl3;
    const std::uint8_t command = e.chip == 0 ? (opl3 ? 0x5E : 0x5A) : (opl3 ? 0x5F : 0xAA);
    out.insert(out.end(), {command, e.reg, e.value});
  }
  wait_to(c.events.empty() ? 0 : c.events.back().time_ms);
  out.push_back(0x66);
  pc::WriteLe32(&out[0x04], static_cast<std::uint32_t>(out.size() - 4));
  pc::WriteLe32(&out[0x18], static_cast<std::uint32_t>(now));
  return out;
}

Bytes Raw(const dro::Capture& c) {
  constexpr std::uint16_t kDivisor = 1'193;  // about a millisecond a tick
  Bytes out = {'R', 'A', 'W', 'A', 'D', 'A', 'T', 'A'};
  pc::AppendLe16(out, kDivisor);
  std::uint64_t now = 0;
  int set = 0;
  for (const dro::Event& e : c.events) {
    for (std::uint64_t left = e.time_ms - now; left > 0;) {
      const auto d = static_cast<std::uint8_t>(std::min<std::uint64_t>(left, 255));
      out.insert(out.end(), {d, 0x00});
      left -= d;
    }
    now = e.time_ms;
    if (e.reg == 0x00 || e.reg == 0x02 || e.reg == 0xFF) continue;
    if (e.chip != set) {
      set = e.chip;
      out.insert(out.end(), {static_cast<std::uint8_t>(set + 1), 0x02});
    }
    out.insert(out.end(), {e.value, e.reg});
  }
  out.insert(out.end(), {0xFF, 0xFF});
  return out;
}

Bytes Imf(const dro::Capture& c) {
  Bytes records;
  const auto ticks = [](std::uint64_t ms) {
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(ms) * 0.56));
  };
  for (std::size_t i = 0; i < c.events.size(); ++i) {
    const dro::Event& e = c.events[i];
    const std::uint64_t next =
        i + 1 < c.events.size() ? ticks(c.events[i + 1].time_ms) : ticks(e.time_ms);
    std::uint64_t delay = next - ticks(e.time_ms);
    records.insert(records.end(), {e.reg, e.value});
    pc::AppendLe16(records, static_cast<std::uint16_t>(std::min<std::uint64_t>(delay, 65'535)));
    for (delay = delay > 65'535 ? delay - 65'535 : 0; delay > 0;) {  // a long rest: writes to 00h
      const auto d = static_cast<std::uint16_t>(std::min<std::uint64_t>(delay, 65'535));
      records.insert(records.end(), {0x00, 0x00});
      pc::AppendLe16(records, d);
      delay -= d;
    }
  }
  // Type 0: the records from the start, the first 00 00 00 00.
  Bytes out = {0x00, 0x00, 0x00, 0x00};
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

bool Put(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "make_format_captures: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_format_captures IN.dro OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const dro::ReadResult r = dro::Read(bytes);
  if (!r.ok()) {
    std::fprintf(stderr, "make_format_captures: %s: %s\n", argv[1], r.error.c_str());
    return 1;
  }
  const dro::Hardware hardware = dro::ChooseHardware(r.capture);
  const std::string out = argv[2];
  bool ok = Put(out + ".vgm", Vgm(r.capture, hardware)) && Put(out + ".raw", Raw(r.capture));
  if (hardware == dro::Hardware::kOpl2) ok = ok && Put(out + ".imf", Imf(r.capture));
  return ok ? 0 : 1;
}
