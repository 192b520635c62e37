// Drawing the VGA's 720 x 400 picture: from the text buffer, DAC and font to
// RGB pixels, once per frame the window shows; and writing it as a PNG.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/capture/png.h"
#include "host/window/layout.h"
#include "host/window/painter.h"
#include "intro/pages.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "pc/virtual_host.h"
#include "tests/support/screens.h"
#include "vga/font.h"
#include "vga/vga_frame.h"

namespace {

// The VGA font when the machine has it; otherwise a stand-in with as many
// lit pixels, which costs the renderer the same.
host::CellGlyphs Glyphs() {
  host::VgaFont font;
  if (host::LoadVgaFont(font).empty()) return host::MakeCellGlyphs(font);
  host::VgaFont stand_in;
  for (auto& glyph : stand_in.glyph_rows) glyph.fill(0x5A);
  return host::MakeCellGlyphs(stand_in);
}

void BM_RenderInfoPage(benchmark::State& state) {
  const host::CellGlyphs glyphs = Glyphs();
  const pc::VideoState video = test::Mode3Screen(&InfoPage);
  host::VgaFrame frame;
  for (auto _ : state) {
    host::RenderVgaFrame(video, glyphs, host::BlinkPhase{}, frame);
    benchmark::DoNotOptimize(frame.rgb.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(host::kFrameBytes));
}
BENCHMARK(BM_RenderInfoPage)->Unit(benchmark::kMicrosecond);

// Every cell a different character and attribute, half of them blinking in
// their hidden phase, with a block cursor: nothing the renderer can skip.
void BM_RenderBusyScreen(benchmark::State& state) {
  const host::CellGlyphs glyphs = Glyphs();
  pc::VideoState video = test::Mode3Screen(&InfoPage);
  for (std::size_t i = 0; i < pc::kPageBytes; i += 2) {
    video.text[i] = static_cast<std::uint8_t>(i * 7);
    video.text[i + 1] = static_cast<std::uint8_t>(i * 13 + 1);
  }
  video.cursor_disabled = false;
  video.cursor_start_line = 0;
  video.cursor_end_line = 15;
  host::VgaFrame frame;
  for (auto _ : state) {
    host::RenderVgaFrame(video, glyphs, {.cursor_shown = true, .blinking_text_shown = false},
                         frame);
    benchmark::DoNotOptimize(frame.rgb.data());
  }
}
BENCHMARK(BM_RenderBusyScreen)->Unit(benchmark::kMicrosecond);

// A step of the key prompt changes the bottom row only.
void BM_RenderPromptRow(benchmark::State& state) {
  const host::CellGlyphs glyphs = Glyphs();
  const pc::VideoState video = test::Mode3Screen(&InfoPage);
  host::VgaFrame frame;
  for (auto _ : state) {
    host::RenderVgaRows(video, glyphs, host::BlinkPhase{}, 24, 25, frame);
    benchmark::DoNotOptimize(frame.rgb.data());
  }
}
BENCHMARK(BM_RenderPromptRow)->Unit(benchmark::kMicrosecond);

// Scaling the frame into a window's pixels on the CPU: all of it (a fade
// step) or the bottom row's 16 lines (a prompt step), at window sizes
// given as width, height.
void BM_PaintWindow(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool whole = state.range(2) != 0;
  host::VgaFrame frame;
  host::RenderVgaFrame(test::Mode3Screen(&InfoPage), Glyphs(), host::BlinkPhase{}, frame);
  host::PicturePainter painter;
  painter.SetLayout(host::LayoutPicture(width, height), {});
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  for (auto _ : state) {
    if (whole) {
      painter.PaintAll(frame, pixels.data(), width, width, height);
    } else {
      painter.Paint(frame, 384, 400, pixels.data(), width);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PaintWindow)
    ->Args({720, 540, 1})
    ->Args({1440, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({720, 540, 0})
    ->Args({1440, 1080, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_WritePng(benchmark::State& state) {
  const host::CellGlyphs glyphs = Glyphs();
  host::VgaFrame frame;
  host::RenderVgaFrame(test::Mode3Screen(&InfoPage), glyphs, host::BlinkPhase{}, frame);
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    std::rewind(sink);
    if (const std::string error = host::WritePng(sink, frame); !error.empty()) {
      state.SkipWithError(error.c_str());
    }
  }
  std::fclose(sink);
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond);

}  // namespace
