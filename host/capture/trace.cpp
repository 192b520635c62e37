/*
 * Turns machine events into JSON lines. Each handler builds one object in a shared buffer: Begin
 * replaces what the buffer held, Field adds a member, and End closes the object and writes it out.
 * Calls must keep that order, since Field starts with a comma that relies on the members Begin
 * wrote. The capture at the bottom owns a writer and hooks it to the machine when it begins; from
 * then on the events drive the output.
 */
#include "host/capture/trace.h"

#include "pc/machine.h"

#include <cinttypes>

#include "pc/cp437.h"
#include "pc/time.h"
#include "pc/utf8.h"

namespace host {

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // Where char is signed, a byte such as 0x80 would be negative and pass for a control
    // character; the cast keeps it in 0 to 255.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else if (byte < 0x80) {
      out += c;
    } else {
      pc::AppendUtf8(out, pc::kCp437[byte]);
    }
  }
  out += '"';
}

void TraceWriter::Begin(pc::Nanos t, const char* event) {
  line_ = "{\"t\":";
  pc::AppendMilliseconds(line_, t);
  line_ += ",\"ev\":\"";
  line_ += event;
  line_ += '"';
}

void TraceWriter::End() {
  line_ += "}\n";
  std::fwrite(line_.data(), 1, line_.size(), file_);
}

void TraceWriter::Field(const char* name, long long value) {
  line_ += ",\"";
  line_ += name;
  line_ += "\":";
  line_ += std::to_string(value);
}

void TraceWriter::Field(const char* name, std::string_view text) {
  line_ += ",\"";
  line_ += name;
  line_ += "\":";
  AppendJsonString(line_, text);
}

// `rgb` must hold count x 3 bytes. Each becomes two hex digits, high half first, so 63, 0, 42 is
// written as 3f002a: six characters an entry, as reserved.
void TraceWriter::OnDacWrite(pc::Nanos t, int first, int count, const std::uint8_t* rgb) {
  Begin(t, "dac_write");
  Field("first", first);
  Field("count", count);
  std::string hex;
  hex.reserve(static_cast<std::size_t>(count) * 6);
  constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < count * 3; ++i) {
    hex += kDigits[rgb[i] >> 4];
    hex += kDigits[rgb[i] & 15];
  }
  Field("rgb", hex);
  End();
}

void TraceWriter::OnCursorShape(pc::Nanos t, std::uint8_t start, std::uint8_t end) {
  Begin(t, "cursor_shape");
  Field("start", start);
  Field("end", end);
  End();
}

void TraceWriter::OnConsoleWrite(pc::Nanos t, int column, int row, std::uint8_t attr,
                                 std::string_view text) {
  Begin(t, "console_write");
  Field("col", column);
  Field("row", row);
  Field("attr", attr);
  Field("text", text);
  End();
}

void TraceWriter::OnWait(pc::Nanos t, std::uint32_t ms) {
  Begin(t, "wait");
  Field("ms", ms);
  End();
}

void TraceWriter::OnKeyboardFlush(pc::Nanos t, int dropped) {
  Begin(t, "kbd_flush");
  Field("dropped", dropped);
  End();
}

void TraceWriter::OnKey(pc::Nanos t, std::uint16_t code, bool stored) {
  Begin(t, "key");
  Field("code", code);
  // A stored key has no such field, so its absence means the key was kept.
  if (!stored) Field("dropped", 1);
  End();
}

void TraceWriter::OnCtrlBreak(pc::Nanos t) {
  Begin(t, "ctrl_break");
  End();
}

void TraceWriter::OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) {
  Begin(t, "opl");
  Field("reg", reg);
  Field("val", value);
  End();
}

void TraceWriter::OnDos(pc::Nanos t, std::string_view op, std::string_view name, int result) {
  Begin(t, "dos");
  Field("op", op);
  if (!name.empty()) Field("name", name);
  Field("result", result);
  End();
}

void TraceWriter::OnBeep(pc::Nanos t) {
  Begin(t, "beep");
  End();
}

void TraceWriter::OnExit(pc::Nanos t, int code) {
  Begin(t, "exit");
  Field("code", code);
  End();
}

namespace {

class TraceCapture final : public Capture {
 public:
  explicit TraceCapture(std::FILE* file) : writer_(file) {}
  std::string Begin(const CaptureStart& start) override {
    if (start.machine == nullptr) return "no machine to trace";
    // The machine gets a pointer to the member, so this capture must outlive the events the
    // machine reports.
    start.machine->AddObserver(&writer_);
    return {};
  }
  std::string Finish(const CaptureEnd&) override { return {}; }

 private:
  TraceWriter writer_;
};

}  // namespace

std::string MakeTraceCapture(std::FILE* file, const CaptureContext&,
                             std::unique_ptr<Capture>& capture) {
  capture = std::make_unique<TraceCapture>(file);
  return {};
}

}  // namespace host
