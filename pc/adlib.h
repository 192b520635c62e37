// The AdLib card: an OPL2 behind I/O ports 388h (address, status) and 389h
// (data). The card itself keeps the register file and the two timers, which
// is all a program can see of it; whoever wants the sound watches the data
// writes (Observer::OnOplWrite) and feeds a synthesizer with them.
#pragma once

#include <array>
#include <cstdint>

#include "pc/time.h"

namespace pc {

inline constexpr std::uint16_t kAdlibAddressPort = 0x388;
inline constexpr std::uint16_t kAdlibDataPort = 0x389;

// One I/O access on the ISA bus takes about 0.7 us of the CPU's time.
inline constexpr Nanos kIoAccessNs = 700;
// The chip has no busy flag: after an address write it needs 12 master
// clocks (3.35 us), after a data write 84 (23.5 us), and software waits by
// reading the status port 6 and 35 times (6 x 0.7 = 4.2 us, 35 x 0.7 =
// 24.5 us). A register write so takes (1 + 6 + 1 + 35) x 0.7 = 30.1 us,
// one and a half samples of the chip: no two writes land in one sample.
inline constexpr int kAdlibAddressWaitReads = 6;
inline constexpr int kAdlibDataWaitReads = 35;
inline constexpr Nanos kAdlibRegisterWriteNs =
    (2 + kAdlibAddressWaitReads + kAdlibDataWaitReads) * kIoAccessNs;

class AdlibCard {
 public:
  void WriteAddress(std::uint8_t reg) { address_ = reg; }
  // Stores `value` in the selected register; returns that register.
  std::uint8_t WriteData(Nanos t, std::uint8_t value);
  // Status byte: bit 7 IRQ, bit 6 timer 1, bit 5 timer 2, low bits 06h.
  std::uint8_t ReadStatus(Nanos t) const;
  const std::array<std::uint8_t, 256>& Registers() const { return registers_; }

 private:
  // Timer 1 counts every 288 master clocks of 3,579,545 Hz (80.457 us),
  // timer 2 every 1,152 (321.83 us); each overflows after 256 - preset counts.
  struct Timer {
    Nanos count_ns = 0;
    std::uint8_t preset = 0;
    bool running = false;
    bool masked = false;
    Nanos started_at = 0;
    Nanos flags_cleared_at = 0;
    bool Flag(Nanos t) const;
  };
  std::uint8_t address_ = 0;
  std::array<std::uint8_t, 256> registers_{};
  std::array<Timer, 2> timers_{Timer{80'457}, Timer{321'828}};
};

}  // namespace pc
