#include "play/trace_sink.h"

#include <cerrno>
#include <cstring>

namespace play {

void AppendTraceTime(std::string& out, pc::Nanos t) {
  char text[48];
  const long long ms = t / pc::kNanosPerMs;
  const long long ns = t % pc::kNanosPerMs;
  int n = std::snprintf(text, sizeof text, "%lld", ms);
  if (ns != 0) {
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%06lld", ns);
    while (text[n - 1] == '0') --n;
  }
  out.append(text, static_cast<std::size_t>(n));
}

void TraceSink::Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) {
  line_ = "{\"t\":";
  AppendTraceTime(line_, time);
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
