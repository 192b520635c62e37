// Fuzzing entry point: any bytes as a DOSBox Raw OPL capture. A capture that
// reads plays for a bounded time on the board its writes choose, and on
// the OPL3 as well, and is written again (both banks) and must read back to
// the same writes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dro/dro.h"
#include "dro/hardware_choice.h"
#include "opl/board.h"

namespace {

// Samples played at the most on each board: a few tenths of a second's worth
// of writes at their times, then the rest in one run.
constexpr std::uint64_t kMaxFrames = 4096;

void Play(opl::BoardType type, const std::vector<dro::Event>& events) {
  opl::Board board(type, true);
  std::array<std::int16_t, 2 * kMaxFrames> out;
  std::uint64_t rendered = 0;
  const auto render_to = [&](std::uint64_t frame) {
    frame = std::min(frame, kMaxFrames);
    if (frame <= rendered) return;
    board.generate(out.data(), frame - rendered);
    rendered = frame;
  };
  for (const dro::Event& e : events) {
    if (rendered == kMaxFrames) break;
    render_to(e.time_ms * 49'716 / 1000);
    board.write(e.reg9(), e.value);
    render_to(rendered + 1);  // a write a sample, as the renderer paces them
  }
  render_to(kMaxFrames);
  (void)board.description();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dro::ReadResult r = dro::Read(std::span<const std::uint8_t>(data, size));
  if (!r.ok()) {
    if (r.error.empty() || !r.capture.events.empty()) __builtin_trap();
    return 0;
  }
  const opl::BoardType chosen = dro::BoardFor(dro::ChooseHardware(r.capture));
  Play(chosen, r.capture.events);
  if (chosen != opl::BoardType::kOpl3) Play(opl::BoardType::kOpl3, r.capture.events);

  dro::Writer writer(r.capture.hardware);
  for (const dro::Event& e : r.capture.events) {
    if (!writer.Add(e.time_ms, e.reg9(), e.value)) return 0;  // more registers than one file names
  }
  const dro::ReadResult again = dro::Read(writer.Finish(0));
  if (!again.ok() || again.capture.events != r.capture.events ||
      again.capture.hardware != r.capture.hardware) {
    __builtin_trap();
  }
  return 0;
}
