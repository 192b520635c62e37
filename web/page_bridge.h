// What the web build's C++ asks of the page's JavaScript (web/page.js): the
// one place that calls into the browser. Everything else in web/ is plain
// C++ on the modelled PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/time.h"

namespace web {

// Wall-clock milliseconds since the page started (fractions included).
double WallMs();
// The time passed since the wall clock showed `start_ms`: the machine time
// of a clock started then.
pc::Nanos NanosSince(double start_ms);
// Gives the page back to the browser for `ms` milliseconds at least (the
// program's blocking waits, unwound and resumed by asyncify).
void Sleep(pc::Nanos duration);

// The page's `?keys=` value, when it has one.
std::optional<std::string> ScriptedKeys();

// Puts scan lines [first_line, end_line) of the 720 x 400 RGBA picture at
// `rgba` on the canvas; `draw_ms` is how long the frame took to make, for
// the page's measurements.
void DrawLines(const std::uint8_t* rgba, int first_line, int end_line, double draw_ms);

// The machine's sound card, rendered by the page's audio output: a new
// chip (board as opl::BoardType numbers it), then `count` writes (time in
// nanoseconds, register, value) up to machine time `now`, then the time the
// sound ends.
void OpenChip(int board, bool stereo);
void PostOplWrites(const double* writes, std::size_t count, pc::Nanos now);
void EndChip(pc::Nanos at);
// The chip's sound stops at once.
void SilenceSound();
// A run in machine time: all its `count` writes, rendered by the page up to
// `end` for its tests to compare.
void RecordOplWrites(const double* writes, std::size_t count, pc::Nanos end);

// The line in the page's status element.
void ShowStatus(std::string_view text);
// The characters on the screen as text (UTF-8, a line a row), for screen
// readers; called when they change.
void ShowScreenText(std::string_view text);
// The program ended with `code`; `text` is the status line to show.
void ReportExit(int code, std::string_view text, double run_ms);

}  // namespace web
