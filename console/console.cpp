/*
 * Writes text straight into the machine's text memory and ends the program in a fixed order.
 * WriteText and WriteLine draw through Output, which takes the cursor from the BIOS and hands it
 * back, and then run the Ctrl-Break test. The break handler merely sets a flag, so a break takes
 * effect at the next such write or when the program ends. Each way out restores the break vector
 * first, then runs the exit procedures and leaves through the machine. StartConsole must run
 * before these, because it saves the vector they put back.
 */
#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/machine.h"

std::uint8_t CurrentAttr = 0x07;
std::uint8_t StartupAttr = 0x07;
bool BreakPending = false;
std::uint16_t PendingIOResult = 0;

namespace {

constexpr int kColumns = pc::kTextColumns;
constexpr int kRows = pc::kTextRows;
constexpr std::size_t kMaxStringBytes = 255;

// The Ctrl-Break vector as it was before the console took it.
pc::Vector SavedBreakVector{};

constexpr std::size_t kMaxExitProcedures = 4;
void (*ExitProcedures[kMaxExitProcedures])() = {};
std::size_t ExitProcedureCount = 0;

// Runs as the interrupt handler, so it just leaves a flag; CheckBreak does the work later, outside
// the handler.
void OnCtrlBreak(void*) {
  BreakPending = true;
}

void PutCell(int column, int row, std::uint8_t character) {
  // A cell is a character byte and an attribute byte: column 5 of row 2 lies at (2 * 80 + 5) * 2 =
  // 330.
  std::uint8_t* cell = pc::ThePC().TextMemory() + (row * kColumns + column) * 2;
  cell[0] = character;
  cell[1] = CurrentAttr;
}

void ScrollUp() {
  std::uint8_t* text = pc::ThePC().TextMemory();
  // The ranges overlap, which memmove allows and memcpy does not.
  std::memmove(text, text + kColumns * 2, (kRows - 1) * kColumns * 2);
  for (int column = 0; column < kColumns; ++column) PutCell(column, kRows - 1, ' ');
}

// Writes the bytes at the cursor and moves the cursor behind them.
void Output(std::string_view text) {
  pc::Machine& pc = pc::ThePC();
  std::uint8_t bios_row = 0;
  std::uint8_t bios_column = 0;
  pc.VideoGetCursorPosition(0, bios_row, bios_column);
  // A cursor beyond the screen is pulled to the last row or column, which keeps PutCell inside the
  // page.
  int row = std::min<int>(bios_row, kRows - 1);
  int column = std::min<int>(bios_column, kColumns - 1);
  text = text.substr(0, kMaxStringBytes);
  pc.NoteConsoleWrite(column + 1, row + 1, CurrentAttr, text);
  auto next_row = [&] {
    if (++row == kRows) {
      ScrollUp();
      row = kRows - 1;
    }
  };
  for (const char byte : text) {
    switch (static_cast<std::uint8_t>(byte)) {
      case 7:
        pc.Beep();
        break;
      case 8:
        // Backspace moves the cursor without erasing and stops at the left edge.
        if (column > 0) --column;
        break;
      case 10:
        next_row();
        break;
      case 13:
        column = 0;
        break;
      default:
        PutCell(column, row, static_cast<std::uint8_t>(byte));
        // The wrap comes at once, not with the next character: filling the last cell of the bottom
        // row scrolls the screen.
        if (++column == kColumns) {
          column = 0;
          next_row();
        }
    }
  }
  pc.VideoSetCursorPosition(0, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
}

void RestoreVectors() {
  pc::ThePC().SetVector(pc::kCtrlBreakVector, SavedBreakVector);
}

[[noreturn]] void Terminate(std::uint8_t exit_code) {
  while (ExitProcedureCount > 0) ExitProcedures[--ExitProcedureCount]();
  pc::ThePC().Terminate(exit_code);
}

// The Ctrl-Break test at the end of every console write: the waiting
// keystrokes are dropped, "^C" is written and the program ends with 255.
void CheckBreak() {
  if (!BreakPending) return;
  // Cleared first, so that exit procedures which write to the console do not start this ending
  // again.
  BreakPending = false;
  pc::Machine& pc = pc::ThePC();
  while (pc.KeyboardHasKey()) pc.KeyboardReadKey();
  Output("^C\r\n");
  RestoreVectors();
  Terminate(255);
}

}  // namespace

void LoadConsoleData() {
  CurrentAttr = 0x07;
  StartupAttr = 0x07;
  BreakPending = false;
  PendingIOResult = 0;
  SavedBreakVector = {};
  ExitProcedureCount = 0;
}

void AddExitProcedure(void (*procedure)()) {
  // A fifth procedure is dropped without notice.
  if (ExitProcedureCount < kMaxExitProcedures) ExitProcedures[ExitProcedureCount++] = procedure;
}

void StartConsole() {
  pc::Machine& pc = pc::ThePC();
  const std::uint8_t mode = pc.VideoGetMode();
  // Modes 0 to 3 and 7 stay as they are; others are replaced by mode 3.
  if (mode > 3 && mode != 7) pc.VideoSetMode(3);
  // The attribute is the high byte: 0x9720 gives 0x97, and without the blink bit 0x17.
  StartupAttr = static_cast<std::uint8_t>((pc.VideoReadCharAttr(0) >> 8) & 0x7F);
  CurrentAttr = StartupAttr;
  SavedBreakVector = pc.GetVector(pc::kCtrlBreakVector);
  pc.SetVector(pc::kCtrlBreakVector, pc::Vector{&OnCtrlBreak, nullptr});
}

void SetTextMode(std::uint16_t mode) {
  pc::ThePC().VideoSetMode(static_cast<std::uint8_t>(mode));
  CurrentAttr = StartupAttr;
}

void SetForeground(std::uint8_t colour) {
  // Colours above 15 mean blinking: 20 becomes 0x84, which on attribute 0x1F gives 0x94. The
  // previous blink bit is lost either way.
  if (colour > 15) colour = static_cast<std::uint8_t>((colour & 0x0F) | 0x80);
  CurrentAttr = static_cast<std::uint8_t>((CurrentAttr & 0x70) | colour);
}

void SetBackground(std::uint8_t colour) {
  // Keeps the foreground and blink bit: background 4 on 0x07 gives 0x47.
  CurrentAttr = static_cast<std::uint8_t>((CurrentAttr & 0x8F) | ((colour & 7) << 4));
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  pc::ThePC().VideoSetCursorPosition(0, static_cast<std::uint8_t>(row - 1),
                                     static_cast<std::uint8_t>(column - 1));
}

void WriteText(std::string_view text) {
  Output(text);
  CheckBreak();
}

void WriteLine(std::string_view text) {
  Output(std::string(text.substr(0, kMaxStringBytes)) + "\r\n");
  CheckBreak();
}

void ClearScreen() {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) PutCell(column, row, ' ');
  }
  pc::ThePC().VideoSetCursorPosition(0, 0, 0);
}

