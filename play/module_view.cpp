/*
 * Turns a module's current place and cells into what the screen draws. PlayingRow::See, given the
 * place each frame, works out the row that sounds from the place before the last move;
 * DescribeModule then combines that row with the ModuleView to fill the ScreenView. The view is
 * kept from call to call, since its pattern cells and loop counts are reused.
 */
#include "play/module_view.h"

namespace play {

void PlayingRow::See(const ModulePlace& place) {
  if (!seen_) {
    // The first place seen: the row before it, when it is in the same pattern.
    seen_ = true;
    last_ = place;
    position_ = static_cast<int>(place.position);
    pattern_ = static_cast<int>(place.pattern);
    // A first place at row 0 gives row -1, which DescribeModule takes as nothing played yet.
    row_ = static_cast<int>(place.row) - 1;
    return;
  }
  if (place == last_) return;
  // A move from pattern 3, row 63 to pattern 5, row 0 reports pattern 3, row 63.
  position_ = static_cast<int>(last_.position);
  pattern_ = static_cast<int>(last_.pattern);
  row_ = static_cast<int>(last_.row);
  last_ = place;
}

int PlayedPositions(const ModuleView& module) {
  int positions = 0;
  // The bound is tested first, so pattern_at is not asked past the list.
  while (static_cast<std::size_t>(positions) < module.positions() &&
         module.pattern_at(static_cast<std::size_t>(positions)) >= 0) {
    ++positions;
  }
  return positions;
}

TrackerCell TrackerCellOf(const PatternCell& cell) {
  TrackerCell shown;
  switch (cell.note) {
    case PatternCell::Note::kNone:
      break;
    case PatternCell::Note::kNote:
      shown.note = Note{cell.octave, cell.semitone};
      break;
    case PatternCell::Note::kKeyOff:
      shown.key_off = true;
      break;
  }
  shown.instrument = cell.instrument;
  shown.effect = cell.effect > 0 ? cell.effect : -1;
  return shown;
}

void DescribeModule(const ModuleView& module, const PlayingRow& row, ScreenView& view,
                    std::vector<int>& instruments) {
  const ModulePlace now = module.place();
  PlaceView place;
  place.positions = PlayedPositions(module);
  // Before the first row has played, the place it starts from.
  const bool played = row.row() >= 0;
  place.position = played ? row.position() : static_cast<int>(now.position);
  place.pattern = played ? row.pattern() : static_cast<int>(now.pattern);
  place.row = played ? row.row() : static_cast<int>(now.row);
  place.row_name = now.row_name;
  // Nothing here sets the loop counts, so they are carried over before the place is replaced.
  if (view.place) {
    place.loop = view.place->loop;
    place.loops = view.place->loops;
  }
  view.place = place;
  instruments.resize(module.channels());
  for (std::size_t c = 0; c < module.channels(); ++c) {
    instruments[c] = module.channel_instrument(c);
  }
  // The pattern's cells change only with the pattern.
  if (view.pattern_rows.size() != module.rows() || view.pattern_rows_of != place.pattern) {
    // Only the pattern number and row count are compared, so a view turned to another module needs
    // its rows cleared first.
    view.pattern_rows.resize(module.rows());
    for (std::size_t r = 0; r < module.rows(); ++r) {
      TrackerRow& shown = view.pattern_rows[r];
      shown.number = static_cast<int>(r);
      shown.cells.resize(module.channels());
      for (std::size_t c = 0; c < module.channels(); ++c) {
        shown.cells[c] = TrackerCellOf(module.cell(static_cast<std::size_t>(place.pattern), r, c));
      }
    }
    view.pattern_rows_of = place.pattern;
  }
  view.playing_row = played ? row.row() : -1;
}

}  // namespace play
