#include "dro/hardware_choice.h"

#include "opl/registers.h"

namespace dro {
namespace {

// The side bits (C0h-C8h bits 7-4) the dual OPL2's capture forces, by chip.
constexpr std::array<std::uint8_t, 2> kDualSides = {0x50, 0xA0};
// An event's register has eight bits, so Add tests the bank apart from this number.
constexpr std::uint8_t kConnectionSelect = opl::in_bank(opl::kRegConnectionSelect);  // 104h
constexpr std::uint8_t kHighestOpl2Waveform = 3;

bool IsChannelSides(std::uint8_t reg) {
  return reg >= 0xC0 && reg <= 0xC8;
}
bool IsWaveform(std::uint8_t reg) {
  return reg >= 0xE0 && reg <= 0xF5;
}

}  // namespace

void HardwareChoice::Add(const Event& e) {
  const int bank = e.chip != 0 ? 1 : 0;
  if (bank == 1) second_bank_ = true;
  if (IsChannelSides(e.reg)) {
    side_writes_[bank] = true;
    // The low four bits are ignored: 5Bh in the first bank fits, 3Bh masks to 30h and rules the
    // dual OPL2 out.
    if ((e.value & 0xF0) != kDualSides[bank]) not_dual_ = true;
  } else if (IsWaveform(e.reg)) {
    if (e.value > kHighestOpl2Waveform) not_dual_ = true;
  } else if (bank == 1 && e.reg == kConnectionSelect && e.value != 0) {
    not_dual_ = true;
  }
}

Hardware HardwareChoice::Choose(Hardware header) const {
  // An OPL2 header with second-bank writes falls through and is judged by content.
  if (header == Hardware::kOpl2 && !second_bank_) return Hardware::kOpl2;
  const bool dual = second_bank_ && side_writes_[0] && side_writes_[1] && !not_dual_;
  return dual ? Hardware::kDualOpl2 : Hardware::kOpl3;
}

std::vector<HardwareChoice::Mark> HardwareChoice::MarksFor(
    Hardware played, std::span<const std::uint8_t, 512> regs) const {
  std::vector<Mark> marks;
  if (Choose(played) == played) return marks;
  if (played == Hardware::kOpl3) {
    // A waveform above 3, which no dual OPL2 capture holds, written to an
    // operator offset no chip has (06h): heard by none.
    static_assert(opl::slot_of_offset(0x06) < 0);
    marks.push_back({opl::kRegWaveform + 0x06, kHighestOpl2Waveform + 1});
  } else if (played == Hardware::kDualOpl2) {
    // Channel 0's C0h of each chip written again with its own feedback and
    // connection and its chip's side bits, which the dual OPL2 ignores.
    for (int bank = 0; bank < 2; ++bank) {
      if (side_writes_[bank]) continue;
      const auto reg = static_cast<std::uint16_t>(opl::kBank1 * bank + opl::kRegFeedbackConnection);
      marks.push_back({reg, static_cast<std::uint8_t>((regs[reg] & 0x0F) | kDualSides[bank])});
    }
  }
  return marks;
}

Hardware ChooseHardware(const Capture& capture) {
  HardwareChoice choice;
  for (const Event& e : capture.events) choice.Add(e);
  return choice.Choose(capture.hardware);
}

void ShapeAsDualOpl2(std::vector<Event>& writes) {
  std::erase_if(writes, [](const Event& e) {
    return e.chip != 0 && e.reg == kConnectionSelect && e.value != 0;
  });
  for (Event& e : writes) {
    if (IsChannelSides(e.reg)) {
      e.value = static_cast<std::uint8_t>((e.value & 0x0F) | kDualSides[e.chip != 0 ? 1 : 0]);
    } else if (IsWaveform(e.reg)) {
      e.value &= kHighestOpl2Waveform;
    }
  }
}

opl::BoardType BoardFor(Hardware hardware) {
  switch (hardware) {
    case Hardware::kOpl2:
      return opl::BoardType::kOpl2;
    case Hardware::kDualOpl2:
      return opl::BoardType::kDualOpl2;
    case Hardware::kOpl3:
      break;
  }
  return opl::BoardType::kOpl3;
}

Hardware HardwareFor(opl::BoardType board) {
  switch (board) {
    case opl::BoardType::kOpl2:
      return Hardware::kOpl2;
    case opl::BoardType::kDualOpl2:
      return Hardware::kDualOpl2;
    case opl::BoardType::kOpl3:
      break;
  }
  return Hardware::kOpl3;
}

}  // namespace dro
