#include "play/trace_sink.h"

#include <cerrno>
#include <cstring>

namespace play {

void TraceSink::Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) {
  line_ = "{\"t\":";
  pc::AppendMilliseconds(line_, time);
  line_ += ",\"ev\":\"opl\",\"reg\":";
  line_ += std::to_string(reg);
  line_ += ",\"val\":";
  line_ += std::to_string(value);
  line_ += "}\n";
  // A failed write stays in the stream's error flag, reported by Finish.
  std::fwrite(line_.data(), 1, line_.size(), file_);
}

std::string TraceSink::Finish(pc::Nanos) {
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
    return std::string("cannot write the trace: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace play
