/*
 * Draws the player's text screen into a TextPage of character and attribute pairs, and copies a
 * page to text memory where it differs. DrawScreen lays the frame first, since that overwrites
 * every cell, then the lines at the top, the key help and the body: one channel group with the
 * pattern or the playlist below it, or two groups side by side with only the playlist. The drawing
 * goes through Canvas, which drops cells off the page, and Text, Heading and Field return what a
 * caller needs to go on along the row. No state is kept between frames.
 */
#include "play/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "pc/cp437.h"
#include "pc/utf8.h"
#include "play/status.h"

namespace play {
namespace {

constexpr int kColumns = pc::kTextColumns;
constexpr int kRows = pc::kTextRows;
// Rows 0 to 4 are the border, three lines of text and the divider; the last row is the bottom
// border.
constexpr int kFirstBodyRow = 5;
constexpr int kLastBodyRow = kRows - 2;  // 23
constexpr int kInnerLeft = 1;
constexpr int kInnerRight = kColumns - 2;  // 78

// Code page 437's box drawing and blocks.
constexpr std::uint8_t kDoubleDownRight = 0xC9;   // ╔
constexpr std::uint8_t kDoubleDownLeft = 0xBB;    // ╗
constexpr std::uint8_t kDoubleUpRight = 0xC8;     // ╚
constexpr std::uint8_t kDoubleUpLeft = 0xBC;      // ╝
constexpr std::uint8_t kDoubleHorizontal = 0xCD;  // ═
constexpr std::uint8_t kDoubleVertical = 0xBA;    // ║
constexpr std::uint8_t kDoubleTeeRight = 0xC7;    // ╟ (double vertical, single right)
constexpr std::uint8_t kDoubleTeeLeft = 0xB6;     // ╢
constexpr std::uint8_t kHorizontal = 0xC4;        // ─
constexpr std::uint8_t kVertical = 0xB3;          // │
constexpr std::uint8_t kTeeDown = 0xC2;           // ┬
constexpr std::uint8_t kTeeUp = 0xC1;             // ┴
constexpr std::uint8_t kFullBlock = 0xDB;         // █
constexpr std::uint8_t kLeftHalfBlock = 0xDD;     // ▌
constexpr std::uint8_t kLightShade = 0xB0;        // ░
constexpr std::uint8_t kMiddleDot = 0xFA;         // ·
constexpr std::uint8_t kSmallSquare = 0xFE;       // ■
constexpr std::uint8_t kEighthNote = 0x0D;        // ♪
constexpr std::uint8_t kPlaying = 0x10;           // ►

constexpr std::uint8_t Attr(Colour foreground, Colour background = kBlack) {
  return static_cast<std::uint8_t>(background << 4 | foreground);
}

constexpr std::uint8_t kFrame = Attr(kCyan);
constexpr std::uint8_t kTitle = Attr(kYellow);
constexpr std::uint8_t kLabel = Attr(kLightGrey);
constexpr std::uint8_t kValue = Attr(kWhite);
constexpr std::uint8_t kDim = Attr(kDarkGrey);
constexpr std::uint8_t kFormat = Attr(kLightCyan);
constexpr std::uint8_t kKeyName = Attr(kWhite);
constexpr std::uint8_t kKeyOn = Attr(kLightGreen);
constexpr std::uint8_t kInstrument = Attr(kLightMagenta);
constexpr std::uint8_t kPaused = Attr(kWhite, kBrown);
constexpr std::uint8_t kBarDone = Attr(kLightCyan);
constexpr std::uint8_t kPlayingRow = Attr(kWhite, kBlue);

// The level bar, a small square a cell: 48 dB below a full-scale operator
// (4,095) up to it; the top fifth yellow, the top tenth red.
constexpr double kFullScale = 4095.0;
constexpr double kBarRangeDb = 48.0;

// The character code that shows `code_point`, the control codes' glyphs
// (the arrows) included; '?' for a look the PC lacks.
std::uint8_t Cp437Code(char32_t code_point) {
  if (const auto code = pc::Cp437FromCodePoint(code_point)) return *code;
  // These codes are found by the glyph they show: the left arrow U+2190 in the key help is code
  // 0x1B.
  for (std::size_t code = 1; code < 0x20; ++code) {
    if (pc::kCp437[code] == code_point) return static_cast<std::uint8_t>(code);
  }
  return '?';
}

// The screen's cells, written with bounds checked so that long names are cut
// where their field ends.
class Canvas {
 public:
  explicit Canvas(TextPage& page) : page_(page) {}

