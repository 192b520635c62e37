// The player's screen: what hitakey-play shows of the music, drawn into the
// modelled PC's text mode 3 (80 x 25 cells of character and attribute, code
// page 437 and the VGA's 16 colours), so that every front end that shows the
// PC shows it: the terminal, the window, the --png picture, the video, the
// page.
//
// The screen is a pure function of a plain description of the player's state
// (ScreenView): the same view draws the same 4,000 bytes. Front ends redraw
// only what changed, so a cell changes only where the music did.
//
//   row  0   ╔═ hitakey-play ══════════════ title bar ══════════ 1 of 3 ═╗
//   row  1   ║ FILE NAME                               format on chip  ║
//   row  2   ║ title and author, or the next file of the playlist      ║
//   row  3   ║ place in the module, paused, elapsed ████░░░░░ total    ║
//   row  4   ╟─ headings ──────────────────────────────────────────────╢
//   rows 5-  ║ one line per channel or rhythm voice (two columns for   ║
//            ║ the two banks of an OPL3 or the two chips of a dual     ║
//            ║ OPL2); for a module, below them, the pattern's rows     ║
//            ║ around the playing one, as a tracker shows them         ║
//   row 24   ╚═ the keys ══════════════════════════════════════════════╝
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/time.h"
#include "pc/video.h"

namespace play {

// Display page 0 as the text buffer holds it: character, attribute, row by row.
using TextPage = std::array<std::uint8_t, pc::kPageBytes>;

// A note as the screen names it: octave and semitone from C.
struct Note {
  int octave = 0;    // 0-7
  int semitone = 0;  // 0-11, C to B
  bool operator==(const Note&) const = default;
};

// One channel of the chip, or one rhythm voice.
struct ChannelLine {
  // "1" to "18", "1+4" for a four-operator pair, or a rhythm voice's name:
  // "bass drum", "snare", "tom-tom", "cymbal", "hi-hat".
  std::string label;
  bool key_on = false;
  std::optional<Note> note;  // none: the channel has never had a pitch
  int instrument = -1;       // a module's instrument in the channel, -1 for none
  // The channel's loudest output since the screen was last drawn, in the
  // chip's units (a full-scale operator reaches 4,095); the bar shows it on
  // a scale of decibels.
  int peak = 0;
  // OPL3: the sides A-D the channel is sent to, bit 0 = A ... bit 3 = D.
  std::uint8_t sides = 0;
};

// One bank of an OPL3, one chip of a dual OPL2, or the one OPL2.
struct ChannelGroup {
  std::string heading;  // "channels 1-9", "chip 2 (right)"; empty for the one OPL2
  std::vector<ChannelLine> lines;
};

// A pattern cell as a tracker shows it: a note ("C-4"), a key-off ("off")
// or an instrument change ("ins" and its number), and the effect in hex.
struct TrackerCell {
  std::optional<Note> note;
  bool key_off = false;
  int instrument = -1;  // an instrument change, -1 for none
  int effect = -1;      // the effect byte, -1 for none
};
struct TrackerRow {
  int number = 0;
  std::vector<TrackerCell> cells;  // one per channel
};

// Where a module is.
struct PlaceView {
  int position = 0;   // in the order list
  int positions = 0;  // how many entries the order list plays
  int pattern = 0;
  int row = 0;                        // the row playing
  std::string_view row_name = "row";  // the format's word for it ("line" in RAD)
  int loop = 1;                       // the time through the order list, from 1
  int loops = 1;                      // how many times it plays
};

struct ScreenView {
  std::string file_name;
  std::string format;  // "HSC-Tracker module", "DOSBox Raw OPL capture"
  std::string chip;    // "OPL2", "OPL3, 4-op pair 0 on", "dual OPL2"
  std::string title;   // empty where the file has none
  std::string author;
  int file_index = 0;  // in the playlist, from 0
  int file_count = 1;
  std::string next_file;  // the playlist's next file, empty at its end
  // The playlist's names, shown where the screen has room (not beside a
  // module's pattern).
  std::vector<std::string> playlist;
  std::optional<PlaceView> place;  // a module's; none for a capture
  pc::Nanos elapsed = 0;
  pc::Nanos total = 0;
  bool paused = false;
  bool show_sides = false;  // an OPL3: every line shows its sides
  std::vector<ChannelGroup> groups;
  // A module's pattern rows around the playing one, and which one plays.
  std::vector<TrackerRow> pattern_rows;
  int playing_row = -1;      // index into pattern_rows
  int pattern_rows_of = -1;  // the pattern they are of (-1: none), kept by whoever fills them
};

// The VGA's 16 text colours, as the attribute's nibbles name them.
enum Colour : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// How many pattern rows the screen has room for with `lines` channel lines
// in its one column: the rows below the channels and a divider.
int PatternRowsShown(int lines);

// Draws `view` into `page`, every cell.
void DrawScreen(const ScreenView& view, TextPage& page);

// Copies into display page 0 of `text` (the PC's text buffer) the cells of
// `page` that differ from it; returns how many did.
int WriteChangedCells(const TextPage& page, std::uint8_t* text);

}  // namespace play
