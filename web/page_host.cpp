#include "web/page_host.h"

#include <algorithm>

#include "pc/machine.h"
#include "web/page_bridge.h"
#include "web/page_input.h"

namespace web {
namespace {

// The longest the page goes without looking at its keys.
constexpr pc::Nanos kEventLatencyNs = 20 * pc::kNanosPerMs;

}  // namespace

PageHost::PageHost(Canvas& canvas, OplWrites& sound)
    : canvas_(canvas), sound_(sound), start_ms_(WallMs()) {}

pc::Nanos PageHost::Now() const {
  return NanosSince(start_ms_);
}

void PageHost::IdleUntil(pc::Machine& machine, pc::Nanos until) {
  for (;;) {
    // A file played, or the show asked for from its start, switches the
    // show off.
    if (SwitchRequested()) throw pc::PowerOff{kSwitchedOffExitCode};
    for (const PageKey& key : TakeKeys()) {
      if (key.kind == PageKey::Kind::kCtrlBreak) {
        machine.CtrlBreak();
      } else {
        machine.TypeKey(key.code);
      }
    }
    const pc::Nanos now = Now();
    sound_.Flush(now);
    const bool blinks = canvas_.ShowIfChanged(machine.Video(), host::BlinkPhaseAt(now));
    if (now >= until) return;
    // Sleep until the deadline or the next blink; the program looks at its
    // keyboard only between its waits, so a key loses nothing by being
    // taken at the end of the sleep.
    pc::Nanos wake = std::min(until, now + kEventLatencyNs);
    if (blinks) wake = std::min(wake, host::NextBlinkChangeAfter(now));
    Sleep(wake - now);
  }
}

}  // namespace web
