/*
 * Runs a program on a modelled PC: keyboard queue, BIOS data area, text video, interrupts, timer
 * ticks and AdLib ports. Run makes this machine the one ThePC returns, until the program returns
 * or ends by exception. Waits and blocking key reads go through AdvanceTo, which lets the host
 * idle, where input arrives, and then delivers the timer ticks that came due. The queue's head and
 * tail live in bios_data_, so the program's own pokes and the keyboard methods work on the same
 * state. Observers hear of events through Notify.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

// Set for the length of Run and null outside it, so ThePC may be called only while a program runs.
Machine* current_machine = nullptr;

// More BIOS data area offsets.
constexpr std::uint16_t kVideoMode = 0x49;
constexpr std::uint16_t kCursorPositions = 0x50;  // 8 words, row high, column low
constexpr std::uint16_t kCursorShape = 0x60;      // start high, end low
constexpr std::uint16_t kTickCount = 0x6C;        // dword
constexpr std::uint16_t kBreakFlag = 0x71;        // bit 7 set by Ctrl-Break

constexpr std::uint16_t kModeDefaultCursor = 0x0607;
constexpr std::uint16_t kBlankCell = 0x0720;  // space, light grey on black

// The VGA BIOS draws the CGA-style shapes programs ask for on its 16-line
// cells: a shape within lines 6-7 (the underline) moves to lines 13-14 at
// the bottom of the cell, other shapes within 0-7 are stretched two lines
// for one. Bit 5 of the start line switches the cursor off; shapes outside
// 0-7 are taken as they are, so a start below the cell draws nothing.
struct CrtcCursor {
  std::uint8_t start_line;
  std::uint8_t end_line;
  bool disabled;
};
CrtcCursor EmulateCursor(std::uint8_t start, std::uint8_t end) {
  // Bit 5 is read before the mask below strips it; the line numbers themselves are the low five
  // bits.
  const bool disabled = (start & 0x20) != 0;
  start &= 0x1F;
  end &= 0x1F;
  if (start > 7 || end > 7 || start > end) return {start, end, disabled};
  if (start >= 6) {
    return {static_cast<std::uint8_t>(start + 7), static_cast<std::uint8_t>(end + 7), disabled};
  }
  return {static_cast<std::uint8_t>(start * 2), static_cast<std::uint8_t>(end * 2 + 1), disabled};
}

// Steps one keystroke word on and wraps at the end, so the end offset itself is never a slot.
std::uint16_t NextSlot(std::uint16_t offset) {
  offset = static_cast<std::uint16_t>(offset + 2);
  return offset >= kKeyboardBufferEnd ? kKeyboardBufferStart : offset;
}

}  // namespace

Machine& ThePC() {
  return *current_machine;
}

Machine::Machine(Host& host, PowerOnState power_on)
    : host_(host), power_on_(power_on), heap_(power_on.heap_bytes) {
  // As the BIOS and whatever ran before left it: mode 3 with its palette,
  // the screen in the host's colours, the cursor where the host says.
  VideoSetMode(3);
  // Only the attribute bytes change; the spaces written by VideoSetMode stay.
  for (std::size_t i = 0; i < kTextBufferBytes; i += 2) {
    video_.text[i + 1] = power_on.fill_attribute;
  }
  VideoSetCursorPosition(0, power_on.cursor_row, power_on.cursor_column);
  SetBiosWord(kKeyboardHead, kKeyboardBufferStart);
  SetBiosWord(kKeyboardTail, kKeyboardBufferStart);
  // The BIOS data area also holds the bounds of the keyboard buffer, for programs that look them
  // up.
  SetBiosWord(0x80, kKeyboardBufferStart);
  SetBiosWord(0x82, kKeyboardBufferEnd);
}

int Machine::Run(void (*program)()) {
  current_machine = this;
  // Remembered so that the vectors the program hooks can be noticed and undone when it ends.
  vectors_at_start_ = vectors_;
  int code = 0;
  try {
    program();
  } catch (const ProgramEnd& end) {
    code = end.exit_code;
  } catch (const PowerOff& off) {
    code = off.exit_code;
  }
  // Reported while the program's vectors and the current machine are still in place. The code is 0
  // when the program simply returned.
  Notify([&](Observer& o) { o.OnExit(Now(), code); });
  hook_outlived_program_ = vectors_ != vectors_at_start_;
  vectors_ = vectors_at_start_;
  current_machine = nullptr;
  return code;
}

// ---- Keyboard --------------------------------------------------------------

int Machine::QueuedKeys() const {
  const int head = PeekBiosWord(kKeyboardHead);
  const int tail = PeekBiosWord(kKeyboardTail);
  const int slots = (kKeyboardBufferEnd - kKeyboardBufferStart) / 2;
  // Adding slots before the remainder keeps a wrapped queue positive: head in the last slot and
  // tail in slot 2 gives 2 - (slots - 1) + slots = 3.
  return ((tail - head) / 2 + slots) % slots;
}

void Machine::TypeKey(std::uint16_t code) {
  const std::uint16_t tail = PeekBiosWord(kKeyboardTail);
  const std::uint16_t next = NextSlot(tail);
  // One slot stays empty, because a tail that caught up with the head would read as an empty
  // queue. A keystroke refused for this reason beeps.
  const bool stored = next != PeekBiosWord(kKeyboardHead);
  if (stored) {
    SetBiosWord(tail, code);
    SetBiosWord(kKeyboardTail, next);
  }
  Notify([&](Observer& o) { o.OnKey(Now(), code, stored); });
  if (!stored) Beep();
}

void Machine::CtrlBreak() {
  SetBiosWord(kKeyboardHead, kKeyboardBufferStart);
  // The queue is emptied and then holds a single zero word, so a program blocked in
  // KeyboardReadKey wakes up and gets 0. The handler runs last and finds the queue and the flag
  // already set.
  SetBiosWord(kKeyboardBufferStart, 0x0000);
  SetBiosWord(kKeyboardTail, NextSlot(kKeyboardBufferStart));
  bios_data_[kBreakFlag] |= 0x80;
  Notify([&](Observer& o) { o.OnCtrlBreak(Now()); });
  Interrupt(kCtrlBreakVector);
}

bool Machine::KeyboardHasKey() const {
  return PeekBiosWord(kKeyboardHead) != PeekBiosWord(kKeyboardTail);
}

std::uint16_t Machine::KeyboardReadKey() {
  while (!KeyboardHasKey()) AdvanceTo(TickTime(ticks_passed_ + 1));
  // The wait above goes tick by tick, since input arrives while the host idles; timer hooks
  // therefore keep running while the program waits for a key.
  const std::uint16_t head = PeekBiosWord(kKeyboardHead);
  const std::uint16_t code = PeekBiosWord(head);
  // Written directly rather than through PokeBiosWord, which would report the read as a flush.
  bios_data_[kKeyboardHead] = static_cast<std::uint8_t>(NextSlot(head));
  return code;
}

// ---- Memory ------------------------------------------------------------------

std::uint16_t Machine::PeekBiosWord(std::uint16_t offset) const {
  // Offsets wrap within the 256-byte area: the word at FFh takes its high byte from 0.
  return static_cast<std::uint16_t>(bios_data_[offset & 0xFF] | bios_data_[(offset + 1) & 0xFF]
                                                                    << 8);
}

void Machine::SetBiosWord(std::uint16_t offset, std::uint16_t value) {
  bios_data_[offset & 0xFF] = static_cast<std::uint8_t>(value);
  bios_data_[(offset + 1) & 0xFF] = static_cast<std::uint8_t>(value >> 8);
}

// The program's own writes to the BIOS data area; moving the queue's head
// drops the keystrokes it passes.
void Machine::PokeBiosWord(std::uint16_t offset, std::uint16_t value) {
  if (offset == kKeyboardHead) {
    const std::uint16_t old_head = PeekBiosWord(kKeyboardHead);
    int dropped = 0;
    // Counts the slots between the old head and the new one. The bound ends the walk when value is
    // no slot of the ring, such as an odd offset, which would never be met.
    for (std::uint16_t at = old_head; at != value && dropped < 16; at = NextSlot(at)) ++dropped;
    SetBiosWord(offset, value);
    Notify([&](Observer& o) { o.OnKeyboardFlush(Now(), dropped); });
    return;
  }
  SetBiosWord(offset, value);
}

std::uint32_t Machine::TickCount() const {
  return PeekBiosWord(kTickCount) | static_cast<std::uint32_t>(PeekBiosWord(kTickCount + 2)) << 16;
}

// ---- Video BIOS ----------------------------------------------------------------

void Machine::VideoSetMode(std::uint8_t mode) {
  video_.mode = mode;
  bios_data_[kVideoMode] = mode;
  for (std::size_t i = 0; i < kTextBufferBytes; i += 2) {
    video_.text[i] = kBlankCell & 0xFF;
    video_.text[i + 1] = kBlankCell >> 8;
  }
  for (int n = 0; n < 256; ++n) {
    // The first 64 registers get the default colours, the rest black.
    const auto rgb = n < 64 ? DefaultDacEntry(n) : std::array<std::uint8_t, 3>{};
    std::copy(rgb.begin(), rgb.end(), video_.dac.begin() + n * 3);
  }
  video_.attribute_palette = kDefaultAttributePalette;
  video_.blink_enabled = true;
  const CrtcCursor cursor = EmulateCursor(kModeDefaultCursor >> 8, kModeDefaultCursor & 0xFF);
  video_.cursor_start_line = cursor.start_line;
  video_.cursor_end_line = cursor.end_line;
  video_.cursor_disabled = cursor.disabled;
  SetBiosWord(kCursorShape, kModeDefaultCursor);
  for (std::uint8_t page = 0; page < 8; ++page) VideoSetCursorPosition(page, 0, 0);
  ++video_.generation;
}

void Machine::VideoSetCursorShape(std::uint8_t start, std::uint8_t end) {
  // The BIOS area keeps the shape as asked, while video_ gets the lines really drawn: 6-7 is
  // stored as 0607h and drawn on 13-14.
  SetBiosWord(kCursorShape, static_cast<std::uint16_t>(start << 8 | end));
  const CrtcCursor cursor = EmulateCursor(start, end);
  video_.cursor_start_line = cursor.start_line;
  video_.cursor_end_line = cursor.end_line;
  video_.cursor_disabled = cursor.disabled;
  ++video_.generation;
  Notify([&](Observer& o) { o.OnCursorShape(Now(), start, end); });
}

void Machine::VideoSetCursorPosition(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  page &= 7;
  SetBiosWord(static_cast<std::uint16_t>(kCursorPositions + page * 2),
              static_cast<std::uint16_t>(row << 8 | column));
  // The position of other pages is only remembered; the cursor in video_ follows page 0.
  if (page == 0) {
    video_.cursor_row = row;
    video_.cursor_column = column;
    ++video_.generation;
  }
}

void Machine::VideoGetCursorPosition(std::uint8_t page, std::uint8_t& row,
                                     std::uint8_t& column) const {
  // Row in the high byte, column in the low one, as VideoSetCursorPosition packs them.
  const std::uint16_t position =
      PeekBiosWord(static_cast<std::uint16_t>(kCursorPositions + (page & 7) * 2));
  row = static_cast<std::uint8_t>(position >> 8);
  column = static_cast<std::uint8_t>(position);
}

std::uint16_t Machine::VideoReadCharAttr(std::uint8_t page) const {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  VideoGetCursorPosition(page, row, column);
  // Pages lie 1000h bytes apart and a cell takes two bytes, character then attribute. The
  // remainder brings a position beyond the screen back into the buffer.
  const std::size_t offset =
      ((page & 7) * 0x1000 + (row * kTextColumns + column) * 2) % kTextBufferBytes;
  return static_cast<std::uint16_t>(video_.text[offset + 1] << 8 | video_.text[offset]);
}

void Machine::VideoWriteDacBlock(int first, int count, const std::uint8_t* rgb) {
  first &= 0xFF;
  // Cuts the block at register 255: 10 registers from 250 become 6. A negative count becomes 0.
  count = std::clamp(count, 0, 256 - first);
  // DAC components have six bits. Observers below receive the caller's bytes before this mask.
  for (int i = 0; i < count * 3; ++i) video_.dac[first * 3 + i] = rgb[i] & 0x3F;
  ++video_.generation;
  Notify([&](Observer& o) { o.OnDacWrite(Now(), first, count, rgb); });
}

void Machine::VideoReadDacBlock(int first, int count, std::uint8_t* rgb) const {
  first &= 0xFF;
  // The same cut as for writing, so the caller's buffer may be filled only in part.
  count = std::clamp(count, 0, 256 - first);
  std::memcpy(rgb, video_.dac.data() + first * 3, static_cast<std::size_t>(count) * 3);
}

void Machine::Beep() {
  Notify([&](Observer& o) { o.OnBeep(Now()); });
}

// ---- Interrupts and time ---------------------------------------------------------

void Machine::Interrupt(std::uint8_t number) {
  // Copied first, so a handler that replaces its own vector does not disturb the call under way.
  const Vector vector = vectors_[number];
  if (vector.handler != nullptr) vector.handler(vector.context);
}

void Machine::EnableInterrupts() {
  interrupts_enabled_ = true;
  DeliverPending();
}

void Machine::DeliverPending() {
  if (timer_pending_ && interrupts_enabled_) {
    // Cleared before the call, so the same tick is not delivered twice. The flag holds one tick:
    // several that pass with interrupts off arrive as one, and the BIOS count falls behind
    // ticks_passed_.
    timer_pending_ = false;
    TimerInterrupt();
  }
}

void Machine::TimerInterrupt() {
  if (!interrupts_enabled_) {
    timer_pending_ = true;
    return;
  }
  // Counted before the user hook runs, so the hook sees the new value. The carry crosses the
  // words: 0000FFFFh becomes 00010000h.
  const std::uint32_t count = TickCount() + 1;
  SetBiosWord(kTickCount, static_cast<std::uint16_t>(count));
  SetBiosWord(kTickCount + 2, static_cast<std::uint16_t>(count >> 16));
  Interrupt(kUserTimerVector);
}

void Machine::AdvanceTo(Nanos deadline) {
  for (;;) {
    const Nanos next_tick = TickTime(ticks_passed_ + 1);
    // Never idles past the next tick, so hooks run close to their time even in a long wait. The
    // host is called at least once, even for a deadline already reached.
    host_.IdleUntil(*this, std::min(deadline, next_tick));
    while (host_.Now() >= TickTime(ticks_passed_ + 1)) {
      // Raised before the interrupt, so a handler that waits does not deliver this tick again. The
      // loop catches up when the host returns several ticks late.
      ++ticks_passed_;
      TimerInterrupt();
    }
    if (host_.Now() >= deadline) return;
  }
}

void Machine::BiosWait(std::uint32_t microseconds) {
  Notify([&](Observer& o) { o.OnWait(Now(), microseconds / 1000); });
  // Converted before multiplying, so the product is not cut to 32 bits: 5,000,000 microseconds are
  // 5,000,000,000 ns. The report above rounds down to whole milliseconds.
  AdvanceTo(Now() + static_cast<Nanos>(microseconds) * 1000);
}

// ---- Ports ---------------------------------------------------------------------

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  const Nanos t = Now();
  // The access costs time, but the write is stamped with the moment it began.
  cpu_clock_ = t + kIoAccessNs;
  if (port == kAdlibAddressPort) {
    adlib_.WriteAddress(value);
  } else if (port == kAdlibDataPort) {
    const std::uint8_t reg = adlib_.WriteData(t, value);
    Notify([&](Observer& o) { o.OnOplWrite(t, reg, value); });
  }
}

std::uint8_t Machine::In(std::uint16_t port) {
  return InRepeated(port, 1);
}

std::uint8_t Machine::InRepeated(std::uint16_t port, int times) {
  if (times <= 0) return 0xFF;
  // Stands for a loop of reads whose last result alone counts. With times = 3 the last read begins
  // two accesses from now, and the clock ends three on. Other ports read FFh but cost the same
  // time.
  const Nanos last = Now() + (times - 1) * kIoAccessNs;
  cpu_clock_ = last + kIoAccessNs;
  if (port == kAdlibAddressPort) return adlib_.ReadStatus(last);
  return 0xFF;
}

Vector Machine::DosGetVector(std::uint8_t number) {
  // The vector calls have no file name and cannot fail, hence the empty name and 0.
  NoteDos("get_vector", {}, 0);
  return GetVector(number);
}

void Machine::DosSetVector(std::uint8_t number, Vector vector) {
  NoteDos("set_vector", {}, 0);
  SetVector(number, vector);
}

void Machine::DosWriteStandardOutput(std::string_view bytes) {
  Notify([&](Observer& o) { o.OnStandardOutput(Now(), bytes); });
}

// ---- Program end -------------------------------------------------------------------

void Machine::Terminate(std::uint8_t exit_code) {
  // Unwinds the program's frames, running their destructors, up to Run, which returns the code;
  // nothing after the call executes.
  throw ProgramEnd{exit_code};
}

void Machine::NoteConsoleWrite(int column, int row, std::uint8_t attr, std::string_view text) {
  Notify([&](Observer& o) { o.OnConsoleWrite(Now(), column, row, attr, text); });
}

void Machine::NoteDos(std::string_view op, std::string_view name, int result) {
  Notify([&](Observer& o) { o.OnDos(Now(), op, name, result); });
}

}  // namespace pc
