// Every register write with its machine time as JSON Lines, one `opl` event
// a line as `hitakey --trace` writes them: {"t":MS,"ev":"opl","reg":R,"val":V},
// MS machine milliseconds (the nanoseconds as a fraction, trailing zeros
// dropped), R the 9-bit register (000h-1FFh) and V its value, in decimal.
#pragma once

#include <cstdio>
#include <string>

#include "hsc/timed_sink.h"

namespace play {

class TraceSink final : public hsc::TimedOplSink {
 public:
  // `file` stays the caller's, open for writing until Finish.
  explicit TraceSink(std::FILE* file) : file_(file) {}
  void Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) override;
  // Flushes the lines; "" or why they could not be written.
  [[nodiscard]] std::string Finish(pc::Nanos end) override;

 private:
  std::FILE* file_ = nullptr;
  std::string line_;
};

}  // namespace play
