// Timed register writes into a DOSBox Raw OPL v2.0 capture file.
#pragma once

#include <string>

#include "dro/dro.h"
#include "hsc/timed_sink.h"

namespace hsc {

// Collects the writes with their times rounded to the nearest millisecond and
// writes the file at Finish.
class DroFileSink final : public TimedOplSink {
 public:
  explicit DroFileSink(std::string path, dro::Hardware hardware = dro::Hardware::kOpl2)
      : path_(std::move(path)), writer_(hardware) {}
  void Write(pc::Nanos time, std::uint8_t reg, std::uint8_t value) override;
  std::string Finish(pc::Nanos end) override;

 private:
  std::string path_;
  dro::Writer writer_;
};

}  // namespace hsc