void WaitMs(std::uint16_t ms) {
  if (ms == 0) return;
  // Widened before multiplying, as the product reaches 65,535,000.
  pc::ThePC().BiosWait(static_cast<std::uint32_t>(ms) * 1000);
}

bool KeyWaiting() {
  return pc::ThePC().KeyboardHasKey();
}

void EndProgram(std::uint8_t exit_code) {
  // A pending break wins over `exit_code`: the program then ends with 255.
  CheckBreak();
  RestoreVectors();
  Terminate(exit_code);
}

void CheckIO(CheckPlace place) {
  if (PendingIOResult != 0) EndWithError(PendingIOResult, place);
}

std::uint16_t TakeIOResult() {
  const std::uint16_t result = PendingIOResult;
  // Clearing the result is what lets file operations run again after a failure.
  PendingIOResult = 0;
  return result;
}

void EndWithError(std::uint16_t number, CheckPlace place) {
  CheckBreak();
  RestoreVectors();
  // The place is the procedure that made the check and its source line.
  const std::string_view function = place.function;
  char report[160];
  // The precision in %.*s bounds the name, since a string_view need not end in a zero byte.
  std::snprintf(report, sizeof report, "Runtime error %03u at %.*s:%u.\r\n",
                static_cast<unsigned>(number), static_cast<int>(function.size()), function.data(),
                place.line);
  pc::ThePC().DosWriteStandardOutput(report);
  Terminate(static_cast<std::uint8_t>(number));
}
