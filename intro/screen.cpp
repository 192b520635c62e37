#include "intro/screen.h"

#include <cstring>

#include "pc/machine.h"

void ShowPage(const PageImage& page) {
  pc::Machine& pc = pc::ThePC();
  // One block copy of 2,000 words in ascending order, no wait for retrace.
  std::memcpy(pc.TextMemory(), page.data(), page.size());
  // Row 25 counted from 0 is the row below the last: the cursor is parked.
  pc.VideoSetCursorPosition(0, 25, 0);
}

// Start line 20 lies below the 16-line cell and after end line 0: no cursor.
void HideCursor() {
  pc::ThePC().VideoSetCursorShape(0x14, 0x00);
}

// Lines 6-7: the underline cursor of the colour text mode.
void RestoreCursor() {
  pc::ThePC().VideoSetCursorShape(0x06, 0x07);
}

void FlushKeyboard() {
  pc::Machine& pc = pc::ThePC();
  pc.DisableInterrupts();
  const std::uint16_t tail = pc.PeekBiosWord(pc::kKeyboardTail);
  pc.PokeBiosWord(pc::kKeyboardHead, tail);
  pc.EnableInterrupts();
}
