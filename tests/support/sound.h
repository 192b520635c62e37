// Test support for the sound: register writes for one plain tone on
// channel 0 (a sine carrier at full level with an instant attack, its
// modulator silent), and a sink that keeps what is rendered.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "opl/registers.h"
#include "sound/opl_render.h"

namespace test {

using OplWrite = std::pair<std::uint8_t, std::uint8_t>;

// F-number 580 at block 4 is 580 x 2^4 x 49,716 / 2^20 = 439.99 Hz.
inline constexpr int kA440Fnumber = 580;
inline constexpr int kA440Block = 4;

// The tone's set-up, everything but the key.
inline std::vector<OplWrite> ToneSetup(int fnumber = kA440Fnumber) {
  const int mod = opl::slot_of_channel(0, 0);
  const int car = opl::slot_of_channel(0, 1);
  return {
      {opl::operator_register(opl::kRegAmVibEgKsrMult, mod), 0x21},  // sustained, x1
      {opl::operator_register(opl::kRegAmVibEgKsrMult, car), 0x21},
      {opl::operator_register(opl::kRegKslTl, mod), 0x3F},  // modulator silent
      {opl::operator_register(opl::kRegKslTl, car), 0x00},  // carrier at full level
      {opl::operator_register(opl::kRegArDr, mod), 0xF0},
      {opl::operator_register(opl::kRegArDr, car), 0xF0},  // instant attack, no decay
      {opl::operator_register(opl::kRegSlRr, mod), 0x0F},
      {opl::operator_register(opl::kRegSlRr, car), 0x0F},
      {opl::channel_register(opl::kRegFeedbackConnection, 0), 0x00},
      {opl::channel_register(opl::kRegFnumLow, 0), static_cast<std::uint8_t>(fnumber & 0xFF)},
  };
}

inline OplWrite KeyOn(int fnumber = kA440Fnumber, int block = kA440Block) {
  return {opl::channel_register(opl::kRegKeyBlockFnumHigh, 0),
          static_cast<std::uint8_t>(0x20 | block << 2 | (fnumber >> 8))};
}

inline OplWrite KeyOff(int fnumber = kA440Fnumber, int block = kA440Block) {
  return {opl::channel_register(opl::kRegKeyBlockFnumHigh, 0),
          static_cast<std::uint8_t>(block << 2 | (fnumber >> 8))};
}

class CollectSamples final : public host::SampleSink {
 public:
  void Samples(std::span<const std::int16_t> s) override {
    samples.insert(samples.end(), s.begin(), s.end());
  }
  std::vector<std::int16_t> samples;
};

}  // namespace test
