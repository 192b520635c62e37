// What plays a capture: the header's hardware type alone does not say it.
// The capturing program starts every capture as an OPL2 and names it a
// dual OPL2 or an OPL3 only at certain writes, and it records its dual OPL2
// as the register stream of one OPL3 (the first chip as the first bank, the
// second as the second, with the side bits of each channel forced to its
// chip's side). So the choice goes by content:
// - an OPL2 header and no write to the second bank: one YM3812;
// - a stream of the dual OPL2's shape: two YM3812s. Every first-bank
//   C0h-C8h write carries 5xh (sides A and C) and every second-bank one Axh
//   (B and D), with at least one such write in each bank; no E0h-F5h write
//   of either bank is above 3 (that program keeps only the YM3812's
//   waveform bits); 104h (four-operator pairs) is never written non-zero;
// - anything else: one YMF262 (an OPL3 header with first-bank writes alone
//   too).
#pragma once

#include <span>
#include <vector>

#include "dro/dro.h"
#include "opl/board.h"

namespace dro {

class HardwareChoice {
 public:
  // Takes the capture's writes in any order.
  void Add(const Event& e);
  // The hardware that plays the writes added so far, for a capture whose
  // header names `header`.
  Hardware Choose(Hardware header) const;

  // A register write (9 bits) that a capture may end with.
  struct Mark {
    std::uint16_t reg = 0;
    std::uint8_t value = 0;
    bool operator==(const Mark&) const = default;
  };
  // The writes that make the writes added so far, in a capture whose
  // header names `played`, be chosen for `played` again: none when they
  // already are. A capture cut short may lack what showed the whole one's
  // hardware: a dual OPL2's first side bits in one chip, or the write that
  // broke the dual OPL2's shape on an OPL3. The marks hold it; a capture
  // ends with them, at its very end, where no player plays them. `regs`
  // holds each register's value as the writes left it (for the marks that
  // write a register again with its own value): 000h-1FFh.
  std::vector<Mark> MarksFor(Hardware played, std::span<const std::uint8_t, 512> regs) const;

 private:
  bool second_bank_ = false;
  std::array<bool, 2> side_writes_{};  // a C0h-C8h write seen, by bank
  bool not_dual_ = false;              // a write no dual OPL2 capture holds
};

// The same for a capture read whole.
Hardware ChooseHardware(const Capture& capture);

// Two YM3812s' writes (the first chip's as the first bank, the second's as
// the second, in time order) put into the dual OPL2 capture's shape, so that
// its capture plays on two YM3812s again and sounds the same: C0h-C8h values
// with their chip's side bits, E0h-F5h values with the YM3812's waveform
// bits alone (the chips ignore the others), and 104h writes of other than
// 0, which reach neither chip, left out; a dual OPL2's own capture is left
// as it is. (A bank with no C0h-C8h write at all gets its mark from
// MarksFor.)
void ShapeAsDualOpl2(std::vector<Event>& writes);

// The synthesizer's board for a hardware type, and the type that names a
// board in a capture's header.
opl::BoardType BoardFor(Hardware hardware);
Hardware HardwareFor(opl::BoardType board);

}  // namespace dro
