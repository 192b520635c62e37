/*
 * Carries calls from the C++ program to the page's JavaScript object, and supplies the clock and
 * the sleep from Emscripten. Each public function reduces its arguments to numbers and pointers,
 * which an EM_JS function passes to a method of Module.page; that object must be set before the
 * first such call.
 */
#include "web/page_bridge.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace web {
namespace {

// The page hands its JavaScript side to the module as `Module.page`
// (web/page.js); each of these calls one of its methods, named in quotes,
// as the script's minifier leaves them.
// clang-format off
EM_JS(char*, JsScriptedKeys, (), {
  const keys = Module['page']['keys'];
  if (keys === null || keys === undefined) return 0;
  const size = lengthBytesUTF8(keys) + 1;
  const text = _malloc(size);
  stringToUTF8(keys, text, size);
  return text;
});
// The pointer reaches JavaScript as a byte offset into the module's memory, so the page has to
// read the pixels from there.
EM_JS(void, JsDrawLines, (const std::uint8_t* rgba, int first_line, int end_line, double draw_ms), {
  Module['page']['drawLines'](rgba, first_line, end_line, draw_ms);
});
EM_JS(void, JsSilenceSound, (), {
  Module['page']['silenceSound']();
});
// The size goes along because a string_view need not end in a zero byte; UTF8ToString stops at
// that size, or sooner at a zero byte.
EM_JS(void, JsShowStatus, (const char* text, int size), {
  Module['page']['showStatus'](UTF8ToString(text, size));
});
EM_JS(void, JsOpenChip, (int board, int stereo), {
  Module['page']['openChip'](board, stereo !== 0);
});
EM_JS(void, JsPostOplWrites, (const double* writes, int count, double now), {
  Module['page']['postWrites'](writes, count, now);
});
EM_JS(void, JsEndChip, (double at), {
  Module['page']['endChip'](at);
});
EM_JS(void, JsRecordOplWrites, (const double* writes, int count, double end), {
  Module['page']['recordWrites'](writes, count, end);
});
EM_JS(void, JsShowScreenText, (const char* text, int size), {
  Module['page']['showScreenText'](UTF8ToString(text, size));
});
EM_JS(void, JsReportExit, (int code, const char* text, int size, double run_ms), {
  Module['page']['reportExit'](code, UTF8ToString(text, size), run_ms);
});
// clang-format on

int Size(std::string_view text) {
  return static_cast<int>(text.size());
}

}  // namespace

double WallMs() {
  return emscripten_get_now();
}

// Scales to nanoseconds before rounding, so fractions of a millisecond survive: 1.5 ms gives
// 1,500,000.
pc::Nanos NanosSince(double start_ms) {
  return static_cast<pc::Nanos>(std::llround((WallMs() - start_ms) * pc::kNanosPerMs));
}

void Sleep(pc::Nanos duration) {
  // Rounds up so that a wait is not cut short: 1 ns becomes 1 ms, and 2,000,001 ns become 3 ms.
  // Zero or less still makes the call with 0, which gives the browser a turn.
  const pc::Nanos ms = duration <= 0 ? 0 : (duration + pc::kNanosPerMs - 1) / pc::kNanosPerMs;
  emscripten_sleep(static_cast<unsigned>(ms));
}

std::optional<std::string> ScriptedKeys() {
  // The script allocates this text with _malloc, so it is freed here with free once copied. A null
  // pointer means the page has no keys set; an empty string still comes as a valid pointer and is
  // returned as "", not as nullopt.
  const std::unique_ptr<char, decltype(&std::free)> keys(JsScriptedKeys(), &std::free);
  if (!keys) return std::nullopt;
  return std::string(keys.get());
}

void DrawLines(const std::uint8_t* rgba, int first_line, int end_line, double draw_ms) {
  JsDrawLines(rgba, first_line, end_line, draw_ms);
}

void SilenceSound() {
  JsSilenceSound();
}

void OpenChip(int board, bool stereo) {
  JsOpenChip(board, stereo);
}

void PostOplWrites(const double* writes, std::size_t count, pc::Nanos now) {
  // Times cross as doubles, which hold whole nanoseconds exactly up to 2^53, about 104 days.
  JsPostOplWrites(writes, static_cast<int>(count), static_cast<double>(now));
}

void EndChip(pc::Nanos at) {
  JsEndChip(static_cast<double>(at));
}

void RecordOplWrites(const double* writes, std::size_t count, pc::Nanos end) {
  JsRecordOplWrites(writes, static_cast<int>(count), static_cast<double>(end));
}

void ShowStatus(std::string_view text) {
  JsShowStatus(text.data(), Size(text));
}

void ShowScreenText(std::string_view text) {
  JsShowScreenText(text.data(), Size(text));
}

void ReportExit(int code, std::string_view text, double run_ms) {
  JsReportExit(code, text.data(), Size(text), run_ms);
}

}  // namespace web
