// The show's sound in the page: its sound card's writes, rendered by the
// page's audio output on its own thread.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/events.h"

namespace web {

// The machine's sound card as the page hears it: each register write with
// its machine time, handed to the page's audio output, which renders them
// on our synthesizer on its own thread (web/audio.js, web/sound_worklet.cpp),
// or, for a run in machine time, all of them at its end.
class OplWrites final : public pc::Observer {
 public:
  void OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) override {
    writes_.insert(writes_.end(),
                   {static_cast<double>(t), static_cast<double>(reg), static_cast<double>(value)});
  }
  // The writes since the last Flush to the audio output, with the
  // machine's clock.
  void Flush(pc::Nanos now);
  // Every write so far, with the time the sound ends, for the page to render.
  void Record(pc::Nanos end) const;

 private:
  std::vector<double> writes_;  // time, register, value
};

}  // namespace web
