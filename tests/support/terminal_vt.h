// A small VT interpreter for the terminal tests: it plays the renderer's
// bytes onto a grid of cells, so a test can say what the terminal shows
// rather than which bytes made it. It knows just the sequences a terminal
// front end may send; anything else fails the test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace test {

// A colour as the terminal was told it: kind in the top byte.
enum : std::uint32_t {
  // The kind sits above bit 23, so equal numbers of different kinds stay distinct: SGR 31 gives
  // 0x03000001, 38;5;1 gives 0x02000001 and 38;2;0;0;1 gives 0x01000001.
  kVtDefault = 0,
  kVtRgb = 1u << 24,       // | 0xRRGGBB
  kVtIndexed = 2u << 24,   // | xterm colour number
  kVtStandard = 3u << 24,  // | standard colour 0-15 (SGR 30-37, 90-97, 40-47, 100-107)
};

// Print and the ED case of Control fill this from a brace list by position, so a change in the
// order of the members must be carried into both.
struct VtCell {
  char32_t glyph = U' ';
  std::uint32_t foreground = kVtDefault;
  std::uint32_t background = kVtDefault;
  bool blink = false;
  bool bold = false;
  bool written = false;  // set by each write since ForgetWrites
};

// Pen, cursor and pending wrap carry over from one Feed to the next, so a test may feed a frame in
// pieces. The bytes of a cut sequence or character are not kept, so each piece must end on a whole
// one.
class VtScreen {
 public:
  VtScreen(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  // Row and column count from 0 and must lie on the grid, which is stored row after row: with 80
  // columns, (1, 5) is cell 85.
  const VtCell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  // Glyphs and colours stay as they are; with just the marks gone, WrittenCount then tells how
  // many cells the next Feed touches.
  void ForgetWrites() {
    for (VtCell& cell : cells_) cell.written = false;
  }
  // Counts cells, not writes: a cell printed twice counts once here, but twice in
  // unsynchronized_writes.
  int WrittenCount() const {
    int n = 0;
    for (const VtCell& cell : cells_) n += cell.written ? 1 : 0;
    return n;
  }
  // The glyphs of one row as UTF-8, trailing spaces cut.
  std::string RowText(int row) const {
    // Gathered as code points first, so the cut compares whole characters. Spaces with a coloured
    // background are cut too, and a blank row gives an empty string.
    std::u32string text;
    for (int c = 0; c < columns_; ++c) text += At(row, c).glyph;
    while (!text.empty() && text.back() == U' ') text.pop_back();
    std::string out;
    for (char32_t cp : text) pc::AppendUtf8(out, cp);
    return out;
  }

  bool cursor_visible = true;
  // Counted from 0, while the CUP parameters count from 1. After a character in the last column
  // the cursor stays on that column until something moves it.
  int cursor_row = 0;
  int cursor_column = 0;
  int cursor_style = 0;  // DECSCUSR number; 0 is the terminal's default
  bool alternate_screen = false;
  int clears = 0;
  // Synchronized output (mode 2026): updates begun and ended, and cells
  // written outside one.
  bool synchronized = false;
  // Counts the beginnings; an update left open shows as `synchronized` still being true.
  int synchronized_updates = 0;
  int unsynchronized_writes = 0;
  // The Linux console's palette escapes: ESC ] P n rrggbb sets entry n
  // (the terminal's colour number), ESC ] R puts the palette back.
  std::array<std::uint32_t, 16> palette{};
  // Tells an entry set to black from one never set. ESC ] R clears these flags but leaves the old
  // values in `palette`.
  std::array<bool, 16> palette_set{};
  int palette_resets = 0;

  // Each branch returns or steps to the index after what it used, so the loop has no step of its
  // own. A branch that gives up on the rest returns bytes.size(), which ends the loop.
  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = Escape(bytes, i);
      } else if (b == '\r') {
        // Dropping the pending wrap here makes a full row followed by CR LF move down one row, not
        // two.
        Settle();
        cursor_column = 0;
        ++i;
      } else if (b == '\n') {
        Settle();
        // Keeps the column, and on the last row does nothing, whereas a wrap there is reported as
        // a scroll.
        if (cursor_row + 1 < rows_) ++cursor_row;
        ++i;
      } else if (b < 0x20) {
        ADD_FAILURE() << "control byte " << int{b} << " at " << i;
        ++i;
      } else {
        i = Print(bytes, i);
      }
    }
  }

 private:
  // A character after the last column goes to the next row (autowrap).
  void Settle() { pending_wrap_ = false; }

  std::size_t Print(std::string_view bytes, std::size_t i) {
    const pc::Utf8Sequence seq = pc::DecodeUtf8(bytes.substr(i));
    if (seq.status != pc::Utf8Sequence::Status::kComplete) {
      ADD_FAILURE() << "broken or cut UTF-8 at " << i;
      return bytes.size();
    }
    const char32_t cp = seq.code_point;
    const std::size_t length = seq.length;
    // The wrap waits for the next character: in 80 columns the 80th leaves the cursor in column
    // 79, and the 81st goes to column 0 of the next row. This lets the bottom right cell be filled
    // without scrolling.
    if (pending_wrap_) {
      pending_wrap_ = false;
      cursor_column = 0;
      if (cursor_row + 1 < rows_) {
        ++cursor_row;
      } else {
        // The grid is not shifted; after the failure the character lands at the start of the last
        // row.
        ADD_FAILURE() << "the screen scrolled";
      }
    }
    VtCell& cell = cells_[static_cast<std::size_t>(cursor_row * columns_ + cursor_column)];
    cell = {cp, foreground_, background_, blink_, bold_, true};
    if (!synchronized) ++unsynchronized_writes;
    if (cursor_column + 1 < columns_) {
      ++cursor_column;
    } else {
      pending_wrap_ = true;
    }
    return i + length;
  }

  // ESC ] P n rrggbb (7 hex digits, no terminator) and ESC ] R.
  std::size_t ConsolePalette(std::string_view bytes, std::size_t i) {
    if (i + 2 < bytes.size() && bytes[i + 2] == 'R') {
      ++palette_resets;
      palette_set.fill(false);
      return i + 3;
    }
    // The sequence is ten bytes long: ESC ] P, the entry and six digits. The length is tested
    // first, so bytes[i + 2] is read only when it is there.
    if (i + 10 > bytes.size() || bytes[i + 2] != 'P') {
      ADD_FAILURE() << "OSC other than the console's palette at " << i;
      return bytes.size();
    }
    std::uint32_t digits[7];
    for (std::size_t k = 0; k < 7; ++k) {
      const char c = bytes[i + 3 + k];
      if (c >= '0' && c <= '9') {
        digits[k] = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digits[k] = static_cast<std::uint32_t>(c - 'a' + 10);
      } else {
        // Upper-case digits end up here too. The ten bytes are skipped and the palette keeps its
        // old entry.
        ADD_FAILURE() << "palette digit '" << c << "' at " << i;
        return i + 10;
      }
    }
    std::uint32_t rgb = 0;
    // The first digit is the entry, 0 to 15, and the other six are the colour: "1aa0000" sets
    // entry 1 to 0xAA0000.
    for (std::size_t k = 1; k < 7; ++k) rgb = rgb << 4 | digits[k];
    palette[digits[0]] = rgb;
    palette_set[digits[0]] = true;
    return i + 10;
  }

  // Takes the index of the ESC and returns the index after the sequence. Parameters are collected
  // up to the first byte that is no digit, semicolon or space, and that byte picks the action in
  // Control.
  std::size_t Escape(std::string_view bytes, std::size_t i) {
    if (i + 1 < bytes.size() && bytes[i + 1] == ']') return ConsolePalette(bytes, i);
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "ESC without [ at " << i;
      return i + 1;
    }
    std::size_t j = i + 2;
    bool private_mode = false;
    if (j < bytes.size() && bytes[j] == '?') {
      private_mode = true;
      ++j;
    }
    std::vector<int> params;
    // -1 marks a parameter left out, which Param replaces by the sequence's own default: ESC [ ; 5
    // H gives {-1, 5}, that is row 0, column 4.
    int current = -1;
    bool space = false;
    for (; j < bytes.size(); ++j) {
      const char c = bytes[j];
      if (c >= '0' && c <= '9') {
        current = (current < 0 ? 0 : current * 10) + (c - '0');
      } else if (c == ';') {
        params.push_back(current);
        current = -1;
      } else if (c == ' ') {
        space = true;
      } else {
        break;
      }
    }
    if (j >= bytes.size()) {
      ADD_FAILURE() << "cut sequence at " << i;
      return bytes.size();
    }
    // Pushed even when no digit was read, so ESC [ m gives {-1} and Sgr sees one 0, the reset.
    // With an empty list its loop would do nothing.
    params.push_back(current);
    Control(bytes[j], params, private_mode, space, i);
    return j + 1;
  }

  static int Param(const std::vector<int>& params, std::size_t k, int fallback) {
    return k < params.size() && params[k] >= 0 ? params[k] : fallback;
  }

  void Control(char final_byte, const std::vector<int>& params, bool private_mode, bool space,
               std::size_t at) {
    // Holds for colour changes as well: after a character in the last column, SGR and then another
    // character overwrite that same cell.
    Settle();
    if (private_mode && (final_byte == 'h' || final_byte == 'l')) {
      const bool on = final_byte == 'h';
      for (int p : params) {
        if (p == 25) {
          cursor_visible = on;
        } else if (p == 1049) {
          alternate_screen = on;
        } else if (p == 2026) {
          // Equal values mean a begin inside an open update or an end without one.
          if (on == synchronized) ADD_FAILURE() << "synchronized update not paired at " << at;
          synchronized = on;
          if (on) ++synchronized_updates;
        } else {
          ADD_FAILURE() << "private mode " << p << " at " << at;
        }
      }
      return;
    }
    if (space && final_byte == 'q') {
      cursor_style = Param(params, 0, 0);
      return;
    }
    switch (final_byte) {
      case 'H':
        cursor_row = Param(params, 0, 1) - 1;
        cursor_column = Param(params, 1, 1) - 1;
        if (cursor_row >= rows_ || cursor_column >= columns_) {
          ADD_FAILURE() << "CUP off the screen at " << at;
        }
        return;
      case 'C':
        // The cells passed over keep their contents and are not marked as written.
        cursor_column += Param(params, 0, 1);
        if (cursor_column >= columns_) ADD_FAILURE() << "CUF off the screen at " << at;
        return;
      case 'J':
        if (Param(params, 0, 0) != 2) ADD_FAILURE() << "ED other than 2 at " << at;
        // Erases to the current background, not the default one, and leaves the cursor where it
        // is. Erased cells count as not written.
        for (VtCell& cell : cells_) cell = {U' ', kVtDefault, background_, false, false, false};
        ++clears;
        return;
      case 'm':
        Sgr(params, at);
        return;
      default:
        ADD_FAILURE() << "unknown sequence ending '" << final_byte << "' at " << at;
    }
  }

  void Sgr(const std::vector<int>& params, std::size_t at) {
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int p = Param(params, k, 0);
      if (p == 0) {
        foreground_ = background_ = kVtDefault;
        blink_ = false;
        bold_ = false;
      } else if (p == 1) {
        bold_ = true;
      } else if (p == 22) {
        bold_ = false;
      } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
        // The last digit is the colour and the bright ranges add 8: 31 gives 1, 94 gives 12, and
        // for backgrounds 100 gives 8.
        foreground_ = kVtStandard | static_cast<std::uint32_t>(p % 10 + (p >= 90 ? 8 : 0));
      } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
        background_ = kVtStandard | static_cast<std::uint32_t>(p % 10 + (p >= 100 ? 8 : 0));
      } else if (p == 5) {
        blink_ = true;
      } else if (p == 25) {
        blink_ = false;
      } else if (p == 38 || p == 48) {
        std::uint32_t& target = p == 38 ? foreground_ : background_;
        const int kind = Param(params, k + 1, -1);
        if (kind == 2) {
          target = kVtRgb | static_cast<std::uint32_t>(Param(params, k + 2, 0)) << 16 |
                   static_cast<std::uint32_t>(Param(params, k + 3, 0)) << 8 |
                   static_cast<std::uint32_t>(Param(params, k + 4, 0));
          // Skips the form and the three components; otherwise they would be read as codes of
          // their own, a red of 5 as blink.
          k += 4;
        } else if (kind == 5) {
          target = kVtIndexed | static_cast<std::uint32_t>(Param(params, k + 2, 0));
          k += 2;
        } else {
          ADD_FAILURE() << "colour form " << kind << " at " << at;
        }
      } else {
        ADD_FAILURE() << "SGR " << p << " at " << at;
      }
    }
  }

  int columns_;
  int rows_;
  std::vector<VtCell> cells_;
  // The pen: Sgr sets these four, Print copies them into each cell, and ED uses just the
  // background.
  std::uint32_t foreground_ = kVtDefault;
  std::uint32_t background_ = kVtDefault;
  bool blink_ = false;
  bool bold_ = false;
  bool pending_wrap_ = false;
};

}  // namespace test
