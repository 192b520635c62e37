// Fuzzing entry point: any bytes as a VGM file. A file that reads plays a
// few passes of its writes (bounded in machine time) on the board it
// chooses: the writes come in time order, on the chip's rate, inside the
// board's registers, and a refusal is one line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "opl/board.h"
#include "pc/sample_clock.h"
#include "vgm/vgm.h"

namespace {

constexpr std::int64_t kMaxFrames = 4096;
constexpr pc::Nanos kMaxTime = 600 * pc::kNanosPerSecond;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vgm::File file;
  const std::string reason = vgm::Read(std::vector<std::uint8_t>(data, data + size), file);
  if (!reason.empty()) {
    if (reason.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  opl::Board board(file.board, true);
  std::array<std::int16_t, 2 * kMaxFrames> out;
  std::int64_t rendered = 0;
  vgm::Player player(file, 3);
  hsc::TimedWrite w;
  pc::Nanos last = 0;
  while (player.Next(w, kMaxTime)) {
    if (w.time < last || w.reg > 0x1FF || w.time > kMaxTime) __builtin_trap();
    if (file.board == opl::BoardType::kOpl2 && w.reg > 0xFF) __builtin_trap();
    last = w.time;
    const std::int64_t frame = std::min(pc::SampleAt(w.time, file.chip_rate), kMaxFrames);
    if (frame > rendered) {
      board.generate(out.data(), static_cast<std::size_t>(frame - rendered));
      rendered = frame;
    }
    board.write(w.reg, w.value);
  }
  if (file.loops() && vgm::EndTime(file, 2) <= vgm::EndTime(file, 1)) __builtin_trap();
  (void)board.description();
  return 0;
}
