#include "web/page_player.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "play/formats.h"
#include "play/session.h"
#include "web/page_bridge.h"
#include "web/page_sound.h"

namespace web {
namespace {

// How often the place is shown, in wall time, and how often the chip is
// rendered at least while the next write is waited for.
constexpr double kPlaceEveryMs = 100;
constexpr pc::Nanos kRenderEveryNs = 10 * pc::kNanosPerMs;

double Seconds(pc::Nanos t) {
  return static_cast<double>(t) / static_cast<double>(pc::kNanosPerSecond);
}

void ShowPlace(const std::string& name, const play::Session& session) {
  const bool ended = session.ended();
  PlayPlace place{.name = name,
                  .module = session.module() != nullptr,
                  .seconds = Seconds(session.position()),
                  .length_seconds = Seconds(session.length()),
                  .ended = ended};
  if (const play::ModuleView* module = session.module()) {
    const play::ModulePlace at = module->place();
    place.position = static_cast<int>(at.position);
    place.pattern = static_cast<int>(at.pattern);
    place.row = static_cast<int>(at.row);
  }
  std::string text = session.StatusText(name);
  if (ended) text += "  (played)";
  ShowPlayPlace(place, text);
}

}  // namespace

void PlayFile(PlayRequest request) {
  const std::string name = request.name.empty() ? std::string("(no name)") : request.name;
  std::unique_ptr<play::Piece> loaded;
  if (const std::string reason = play::LoadBytes(name, std::move(request.bytes), {}, loaded);
      !reason.empty()) {
    ShowStatus(reason);
    return;
  }
  std::unique_ptr<play::Session> session;
  if (const std::string reason = play::Session::Open(std::move(loaded), {}, session);
      !reason.empty()) {
    ShowStatus(reason);
    return;
  }
  PageSound sound(session->channels());
  session->AddSampleSink(&sound);
  // The piece against the page's clock: rendered up to it, the page given
  // back to the browser between, until it ends or another file comes.
  const double start_ms = WallMs();
  double shown_ms = -kPlaceEveryMs;
  for (;;) {
    if (PlayRequested()) {
      SilenceSound();
      return;
    }
    if (const std::string reason = session->AdvanceTo(NanosSince(start_ms)); !reason.empty()) {
      sound.Flush();
      SilenceSound();
      ShowStatus(reason);
      return;
    }
    sound.Flush();
    if (session->ended()) {
      EndSound();
      ShowPlace(name, *session);
      return;
    }
    if (WallMs() - shown_ms >= kPlaceEveryMs) {
      shown_ms = WallMs();
      ShowPlace(name, *session);
    }
    Sleep(std::min(kRenderEveryNs, session->length() - session->position()));
  }
}

}  // namespace web
