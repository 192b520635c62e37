/*
 * Writes the text page of the machine's final video state to the capture's file in one block when
 * the run ends; nothing is needed from the start.
 */
#include "host/capture/screen.h"

#include <cerrno>
#include <cstring>

namespace host {
namespace {

class ScreenCapture final : public Capture {
 public:
  explicit ScreenCapture(std::FILE* file) : file_(file) {}
  std::string Begin(const CaptureStart&) override { return {}; }
  std::string Finish(const CaptureEnd& end) override {
    // A run may end with no video state; the file then gets no bytes.
    if (end.video == nullptr) return "no screen to write";
    if (std::fwrite(end.video->text.data(), 1, pc::kPageBytes, file_) != pc::kPageBytes) {
      return std::string("cannot write: ") + std::strerror(errno);
    }
    return {};
  }

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace

std::string MakeScreenCapture(std::FILE* file, const CaptureContext&,
                              std::unique_ptr<Capture>& capture) {
  capture = std::make_unique<ScreenCapture>(file);
  return {};
}

}  // namespace host
