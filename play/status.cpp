/*
 * Builds the one-line texts that show a piece's place, times and tags; PlayStatusText takes both
 * its times from ClockText.
 */
#include "play/status.h"

#include <algorithm>
#include <cstdio>

namespace play {
std::string ClockText(pc::Nanos t) {
  // Cut to whole tenths, not rounded: 4502.58 s is 45025 tenths, giving 45025 / 600 = 75 minutes,
  // 4502 % 60 = 2 seconds and 5 tenths, so 75:02.5.
  const long long tenths = std::max<pc::Nanos>(t, 0) / (pc::kNanosPerSecond / 10);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

std::string PlayStatusText(std::string_view name, const ModulePlace* place, pc::Nanos t,
                           pc::Nanos length, std::string_view chip) {
  std::string text = std::string(name) + ":";
  if (place != nullptr) {
    text += " position " + std::to_string(place->position) + "  pattern " +
            std::to_string(place->pattern) + "  " + std::string(place->row_name) + " " +
            std::to_string(place->row);
  }
  text += "  " + ClockText(t) + " / " + ClockText(length);
  if (!chip.empty()) text += "  " + std::string(chip);
  return text;
}

std::string PieceAboutText(const PieceInfo& info) {
  std::string text;
  if (!info.title.empty()) text = "\"" + info.title + "\"";
  // With no title the line starts at "by", without a leading space.
  if (!info.author.empty()) text += (text.empty() ? "by " : " by ") + info.author;
  for (const Tag& tag : info.tags) {
    if (!text.empty()) text += "; ";
    text += tag.key + ": " + tag.value;
  }
  return text;
}

}  // namespace play
