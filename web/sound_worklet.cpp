// The page's synthesizer, a WebAssembly module of its own (sound.wasm):
// the chip rendered to machine time from register writes, as the native
// programs render it (host::OplRenderer). The page's audio thread
// (web/audio.js) renders the show's sound with it as the writes come in, so
// a busy or hidden page never leaves the speakers without samples; the page
// itself renders a run in machine time with it (web/chip.js).
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/sound/opl_render.h"

namespace {

// The frames rendered and not yet taken by the page.
class HeldSamples final : public host::SampleSink {
 public:
  void Samples(std::span<const std::int16_t> samples) override {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  }
  std::vector<std::int16_t>& samples() { return samples_; }

 private:
  std::vector<std::int16_t> samples_;
};

struct Sound {
  Sound(opl::BoardType board, bool stereo) : renderer(board, stereo) { renderer.AddSink(&held); }
  host::OplRenderer renderer;
  HeldSamples held;
};

std::unique_ptr<Sound> sound;

pc::Nanos Nanos(double t) {
  return static_cast<pc::Nanos>(std::llround(t));
}

}  // namespace

extern "C" {

// A new chip, silent, at machine time 0: `board` as opl::BoardType
// numbers it; a mono board played in `stereo` gives its sample on both
// sides. Returns the values a frame holds (1 or 2).
EMSCRIPTEN_KEEPALIVE int hitakey_sound_open(int board, int stereo) {
  sound = std::make_unique<Sound>(static_cast<opl::BoardType>(board), stereo != 0);
  return sound->renderer.channels();
}

// A register write (000h-1FFh) at machine time `t` (nanoseconds): the
// sound before it is rendered first; a time already rendered takes it now.
EMSCRIPTEN_KEEPALIVE void hitakey_sound_write(double t, int reg, int value) {
  if (sound) {
    sound->renderer.Write(Nanos(t), static_cast<std::uint16_t>(reg),
                          static_cast<std::uint8_t>(value));
  }
}

// Renders the sound up to machine time `t`; returns the frames held.
EMSCRIPTEN_KEEPALIVE int hitakey_sound_render_to(double t) {
  if (!sound) return 0;
  sound->renderer.RenderTo(Nanos(t));
  return static_cast<int>(sound->held.samples().size()) / sound->renderer.channels();
}

// The frames rendered since the last hitakey_sound_clear, interleaved.
EMSCRIPTEN_KEEPALIVE const std::int16_t* hitakey_sound_samples() {
  return sound ? sound->held.samples().data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE void hitakey_sound_clear() {
  if (sound) sound->held.samples().clear();
}

// The frames rendered since the chip was opened.
EMSCRIPTEN_KEEPALIVE double hitakey_sound_rendered() {
  return sound ? static_cast<double>(sound->renderer.SamplesRendered()) : 0;
}

}  // extern "C"
