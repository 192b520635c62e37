// The modelled PC's power switch, clock and input: what a front end gives it.
#pragma once

#include "pc/time.h"

namespace pc {

class Machine;

class Host {
 public:
  virtual ~Host() = default;
  // Machine time now.
  virtual Nanos Now() const = 0;
  // Lets machine time run until `until`. Input that comes before then is
  // handed to the machine at its own time (Machine::TypeKey, CtrlBreak);
  // a front end shows the screen here. Returns once Now() >= until. May
  // throw PowerOff to end the run from outside.
  virtual void IdleUntil(Machine& machine, Nanos until) = 0;
};

// Thrown by a host to switch the machine off from outside the program (a
// closed window, a signal, a time limit); Machine::Run returns `exit_code`.
struct PowerOff {
  int exit_code = 0;
};

}  // namespace pc
