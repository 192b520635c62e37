#include "web/page_player.h"

#include <algorithm>
#include <string>
#include <utility>

#include "host/main/play_command.h"
#include "hsc/player.h"
#include "sound/opl_render.h"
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

// The played writes against the wall clock: each waits for its machine
// time, the chip rendered up to the clock meanwhile, the page given back
// to the browser between.
class PageSession final : public hsc::TimedOplSink {
 public:
  PageSession(std::string name, const hsc::Player* player, pc::Nanos length, opl::BoardType chip)
      : name_(std::move(name)),
        player_(player),
        length_(length),
        start_ms_(WallMs()),
        renderer_(chip),
        sound_(renderer_.channels()) {
    renderer_.AddSink(&sound_);
  }

  void Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) override {
    if (stopped_ || !AwaitTime(time)) return;
    renderer_.Write(time, reg, value);
  }

  std::string Finish(pc::Nanos end) override {
    if (!stopped_ && AwaitTime(end)) {
      renderer_.RenderTo(end);
      sound_.Flush();
      EndSound();
      Show(end, true);
    }
    return {};
  }

 private:
  // Returns false once another file has come to be played.
  bool AwaitTime(pc::Nanos t) {
    for (;;) {
      if (PlayRequested()) {
        stopped_ = true;
        SilenceSound();
        return false;
      }
      const pc::Nanos now = NanosSince(start_ms_);
      const pc::Nanos reached = std::min(now, t);
      renderer_.RenderTo(reached);
      sound_.Flush();
      if (WallMs() - shown_ms_ >= kPlaceEveryMs) Show(reached, false);
      if (now >= t) return true;
      Sleep(std::min(kRenderEveryNs, t - now));
    }
  }

  void Show(pc::Nanos t, bool ended) {
    shown_ms_ = WallMs();
    PlayPlace place{.name = name_,
                    .module = player_ != nullptr,
                    .seconds = Seconds(t),
                    .length_seconds = Seconds(length_),
                    .ended = ended};
    if (player_) {
      place.position = player_->position();
      place.pattern = player_->pattern();
      place.row = player_->row();
    }
    std::string text =
        hsc::PlayStatusText(name_, player_, t, length_, renderer_.board().description());
    if (ended) text += "  (played)";
    ShowPlayPlace(place, text);
  }

  std::string name_;
  const hsc::Player* player_ = nullptr;
  pc::Nanos length_ = 0;
  double start_ms_ = 0;
  double shown_ms_ = -kPlaceEveryMs;
  host::OplRenderer renderer_;
  PageSound sound_;
  bool stopped_ = false;
};

}  // namespace

void PlayFile(PlayRequest request) {
  const std::string name = request.name.empty() ? std::string("(no name)") : request.name;
  hsc::PlayInput input;
  if (const std::string reason = hsc::IdentifyPlayInput(name, std::move(request.bytes), input);
      !reason.empty()) {
    ShowStatus(reason);
    return;
  }
  const bool is_module = input.kind == hsc::PlayInput::Kind::kModule;
  hsc::Player player;
  if (is_module) player.Load(input.module);  // IdentifyPlayInput has checked it
  PageSession session(name, is_module ? &player : nullptr, input.length, hsc::ChipFor(input));
  if (is_module) {
    hsc::PlayFor(player, input.length, session);
  } else {
    hsc::PlayCapture(input, input.length, session);
  }
}

}  // namespace web
