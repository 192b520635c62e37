// Screens for tests and benchmarks, made the way the program makes them: the
// video BIOS sets mode 3 (spaces in light grey on black, the default palette
// and DAC), the cursor keeps its shape but is not drawn, and a page image may be copied in.
#pragma once

#include <algorithm>

#include "intro/pages.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"

namespace test {

inline pc::VideoState Mode3Screen(const PageImage* page = nullptr) {
  pc::VirtualHost host;
  pc::Machine machine(host);
  machine.VideoSetMode(3);
  if (page) std::copy(page->begin(), page->end(), machine.TextMemory());
  pc::VideoState video = machine.Video();
  video.cursor_disabled = true;  // the mode's own cursor shape, not drawn
  return video;
}

}  // namespace test
