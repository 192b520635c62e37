#include "host/capture/dro_capture.h"

#include "dro/dro_sink.h"

namespace host {
namespace {

// The key-on registers (B0-B8: key-on and block, BD: the rhythm keys, in
// either bank) come last when a capture starts from the chip's registers,
// so every note starts with its sound already set.
bool KeysNotes(int reg) {
  const int low = reg & 0xFF;
  return (low >= 0xB0 && low <= 0xB8) || low == 0xBD;
}

class DroCapture final : public Capture {
 public:
  DroCapture(std::FILE* file, dro::Hardware hardware) : sink_(file, hardware) {}

  std::string Begin(const CaptureStart& start) override {
    started_ = start.now;
    if (start.opl == nullptr) return {};
    for (const bool keys_pass : {false, true}) {
      for (int reg = 0; reg < static_cast<int>(start.opl->value.size()); ++reg) {
        if (start.opl->written[reg] && KeysNotes(reg) == keys_pass) {
          sink_.Write(0, static_cast<std::uint16_t>(reg), start.opl->value[reg]);
        }
      }
    }
    return {};
  }
  void OplWrite(pc::Nanos t, std::uint16_t reg, std::uint8_t value) override {
    sink_.Write(t - started_, reg, value);
  }
  std::string Finish(const CaptureEnd& end) override { return sink_.Finish(end.now - started_); }

 private:
  hsc::DroFileSink sink_;
  pc::Nanos started_ = 0;
};

}  // namespace

std::string MakeDroCapture(std::FILE* file, const CaptureContext& context,
                           std::unique_ptr<Capture>& capture) {
  capture = std::make_unique<DroCapture>(file, static_cast<dro::Hardware>(context.dro_hardware));
  return {};
}

}  // namespace host
