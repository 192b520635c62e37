#include "play/module_view.h"

#include "hsc/module.h"

namespace play {

void NoteRowAboutToPlay(const hsc::Player& player, PlayedRow& played) {
  if (!player.loaded() || player.stalled() || player.row_delay() != 1) return;
  played = {static_cast<int>(player.position()), static_cast<int>(player.pattern()),
            static_cast<int>(player.row())};
}

int PlayedPositions(std::span<const std::uint8_t> module) {
  const std::size_t patterns = hsc::WholePatterns(module.size());
  int positions = 0;
  for (std::size_t p = 0; p < hsc::kPositions && hsc::kOrderOffset + p < module.size(); ++p) {
    if ((module[hsc::kOrderOffset + p] & hsc::kOrderNumber) >= patterns) break;
    ++positions;
  }
  return positions;
}

TrackerCell CellOf(std::uint8_t note, std::uint8_t effect) {
  TrackerCell cell;
  if ((note & hsc::kInstrumentChange) != 0) {
    cell.instrument = effect & 0x7F;
    return cell;
  }
  if (note >= 1 && note <= 96) {
    cell.note = Note{(note - 1) / 12, (note - 1) % 12};
  } else if (note > 96) {
    cell.key_off = true;
  }
  if (effect != 0) cell.effect = effect;
  return cell;
}

void DescribeModule(std::span<const std::uint8_t> module, const hsc::Player& player,
                    const PlayedRow& played, ScreenView& view, std::vector<int>& instruments) {
  ModulePlace place;
  place.position = played.position;
  place.positions = PlayedPositions(module);
  place.pattern = played.pattern;
  place.row = played.row;
  if (view.place) {
    place.loop = view.place->loop;
    place.loops = view.place->loops;
  }
  view.place = place;
  instruments.resize(hsc::kChannels);
  for (std::size_t c = 0; c < hsc::kChannels; ++c) instruments[c] = player.channel(c).instrument;
  view.pattern_rows.resize(hsc::kRowsPerPattern);
  const std::size_t base =
      hsc::kPatternsOffset + static_cast<std::size_t>(played.pattern) * hsc::kPatternBytes;
  for (std::size_t r = 0; r < hsc::kRowsPerPattern; ++r) {
    TrackerRow& row = view.pattern_rows[r];
    row.number = static_cast<int>(r);
    row.cells.resize(hsc::kChannels);
    for (std::size_t c = 0; c < hsc::kChannels; ++c) {
      const std::size_t at = base + r * hsc::kRowBytes + c * hsc::kCellBytes;
      row.cells[c] = at + 1 < module.size() ? CellOf(module[at], module[at + 1]) : TrackerCell{};
    }
  }
  view.playing_row = played.row;
}

}  // namespace play
