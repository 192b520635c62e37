// What the modelled PC reports to whoever watches it: trace writers,
// captures, front ends. Every method has a no-op default.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/time.h"

namespace pc {

class Observer {
 public:
  virtual ~Observer() = default;
  // INT 10h AX=1012h: `count` DAC registers from `first`, 3 bytes each.
  virtual void OnDacWrite(Nanos /*t*/, int /*first*/, int /*count*/, const std::uint8_t* /*rgb*/) {}
  // INT 10h AH=01h, as the program asked for it.
  virtual void OnCursorShape(Nanos /*t*/, std::uint8_t /*start*/, std::uint8_t /*end*/) {}
  // A console write: 1-based place of its first byte, attribute, bytes.
  virtual void OnConsoleWrite(Nanos /*t*/, int /*column*/, int /*row*/, std::uint8_t /*attr*/,
                              std::string_view /*text*/) {}
  // A timed wait of the program.
  virtual void OnWait(Nanos /*t*/, std::uint32_t /*ms*/) {}
  // The keystroke queue's head was moved onto its tail, dropping `dropped` keystrokes.
  virtual void OnKeyboardFlush(Nanos /*t*/, int /*dropped*/) {}
  // The keyboard handler stored (or, when the queue was full, refused) a keystroke.
  virtual void OnKey(Nanos /*t*/, std::uint16_t /*code*/, bool /*stored*/) {}
  virtual void OnCtrlBreak(Nanos /*t*/) {}
  // A write to the OPL2's data port.
  virtual void OnOplWrite(Nanos /*t*/, std::uint8_t /*reg*/, std::uint8_t /*value*/) {}
  // A DOS service: its name, the file name where there is one, and the DOS
  // error code (0 for success).
  virtual void OnDos(Nanos /*t*/, std::string_view /*op*/, std::string_view /*name*/,
                     int /*result*/) {}
  virtual void OnBeep(Nanos /*t*/) {}
  // Bytes the program wrote to DOS's standard output (handle 1).
  virtual void OnStandardOutput(Nanos /*t*/, std::string_view /*bytes*/) {}
  // The program ended with `code`.
  virtual void OnExit(Nanos /*t*/, int /*code*/) {}
};

}  // namespace pc
