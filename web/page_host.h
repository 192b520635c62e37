// The page as the modelled PC's front end: a real clock, the keys pressed
// on the page, the picture on its canvas and the sound card's writes to its
// audio output.
// While the machine waits, the page is given back to the browser, so its
// events are handled and its canvas shown.
#pragma once

#include "pc/host.h"
#include "web/canvas.h"
#include "web/page_sound.h"

namespace web {

// The exit code of a show switched off because a file is played instead or
// the show is run again.
inline constexpr int kSwitchedOffExitCode = -1;

class PageHost final : public pc::Host {
 public:
  // Machine time starts now.
  PageHost(Canvas& canvas, OplWrites& sound);

  pc::Nanos Now() const override;
  void IdleUntil(pc::Machine& machine, pc::Nanos until) override;

 private:
  Canvas& canvas_;
  OplWrites& sound_;
  double start_ms_ = 0;
};

}  // namespace web