  // Two bytes a cell, row by row: row 1, column 2 starts at byte (80 + 2) * 2 = 164. A cell off
  // the page is dropped, so callers can run past an edge, but the frame's own cells are not
  // protected.
  void Set(int row, int column, std::uint8_t character, std::uint8_t attr) {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
    const std::size_t at = static_cast<std::size_t>(row * kColumns + column) * 2;
    page_[at] = character;
    page_[at + 1] = attr;
  }
  void Fill(int row, int column, int count, std::uint8_t character, std::uint8_t attr) {
    for (int i = 0; i < count; ++i) Set(row, column + i, character, attr);
  }
  // Writes UTF-8 `text` from `column`, at most `width` cells (a character
  // the PC lacks is '?'); returns the cells written.
  int Text(int row, int column, std::string_view text, std::uint8_t attr, int width = kColumns) {
    int written = 0;
    while (!text.empty() && written < width) {
      const auto byte = static_cast<unsigned char>(text[0]);
      // Printable ASCII is the same in code page 437 and skips the decoder; control bytes and 0x7F
      // do not.
      if (byte >= 0x20 && byte < 0x7F) {
        Set(row, column + written++, byte, attr);
        text.remove_prefix(1);
        continue;
      }
      const pc::Utf8Sequence seq = pc::DecodeUtf8(text);
      // Clipped to what is left, as remove_prefix past the end is undefined.
      text.remove_prefix(std::min(seq.length, text.size()));
      std::uint8_t code = '?';
      if (seq.status == pc::Utf8Sequence::Status::kComplete) code = Cp437Code(seq.code_point);
      Set(row, column + written, code, attr);
      ++written;
    }
    return written;
  }
  // The cells `text` takes.
  static int Width(std::string_view text) {
    int cells = 0;
    while (!text.empty()) {
      // Counts one cell a sequence, broken ones included, as Text does, so that right-aligned text
      // ends where planned. The loop ends only if DecodeUtf8 takes at least one byte each time.
      text.remove_prefix(std::min(pc::DecodeUtf8(text).length, text.size()));
      ++cells;
    }
    return cells;
  }

