// What a capture asks of an OPL3 beyond its OPL2-compatible mode: writes to
// the second register bank (the second chip of a dual OPL2), and the OPL3
// mode bit NEW (105h bit 0). A capture with neither plays as an OPL3 with
// NEW = 0 plays an OPL2 program.
#pragma once

#include "dro/dro.h"

namespace dro {

inline constexpr std::uint8_t kOpl3ModeRegister = 0x05;  // in the second bank: 105h
inline constexpr std::uint8_t kOpl3ModeBit = 0x01;

class Opl3Use {
 public:
  // Takes the capture's writes in any order. 105h written with NEW clear
  // changes nothing and counts as neither.
  void Add(const Event& e) {
    if (e.chip == 0) return;
    if (e.reg == kOpl3ModeRegister) {
      opl3_mode_ = opl3_mode_ || (e.value & kOpl3ModeBit) != 0;
    } else {
      second_bank_ = true;
    }
  }
  bool second_bank() const { return second_bank_; }
  bool opl3_mode() const { return opl3_mode_; }

 private:
  bool second_bank_ = false;
  bool opl3_mode_ = false;
};

}  // namespace dro
