// What the player's screen shows of a module: its place, the instrument in
// each channel and the rows of the pattern that plays, from the format's
// ModuleView (play/source.h).
#pragma once

#include <vector>

#include "play/screen.h"
#include "play/source.h"

namespace play {

// The row that plays: a player's place names the row its next row tick
// plays, so the row sounding is the place it stood at before it last moved.
// Seen once a frame (more often than rows change), every move is seen.
class PlayingRow {
 public:
  // Forgets what was seen: the next place is the first (a new file, a seek).
  void Reset() { seen_ = false; }
  void See(const ModulePlace& place);
  // -1 before anything has played.
  int position() const { return position_; }
  int pattern() const { return pattern_; }
  int row() const { return row_; }

 private:
  bool seen_ = false;
  ModulePlace last_;
  int position_ = -1;
  int pattern_ = -1;
  int row_ = -1;
};

// The order list's entries that play a pattern, from position 0 up to the
// first that does not.
int PlayedPositions(const ModuleView& module);

// Fills the module's part of `view` (its place, pattern rows and the playing
// one) and `instruments` (one a channel) with `module` as it stands, `row`
// the row that plays.
void DescribeModule(const ModuleView& module, const PlayingRow& row, ScreenView& view,
                    std::vector<int>& instruments);

// A pattern cell as the screen shows it (an effect byte of 0, which HSC
// stores for none, shows as none).
TrackerCell TrackerCellOf(const PatternCell& cell);

}  // namespace play
