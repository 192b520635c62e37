// What the player's screen shows of an HSC-Tracker module: its place, the
// instrument in each channel and the playing pattern's rows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hsc/player.h"
#include "play/screen.h"

namespace play {

// The row a module played last: the player's place just before the tick
// that played it (hsc::Player moves on to the next row as it plays one).
struct PlayedRow {
  int position = 0;
  int pattern = 0;
  int row = 0;
};

// Notes the row the next tick plays, if it plays one: call before each Tick.
void NoteRowAboutToPlay(const hsc::Player& player, PlayedRow& played);

// The order list's entries that play, from position 0 up to its first end
// mark.
int PlayedPositions(std::span<const std::uint8_t> module);

// Fills the module's part of `view`: its place at `played`, the instruments
// of its channels and the 64 rows of the pattern that plays.
void DescribeModule(std::span<const std::uint8_t> module, const hsc::Player& player,
                    const PlayedRow& played, ScreenView& view, std::vector<int>& instruments);

// A cell of the module as the tracker shows it.
TrackerCell CellOf(std::uint8_t note, std::uint8_t effect);

}  // namespace play
