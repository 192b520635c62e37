// The OPL2 register writes of a run as a DOSBox Raw OPL v2.0 capture, with
// millisecond delays from the machine clock.
#pragma once

#include <cstdio>
#include <string>

#include "dro/dro.h"
#include "pc/events.h"

namespace host {

class DroCapture final : public pc::Observer {
 public:
  void OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) override;
  // Writes the capture, `end` long, to `file`; false with `error` set on failure.
  bool Finish(pc::Nanos end, std::FILE* file, std::string& error);

 private:
  dro::Writer writer_;
};

}  // namespace host
