#include "opl/board.h"

#include <algorithm>

namespace opl {
namespace {

constexpr std::uint16_t kSecondBank = 0x100;
constexpr std::uint16_t kConnectionSelect = 0x104;
constexpr std::uint16_t kOpl3Mode = 0x105;
// Frames the dual OPL2 renders at a time into its two mono buffers.
constexpr std::size_t kDualRun = 512;

}  // namespace

Board::Board(BoardType type, bool stereo, const Options& options)
    : type_(type),
      channels_(type == BoardType::kOpl2 && !stereo ? 1 : 2),
      chips_{Chip(type == BoardType::kOpl3 ? ChipType::kYmf262 : ChipType::kYm3812, options),
             Chip(ChipType::kYm3812, options)} {}

void Board::reset() {
  for (Chip& chip : chips_) chip.reset();
}

int Board::chip_of(std::uint16_t reg) const {
  switch (type_) {
    case BoardType::kOpl2:
      return reg < kSecondBank ? 0 : -1;
    case BoardType::kDualOpl2:
      if (reg == kConnectionSelect || reg == kOpl3Mode) return -1;
      return reg < kSecondBank ? 0 : 1;
    case BoardType::kOpl3:
      break;
  }
  return 0;
}

void Board::write(std::uint16_t reg, std::uint8_t value) {
  const int chip = chip_of(reg);
  if (chip < 0) return;
  // The second chip of a dual OPL2 is a YM3812 of its own, at 00h-FFh.
  chips_[chip].write(type_ == BoardType::kOpl3 ? reg : static_cast<std::uint16_t>(reg & 0xFF),
                     value);
}

void Board::generate_chip(int index, std::int16_t* out, std::size_t count) {
  chips_[type_ == BoardType::kDualOpl2 ? index : 0].generate(out, count);
}

void Board::generate(std::int16_t* out, std::size_t frames) {
  if (type_ != BoardType::kDualOpl2) {
    if (channels_ == 1) {
      chips_[0].generate(out, frames);
    } else {
      chips_[0].generate_stereo(out, frames);
    }
    return;
  }
  std::array<std::array<std::int16_t, kDualRun>, 2> mono;
  while (frames > 0) {
    const std::size_t run = std::min(frames, kDualRun);
    chips_[0].generate(mono[0].data(), run);
    chips_[1].generate(mono[1].data(), run);
    for (std::size_t i = 0; i < run; ++i) {
      out[2 * i] = mono[0][i];
      out[2 * i + 1] = mono[1][i];
    }
    out += 2 * run;
    frames -= run;
  }
}

std::string Board::description() const {
  switch (type_) {
    case BoardType::kOpl2:
      return "OPL2";
    case BoardType::kDualOpl2:
      return "dual OPL2";
    case BoardType::kOpl3:
      break;
  }
  std::string text = "OPL3";
  const std::uint8_t pairs = chips_[0].four_op_pairs();
  int count = 0;
  for (int k = 0; k < kFourOpPairs; ++k) count += (pairs >> k) & 1;
  if (count == 0) return text;
  text += count == 1 ? ", 4-op pair " : ", 4-op pairs ";
  int listed = 0;
  for (int k = 0; k < kFourOpPairs; ++k) {
    if ((pairs >> k & 1) == 0) continue;
    if (listed > 0) text += listed == count - 1 ? " and " : ", ";
    text += static_cast<char>('0' + k);
    ++listed;
  }
  return text + " on";
}

}  // namespace opl
