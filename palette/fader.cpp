#include "palette/fader.h"

#include "console/console.h"
#include "palette/real40.h"
#include "pc/machine.h"

namespace {

// The factor of step i: i / 24, or 1 - i / 24 when fading out, each result
// rounded to 40 bits.
real40::Real FadeFactor(int step, bool FadeOut) {
  using namespace real40;
  const Real f = Divide(FromInt(static_cast<std::uint32_t>(step)), FromInt(kFadeSteps - 1));
  return FadeOut ? Subtract(FromInt(1), f) : f;
}

// component x f, rounded to 40 bits, then to an integer with halves going up.
std::uint8_t Scale(std::uint8_t component, real40::Real f) {
  return static_cast<std::uint8_t>(
      real40::RoundHalfUp(real40::Multiply(real40::FromInt(component), f)));
}

}  // namespace

std::uint8_t FadeValue(std::uint8_t value, int step, bool FadeOut) {
  return Scale(value, FadeFactor(step, FadeOut));
}

void ReadPalette(Palette& palette) {
  pc::ThePC().VideoReadDacBlock(0, 64, palette.data());
}

void FadePalette(const Palette& saved, bool FadeOut) {
  Palette working{};
  for (int step = 0; step < kFadeSteps; ++step) {
    const real40::Real f = FadeFactor(step, FadeOut);
    for (std::size_t i = 0; i < working.size(); ++i) {
      working[i] = Scale(saved[i], f);
    }
    pc::ThePC().VideoWriteDacBlock(0, 64, working.data());
    WaitMs(kFadeStepWaitMs);
  }
}
