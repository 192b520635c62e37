// The palette fader: DAC registers 0-63 scaled between black and a saved
// palette in 25 steps.
#pragma once

#include <array>
#include <cstdint>

// 64 DAC entries of red, green, blue; each a 6-bit intensity in one byte.
using Palette = std::array<std::uint8_t, 192>;

inline constexpr int kFadeSteps = 25;
inline constexpr std::uint16_t kFadeStepWaitMs = 15;

// Fills `palette` from DAC registers 0-63.
void ReadPalette(Palette& palette);
// One whole fade of DAC registers 0-63: from black up to `saved`, or with
// FadeOut from `saved` down to black; 25 block writes, each followed by a
// 15 ms wait.
void FadePalette(const Palette& saved, bool FadeOut);

// The value fade step `step` writes for the saved component `value`.
std::uint8_t FadeValue(std::uint8_t value, int step, bool FadeOut);
