// Timed register writes into a DOSBox Raw OPL v2.0 capture: the one adapter
// from machine time to the capture's millisecond delays, for the player's
// writes (hitakey-play) and the machine's (hitakey --dro) alike.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "dro/dro.h"
#include "dro/hardware_choice.h"
#include "hsc/timed_sink.h"

namespace hsc {

// Collects the writes (both banks) with their times rounded to the nearest
// millisecond and writes the capture, of the hardware type given, to the file
// at Finish. Where the writes name more registers than a capture's codemap
// holds (126), as a player's reset of every register does, the writes that
// change nothing (a register given the value it holds, every register 0 at
// the start) are left out; the capture then plays the same. It also plays
// on that hardware again: where its writes alone would be taken for other
// hardware (a capture cut short before what showed it), it ends with the
// writes that show it (dro::HardwareChoice::MarksFor), at its end, where no
// player plays them; a dual OPL2's writes take the shape its captures have
// (dro::ShapeAsDualOpl2).
class DroFileSink final : public TimedOplSink {
 public:
  // `file` stays the caller's, open for writing until Finish.
  explicit DroFileSink(std::FILE* file, dro::Hardware hardware = dro::Hardware::kOpl2)
      : file_(file), hardware_(hardware) {}
  void Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) override;
  [[nodiscard]] std::string Finish(pc::Nanos end) override;

  // The capture's time for machine time `t`: the nearest millisecond.
  static std::uint64_t Milliseconds(pc::Nanos t);

 private:
  std::FILE* file_ = nullptr;
  dro::Hardware hardware_ = dro::Hardware::kOpl2;
  std::vector<dro::Event> writes_;
};

}  // namespace hsc
