// hitakey-play's outputs: one row each (host/capture/capture.h), in the
// order they are checked and completed, for the render (host/main/play.cpp)
// and the player (host/main/player.cpp) alike.
#pragma once

#include <span>
#include <vector>

#include "host/capture/capture.h"
#include "host/capture/capture_file.h"
#include "host/main/play_command.h"
#include "hsc/timed_sink.h"

namespace host {

std::span<const CaptureFormat> PlayCaptures();
// The name `c` gives each row's output (empty: none).
std::vector<CapturePath> PlayCapturePaths(const hsc::PlayCommand& c);

// The played writes, handed to the outputs through `feed`. The outputs are
// finished together (CaptureSet::Finish), not by the session.
class WritesToCaptures final : public hsc::TimedOplSink {
 public:
  explicit WritesToCaptures(CaptureFeed& feed) : feed_(feed) {}
  void Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) override {
    feed_.OplWrite(time, reg, value);
  }
  std::string Finish(pc::Nanos) override { return {}; }

 private:
  CaptureFeed& feed_;
};

// Says each line of `failures` (CaptureSet::Finish) as hitakey-play's.
void ReportFailures(std::ostream& err, const std::string& failures);

}  // namespace host
