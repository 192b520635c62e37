// The sound hardware a capture or a module plays on: one YM3812 (the
// AdLib), two YM3812s side by side (a card with two OPL2s, the first on the
// left output and the second on the right), or one YMF262 (OPL3), whose
// sides A and B are the left and right outputs.
//
// Writes name 9-bit registers: 000h-0FFh the first bank (the first chip),
// 100h-1FFh the second bank (the OPL3's, or the second chip's 00h-FFh).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "opl/chip.h"

namespace opl {

enum class BoardType : std::uint8_t { kOpl2, kDualOpl2, kOpl3 };

// A register write at a frame of a run rendered at once (Board::render).
struct TimedWrite {
  std::size_t frame = 0;  // taken before this frame is rendered
  std::uint16_t reg = 0;
  std::uint8_t value = 0;
};

class Board {
 public:
  // An OPL2 gives one channel, or with `stereo` its mono sample on both;
  // the two others are always stereo (the flag does not matter to them).
  // `split` (the OPL3 only): each bank's channels are rendered on a thread
  // of their own, by a copy of the chip that takes every write, and the
  // two shares of the sides added; the sound is the same.
  explicit Board(BoardType type = BoardType::kOpl2, bool stereo = false,
                 const Options& options = {}, bool split = false);
  ~Board();
  Board(Board&&) noexcept;
  Board& operator=(Board&&) noexcept;

  BoardType type() const { return type_; }
  // Whether it renders on two threads (a split OPL3).
  bool split() const { return second_bank_ != nullptr; }
  // Values a frame: 1 (mono) or 2 (left, right).
  int channels() const { return channels_; }

  // Every chip's /IC reset.
  void reset();

  // One register write. On the OPL2 only the first bank reaches the chip.
  // On the dual OPL2 the first bank goes to the left chip and the second to
  // the right one (as reg & FFh); 104h and 105h, which the capture of such
  // a card names as OPL3 registers, reach neither.
  void write(std::uint16_t reg, std::uint8_t value);
  // The chip a write of `reg` reaches: 0, 1 (the dual OPL2's second), or -1
  // for none.
  int chip_of(std::uint16_t reg) const;

  // Advances `frames` samples and writes them, channels() values a frame,
  // left before right.
  void generate(std::int16_t* out, std::size_t frames);
  // The same with `writes` (in frame order, frames at most `frames`) taken
  // on the way: a split board hands its second thread one run, not one
  // piece between two writes.
  void render(std::span<const TimedWrite> writes, std::int16_t* out, std::size_t frames);
  // The same as generate(), with each frame's terms voice by voice (see
  // opl::VoiceFrame): one YM3812's in both halves, the dual OPL2's left
  // chip's in `left` and right chip's in `right`, the OPL3's sides A and B.
  // A split board gives none (the error says so): make the board that
  // renders stems with split = false.
  [[nodiscard]] std::string generate_voices(std::int16_t* out, VoiceFrame* voices,
                                            std::size_t frames);
  // Dual OPL2: advances chip `index` (0 left, 1 right) alone by `count`
  // samples, its mono output, so that each chip can keep its own time.
  // Another board advances its one chip, as generate() would in mono.
  void generate_chip(int index, std::int16_t* out, std::size_t count);

  // The hardware as the status line names it: "OPL2", "dual OPL2", "OPL3",
  // and the OPL3's four-operator voices where pairs are joined now:
  // "OPL3, 4-op pair 0 on", "OPL3, 4-op pairs 0 and 3 on",
  // "OPL3, 4-op pairs 0, 1 and 3 on".
  std::string description() const;

  // The first chip (the only one but on the dual OPL2), or the second.
  const Chip& chip(int index = 0) const { return chips_[index]; }

 private:
  class SecondBank;

  BoardType type_ = BoardType::kOpl2;
  int channels_ = 1;
  std::array<Chip, 2> chips_;
  // A split OPL3: chips_[0] renders the first bank, the thread's chip the
  // second.
  std::unique_ptr<SecondBank> second_bank_;
  std::vector<std::int32_t> shares_;
};

}  // namespace opl
