// The machine's events as JSON Lines: one object a line with "t" (machine
// time in milliseconds) and "ev".
#pragma once

#include "host/capture/capture.h"

#include <cstdio>
#include <string>

#include "pc/events.h"

namespace host {

class TraceWriter final : public pc::Observer {
 public:
  // Writes to `file`, which the caller opened and closes.
  explicit TraceWriter(std::FILE* file) : file_(file) {}

  void OnDacWrite(pc::Nanos t, int first, int count, const std::uint8_t* rgb) override;
  void OnCursorShape(pc::Nanos t, std::uint8_t start, std::uint8_t end) override;
  void OnConsoleWrite(pc::Nanos t, int column, int row, std::uint8_t attr,
                      std::string_view text) override;
  void OnWait(pc::Nanos t, std::uint32_t ms) override;
  void OnKeyboardFlush(pc::Nanos t, int dropped) override;
  void OnKey(pc::Nanos t, std::uint16_t code, bool stored) override;
  void OnCtrlBreak(pc::Nanos t) override;
  void OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) override;
  void OnDos(pc::Nanos t, std::string_view op, std::string_view name, int result) override;
  void OnBeep(pc::Nanos t) override;
  void OnExit(pc::Nanos t, int code) override;

 private:
  // Starts a line: {"t":..,"ev":"name"
  void Begin(pc::Nanos t, const char* event);
  void End();
  void Field(const char* name, long long value);
  void Field(const char* name, std::string_view text);  // code page 437 bytes
  std::FILE* file_ = nullptr;
  std::string line_;
};

// Appends `text` (code page 437 bytes) as a JSON string, glyphs in UTF-8.
void AppendJsonString(std::string& out, std::string_view text);

// --trace: the machine's events into `file`.
[[nodiscard]] std::string MakeTraceCapture(std::FILE* file, const CaptureContext& context,
                                           std::unique_ptr<Capture>& capture);

}  // namespace host