 private:
  TextPage& page_;
};

void DrawFrame(Canvas& c) {
  c.Set(0, 0, kDoubleDownRight, kFrame);
  c.Fill(0, 1, kColumns - 2, kDoubleHorizontal, kFrame);
  c.Set(0, kColumns - 1, kDoubleDownLeft, kFrame);
  for (int row = 1; row < kRows - 1; ++row) {
    c.Set(row, 0, kDoubleVertical, kFrame);
    c.Fill(row, 1, kColumns - 2, ' ', kLabel);
    c.Set(row, kColumns - 1, kDoubleVertical, kFrame);
  }
  c.Set(kRows - 1, 0, kDoubleUpRight, kFrame);
  c.Fill(kRows - 1, 1, kColumns - 2, kDoubleHorizontal, kFrame);
  c.Set(kRows - 1, kColumns - 1, kDoubleUpLeft, kFrame);
}

// The ends replace the frame's vertical bars with tees, so it comes after DrawFrame, which would
// put the bars back.
void Divider(Canvas& c, int row) {
  c.Set(row, 0, kDoubleTeeRight, kFrame);
  c.Fill(row, 1, kColumns - 2, kHorizontal, kFrame);
  c.Set(row, kColumns - 1, kDoubleTeeLeft, kFrame);
}

// " text " on a border or divider line.
int Heading(Canvas& c, int row, int column, std::string_view text, std::uint8_t attr) {
  c.Set(row, column, ' ', attr);
  const int n = c.Text(row, column + 1, text, attr);
  c.Set(row, column + 1 + n, ' ', attr);
  return n + 2;
}

// Two decimal digits (three from 100 on), two hex digits: made by hand, as
// the screen is drawn every frame.
std::string TwoDigits(int v) {
  v = std::max(v, 0);
  std::string text;
  if (v >= 100) text += static_cast<char>('0' + v / 100 % 10);
  text += static_cast<char>('0' + v / 10 % 10);
  text += static_cast<char>('0' + v % 10);
  return text;
}

std::string Hex2(int v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Only the low eight bits show: 0x12F gives 2F.
  return {kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

void DrawTitleBar(Canvas& c, const ScreenView& v) {
  Heading(c, 0, 2, "hitakey-play", kTitle);
  if (v.file_count > 1) {
    const std::string count =
        std::to_string(v.file_index + 1) + " of " + std::to_string(v.file_count);
    // The heading's two blanks count too: "3 of 12" is 7 cells, starts at column 70 and ends with
    // its blank at 78, next to the corner.
    Heading(c, 0, kInnerRight - 1 - Canvas::Width(count), count, kValue);
  }
}

void DrawFileLines(Canvas& c, const ScreenView& v) {
  // Row 1: the file's name, and what it is on which chip at the right.
  std::string what = v.format;
  if (!v.chip.empty()) what += (what.empty() ? "" : " on ") + v.chip;
  // The name keeps at least 24 cells (or its own width, when less).
  const int name_room = std::min(Canvas::Width(v.file_name), 24);
  // A name of 24 cells or more leaves the description at most 78 - 1 - 24 - 2 - 1 = 50 cells, from
  // column 28; the name then gets 28 - 4 = 24 from column 2, with two blanks between.
  const int what_width = std::min(Canvas::Width(what), kInnerRight - 1 - name_room - 2 - 1);
  const int what_at = kInnerRight - what_width;
  c.Text(1, what_at, what, kFormat, what_width);
  c.Text(1, 2, v.file_name, kValue, what_at - 4);
  // Row 2: the title and the author, and the next file.
  int column = 2;
  // 24 cells are held for the next file: 6 for its label, up to 16 for its name and 2 blank.
  const int right_limit = kInnerRight - (v.next_file.empty() ? 0 : 24);
  if (!v.title.empty()) {
    column += c.Text(2, column, v.title, kValue, right_limit - column);
  }
  // The longer lead-in takes 5 cells, so it is drawn only where it ends by right_limit.
  if (!v.author.empty() && column < right_limit - 4) {
    column += c.Text(2, column, v.title.empty() ? "by " : "  by ", kLabel);
    c.Text(2, column, v.author, kValue, right_limit - column);
  }
  if (!v.next_file.empty()) {
    const int width = std::min(Canvas::Width(v.next_file), 16);
    const int at = kInnerRight - width;
    c.Text(2, at - 6, "next: ", kDim);
    c.Text(2, at, v.next_file, kLabel, width);
  }
}

// "label value", returns the column after it and two spaces.
int Field(Canvas& c, int row, int column, std::string_view label, std::string_view value) {
  // "pattern" with "05" from column 2 puts the value at 10 and returns 14.
  column += c.Text(row, column, label, kLabel);
  c.Set(row, column++, ' ', kLabel);
  column += c.Text(row, column, value, kValue);
  return column + 2;
}

void DrawPlace(Canvas& c, const ScreenView& v) {
  int column = 2;
  if (v.place) {
    const PlaceView& p = *v.place;
    column = Field(c, 3, column, "position", TwoDigits(p.position) + "/" + TwoDigits(p.positions));
    column = Field(c, 3, column, "pattern", TwoDigits(p.pattern));
    column = Field(c, 3, column, p.row_name, TwoDigits(p.row));
    if (p.loops > 1) {
      column = Field(c, 3, column, "loop", std::to_string(p.loop) + "/" + std::to_string(p.loops));
    }
  }
  if (v.paused) {
    column += c.Text(3, column, " paused ", kPaused);
  } else {
    c.Set(3, column, kPlaying, kKeyOn);
    column += 1;
  }
  column += 1;
  column += c.Text(3, column, ClockText(v.elapsed), kValue);
  const std::string total = ClockText(v.total);
  const int total_at = kInnerRight - Canvas::Width(total);
  c.Text(3, total_at, total, kLabel);
  // The bar between them, a cell for each part of the length.
  const int bar_at = column + 1;
  const int width = total_at - 1 - bar_at;
  if (width <= 0) return;
  // A length of 0 shows an empty bar instead of dividing by it, and playing past the length keeps
  // it full.
  const double done =
      v.total > 0
          ? std::clamp(static_cast<double>(v.elapsed) / static_cast<double>(v.total), 0.0, 1.0)
          : 0.0;
  // Counted in half cells: a quarter of 10 cells is 5 halves, so two cells are full, the third is
  // half and seven are shaded.
  const int halves = static_cast<int>(done * width * 2);
  for (int i = 0; i < width; ++i) {
    const int here = halves - 2 * i;
    if (here >= 2) {
      c.Set(3, bar_at + i, kFullBlock, kBarDone);
    } else if (here == 1) {
      c.Set(3, bar_at + i, kLeftHalfBlock, kBarDone);
    } else {
      c.Set(3, bar_at + i, kLightShade, kDim);
    }
  }
}

const char* const kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                    "F#", "G-", "G#", "A-", "A#", "B-"};

// "C-4", "C#4".
std::string NoteText(const Note& note) {
  // Clamping keeps the index in the table and the octave to one digit, so the text is three cells
  // wide, as its fields expect.
  std::string text = kNoteNames[std::clamp(note.semitone, 0, 11)];
  text += static_cast<char>('0' + std::clamp(note.octave, 0, 9));
  return text;
}

// Cells of a level bar `width` cells wide for `peak`.
int LevelCells(int peak, int width) {
  if (peak <= 0) return 0;
  const double db = 20.0 * std::log10(std::min(peak / kFullScale, 1.0));
  // Half of full scale, 2,048, is 6 dB down: (48 - 6) / 48 = 0.875, or 35 of 40 cells. At 48 dB
  // down or lower no cell is lit.
  const double fraction = std::clamp((db + kBarRangeDb) / kBarRangeDb, 0.0, 1.0);
  return static_cast<int>(std::lround(fraction * width));
}

void DrawLevel(Canvas& c, int row, int column, int width, int peak) {
  const int cells = LevelCells(peak, width);
  for (int i = 0; i < cells; ++i) {
    // Measured against the full width, so a cell keeps its colour whatever the level: of 40 cells,
    // 0 to 31 are green, 32 to 35 yellow and 36 to 39 red. Red is tested first, as those cells
    // pass the yellow test too.
    const Colour colour = i * 10 >= width * 9 ? kLightRed : i * 5 >= width * 4 ? kYellow : kGreen;
    c.Set(row, column + i, kSmallSquare, Attr(colour));
  }
}

// Where a group of lines goes: columns [left, right].
struct GroupBox {
  int left = kInnerLeft;
  int right = kInnerRight;
};

// The fields of a channel line, from the box's left edge.
constexpr int kLabelOffset = 1;
// From the box's left edge the label takes cells 1 to 9, the key mark 11, the note 13 to 15 and
// the instrument 18 and 19.
constexpr int kLabelWidth = 9;
constexpr int kKeyOffset = 11;
constexpr int kNoteOffset = 13;
constexpr int kInstrumentOffset = 18;
constexpr int kSidesWidth = 4;

// Shared by the headings and the lines so that the bar stands under its heading: 22 with the
// instrument column, 19 without.
int BarOffset(bool instruments) {
  return instruments ? kInstrumentOffset + 4 : kInstrumentOffset + 1;
}

void DrawHeadings(Canvas& c, int row, const GroupBox& box, const ChannelGroup& group,
                  bool instruments, bool sides) {
  if (!group.heading.empty()) {
    Heading(c, row, box.left + kLabelOffset, group.heading, kLabel);
    return;
  }
  Heading(c, row, box.left + kLabelOffset, "channel", kLabel);
  Heading(c, row, box.left + kNoteOffset - 1, "note", kLabel);
  if (instruments) Heading(c, row, box.left + kInstrumentOffset - 1, "ins", kLabel);
  Heading(c, row, box.left + BarOffset(instruments) - 1, "level", kLabel);
  if (sides) Heading(c, row, box.right - kSidesWidth - 1, "sides", kLabel);
}

void DrawLine(Canvas& c, int row, const GroupBox& box, const ChannelLine& line, bool instruments,
              bool sides) {
  c.Text(row, box.left + kLabelOffset, line.label, kLabel, kLabelWidth);
  c.Set(row, box.left + kKeyOffset, line.key_on ? kEighthNote : kMiddleDot,
        line.key_on ? kKeyOn : kDim);
  const std::uint8_t note_attr = line.key_on ? kValue : kDim;
  if (line.note) {
    c.Text(row, box.left + kNoteOffset, NoteText(*line.note), note_attr);
  } else {
    c.Fill(row, box.left + kNoteOffset, 3, kMiddleDot, kDim);
  }
  if (instruments) {
    if (line.instrument >= 0) {
      c.Text(row, box.left + kInstrumentOffset, Hex2(line.instrument), kInstrument);
    } else {
      c.Fill(row, box.left + kInstrumentOffset, 2, kMiddleDot, kDim);
    }
  }
  const int bar_at = box.left + BarOffset(instruments);
  // The bar stops before this column: at box.right, or with a blank cell before the sides, which
  // fill the four cells before box.right.
  const int bar_end = sides ? box.right - kSidesWidth - 1 : box.right;
  DrawLevel(c, row, bar_at, bar_end - bar_at, line.peak);
  if (sides) {
    for (int side = 0; side < kSidesWidth; ++side) {
      // Bit 0 is A, bit 1 B and so on: a value of 3 shows A and B, then two dots.
      const bool on = (line.sides >> side & 1) != 0;
      c.Set(row, box.right - kSidesWidth + side,
            on ? static_cast<std::uint8_t>('A' + side) : kMiddleDot, on ? kFormat : kDim);
    }
  }
}

// The pattern's rows: a row number and each channel's note and effect.
void DrawPattern(Canvas& c, int first_row, int rows, const ScreenView& v) {
  constexpr int kCellWidth = 7;  // a separator, three of note, a space, two of effect
  std::size_t channels = 0;
  for (const TrackerRow& r : v.pattern_rows) channels = std::max(channels, r.cells.size());
  const int width = 2 + static_cast<int>(channels) * kCellWidth;
  // Centred: nine channels take 2 + 9 * 7 = 65 cells, which leaves 13 of 78 and starts at column 1
  // + 6 = 7. A pattern too wide to centre starts at the left.
  const int left = kInnerLeft + std::max(0, (kInnerRight - kInnerLeft + 1 - width) / 2);
  // A page of rows at a time, the row before the playing one at its top,
  // turned when the playing row reaches its end: between the turns only the
  // highlight moves, so a terminal is sent two rows a row, not all of them.
  const int count = static_cast<int>(v.pattern_rows.size());
  const int shown = std::min(rows, count);
  // One row less than is shown, so that pages overlap by a row; at least 1, as it is divided by
  // below.
  const int step = std::max(1, shown - 1);
  // With 9 of 64 rows shown the step is 8. Playing rows 0 to 8 keep the page at row 0; row 9 gives
  // (9 - 1) / 8 * 8 = 8, so the new page has row 8 at its top. The clamp holds the last page at 64
  // - 9 = 55, and a playing row of -1 stays on the first page.
  const int first = shown <= 0 ? 0
                               : std::clamp(std::max(v.playing_row - 1, 0) / step * step, 0,
                                            std::max(0, count - shown));
  for (int i = 0; i < rows; ++i) {
    const int index = first + i;
    if (index >= static_cast<int>(v.pattern_rows.size())) break;
    const int row = first_row + i;
    const bool playing = index == v.playing_row;
    if (playing) c.Fill(row, kInnerLeft, kInnerRight - kInnerLeft + 1, ' ', kPlayingRow);
    const TrackerRow& r = v.pattern_rows[static_cast<std::size_t>(index)];
    c.Text(row, left, TwoDigits(r.number), playing ? kPlayingRow : Attr(kBrown));
    for (std::size_t ch = 0; ch < r.cells.size(); ++ch) {
      const int at = left + 2 + static_cast<int>(ch) * kCellWidth;
      c.Set(row, at, kVertical, playing ? kPlayingRow : kDim);
      const TrackerCell& cell = r.cells[ch];
      const auto attr = [&](std::uint8_t normal) { return playing ? kPlayingRow : normal; };
      if (cell.note) {
        c.Text(row, at + 1, NoteText(*cell.note), attr(kValue));
      } else if (cell.key_off) {
        c.Text(row, at + 1, "off", attr(kLabel));
      } else if (cell.instrument >= 0) {
        c.Text(row, at + 1, "ins", attr(kInstrument));
      } else {
        c.Fill(row, at + 1, 3, kMiddleDot, attr(kDim));
      }
      // The two digits show the instrument when there is no note, even if the cell has an effect
      // too; beside a note they are the effect.
      if (cell.instrument >= 0 && !cell.note) {
        c.Text(row, at + 5, Hex2(cell.instrument), attr(kInstrument));
      } else if (cell.effect >= 0) {
        c.Text(row, at + 5, Hex2(cell.effect), attr(kFormat));
      } else {
        c.Fill(row, at + 5, 2, kMiddleDot, attr(kDim));
      }
    }
  }
}

// The playlist in rows [first_row, last_row], the playing file in the
// middle where the list is longer.
void DrawPlaylist(Canvas& c, int first_row, int last_row, const ScreenView& v) {
  const int rows = last_row - first_row + 1;
  const int count = static_cast<int>(v.playlist.size());
  // With 10 rows and 30 files, index 20 starts the list at 15, and the clamp keeps the start
  // within 0 and 20 so that no row is left empty near either end.
  const int first = std::clamp(v.file_index - rows / 2, 0, std::max(0, count - rows));
  for (int i = 0; i < rows && first + i < count; ++i) {
    const int index = first + i;
    const int row = first_row + i;
    const bool playing = index == v.file_index;
    if (playing) c.Fill(row, kInnerLeft, kInnerRight - kInnerLeft + 1, ' ', kPlayingRow);
    const std::string number = std::to_string(index + 1) + ".";
    // Right-aligned to end at column 5: "7." starts at 4, "12." at 3.
    c.Text(row, 6 - Canvas::Width(number), number, playing ? kPlayingRow : kDim);
    c.Text(row, 7, v.playlist[static_cast<std::size_t>(index)], playing ? kPlayingRow : kLabel,
           kInnerRight - 7);
  }
}

// Below the channel lines from `row` on: the playlist, when there are rows
// for it and more than one file.
void DrawPlaylistBelow(Canvas& c, int row, const ScreenView& v) {
  if (v.playlist.size() < 2 || row + 1 > kLastBodyRow) return;
  Divider(c, row);
  Heading(c, row, kInnerLeft + 1, "playlist", kLabel);
  DrawPlaylist(c, row + 1, kLastBodyRow, v);
}

void DrawKeys(Canvas& c) {
  struct KeyHelp {
    const char* key;
    const char* what;
  };
  static constexpr KeyHelp kKeys[] = {
      {"space", "pause"}, {"\u2190 \u2192", "5 s"}, {"shift", "10 s"},
      {"n p", "file"},    {"q Esc", "quit"},
  };
  // Written over the bottom border; each entry is padded with blanks and followed by one cell of
  // the border left as it was.
  int column = 2;
  for (const KeyHelp& k : kKeys) {
    c.Set(kRows - 1, column++, ' ', kLabel);
    column += c.Text(kRows - 1, column, k.key, kKeyName);
    c.Set(kRows - 1, column++, ' ', kLabel);
    column += c.Text(kRows - 1, column, k.what, kLabel);
    c.Set(kRows - 1, column++, ' ', kLabel);
    column += 1;
  }
}

}  // namespace

// Has to match the room DrawScreen gives the pattern for one group: 19 body rows less the lines
// and the divider, so 9 lines leave 9 rows.
int PatternRowsShown(int lines) {
  return std::max(0, kLastBodyRow - kFirstBodyRow + 1 - lines - 1);
}

void DrawScreen(const ScreenView& v, TextPage& page) {
  Canvas c(page);
  DrawFrame(c);
  DrawTitleBar(c, v);
  DrawFileLines(c, v);
  DrawPlace(c, v);
  // Drawn before the headings, which are written into it.
  Divider(c, 4);
  DrawKeys(c);

  const bool instruments = v.place.has_value();
  if (v.groups.size() <= 1) {
    const GroupBox box;
    const ChannelGroup empty;
    const ChannelGroup& group = v.groups.empty() ? empty : v.groups.front();
    DrawHeadings(c, 4, box, group, instruments, v.show_sides);
    int row = kFirstBodyRow;
    for (const ChannelLine& line : group.lines) {
      if (row > kLastBodyRow) break;
      DrawLine(c, row++, box, line, instruments, v.show_sides);
    }
    // At least one row must be left under the divider. A pattern takes this room before the
    // playlist does.
    if (!v.pattern_rows.empty() && row < kLastBodyRow) {
      Divider(c, row);
      if (v.place)
        Heading(c, row, kInnerLeft + 1, "pattern " + TwoDigits(v.place->pattern), kLabel);
      DrawPattern(c, row + 1, kLastBodyRow - row, v);
    } else {
      DrawPlaylistBelow(c, row, v);
    }
    return;
  }
  // Two columns side by side, a single line between them.
  constexpr int kSplit = kColumns / 2 - 1;  // 39
  // With the split at column 39 the boxes are 1 to 38 and 40 to 78.
  const GroupBox boxes[2] = {{kInnerLeft, kSplit - 1}, {kSplit + 1, kInnerRight}};
  std::size_t lines = 0;
  for (const ChannelGroup& group : v.groups) lines = std::max(lines, group.lines.size());
  // The first row after the longer group: 9 lines from row 5 give 14, and it never passes the
  // bottom border's row, 24.
  const int end_row = std::min(kLastBodyRow + 1, kFirstBodyRow + static_cast<int>(lines));
  // The same test as in DrawPlaylistBelow; they must agree, or the split line would stop with
  // nothing under it.
  const bool playlist = v.playlist.size() >= 2 && end_row + 1 <= kLastBodyRow;
  c.Set(4, kSplit, kTeeDown, kFrame);
  for (int row = kFirstBodyRow; row < (playlist ? end_row : kLastBodyRow + 1); ++row) {
    c.Set(row, kSplit, kVertical, kFrame);
  }
  for (std::size_t g = 0; g < 2 && g < v.groups.size(); ++g) {
    DrawHeadings(c, 4, boxes[g], v.groups[g], instruments, v.show_sides);
    int row = kFirstBodyRow;
    for (const ChannelLine& line : v.groups[g].lines) {
      if (row >= end_row) break;
      DrawLine(c, row++, boxes[g], line, instruments, v.show_sides);
    }
  }
  if (playlist) {
    DrawPlaylistBelow(c, end_row, v);
    // After the divider, which would overwrite it.
    c.Set(end_row, kSplit, kTeeUp, kFrame);
  }
}

// Writes and counts only the cells that differ from page. text must hold page.size() bytes, the
// screen as last written.
int WriteChangedCells(const TextPage& page, std::uint8_t* text) {
  constexpr std::size_t kRowBytes = pc::kTextColumns * 2;
  int changed = 0;
  for (std::size_t row = 0; row < page.size(); row += kRowBytes) {
    if (std::memcmp(text + row, page.data() + row, kRowBytes) == 0) continue;
    for (std::size_t at = row; at < row + kRowBytes; at += 2) {
      if (text[at] != page[at] || text[at + 1] != page[at + 1]) {
        text[at] = page[at];
        text[at + 1] = page[at + 1];
        ++changed;
      }
    }
  }
  return changed;
}

}  // namespace play
