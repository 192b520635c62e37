// The text console: output to the screen in the current colours, the
// keystroke test, timed waits, the program's end and the check that follows
// every file operation and console write.
#pragma once

#include <cstdint>
#include <string_view>

// The current text attribute, used by every write and clear.
extern std::uint8_t CurrentAttr;
// The attribute under the cursor at start-up, blink bit cleared.
extern std::uint8_t StartupAttr;
// Set by Ctrl-Break; console writes act on it.
extern bool BreakPending;
// Result of the last file operation, 0 for success.
extern std::uint16_t PendingIOResult;

void LoadConsoleData();

void StartConsole();
void SetTextMode(std::uint16_t mode);
void SetForeground(std::uint8_t colour);
void SetBackground(std::uint8_t colour);
// 1-based column and row; outside 1-80 or 1-25 nothing happens.
void MoveCursor(std::uint8_t column, std::uint8_t row);
// Bytes in code page 437, at most 255 of them.
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});
void ClearScreen();
void WaitMs(std::uint16_t ms);
bool KeyWaiting();
[[noreturn]] void EndProgram(std::uint8_t exit_code);
// A procedure the runtime runs when the program ends, however it ends,
// before the exit code goes back to DOS (last added, first run).
void AddExitProcedure(void (*procedure)());

// Where a check was made, for the run-time error report: the procedure and
// its source line, taken at the caller as a default argument.
struct CheckPlace {
  static constexpr CheckPlace Here(const char* function = __builtin_FUNCTION(),
                                   unsigned line = __builtin_LINE()) {
    return {function, line};
  }
  const char* function = "";
  unsigned line = 0;
};

// The check after every file operation: ends the program with the run-time
// error report when PendingIOResult is not 0.
void CheckIO(CheckPlace place = CheckPlace::Here());
std::uint16_t TakeIOResult();
[[noreturn]] void EndWithError(std::uint16_t number, CheckPlace place = CheckPlace::Here());
