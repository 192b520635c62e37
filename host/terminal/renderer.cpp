#include "host/terminal/renderer.h"

#include <algorithm>
#include <array>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace host {
namespace {

constexpr int kColumns = pc::kTextColumns;
constexpr int kRows = pc::kTextRows;

// The UTF-8 bytes of each code page 437 glyph, worked out once.
struct Glyph {
  std::array<char, 3> bytes{};
  std::uint8_t length = 0;
};

std::array<Glyph, 256> MakeGlyphs() {
  std::array<Glyph, 256> glyphs{};
  std::string utf8;
  for (std::size_t i = 0; i < 256; ++i) {
    utf8.clear();
    pc::AppendUtf8(utf8, pc::kCp437[i]);  // all in the Basic Multilingual Plane: 1-3 bytes
    std::copy(utf8.begin(), utf8.end(), glyphs[i].bytes.begin());
    glyphs[i].length = static_cast<std::uint8_t>(utf8.size());
  }
  return glyphs;
}
const std::array<Glyph, 256> kGlyphs = MakeGlyphs();

void AppendGlyph(std::string& out, std::uint8_t character) {
  const Glyph& g = kGlyphs[character];
  out.append(g.bytes.data(), g.length);
}

void AppendNumber(std::string& out, unsigned value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

int DigitCount(unsigned value) {
  int n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

// One colour, `previous` being the one the pen held.
void AppendColour(std::string& out, char layer, TerminalColour colour, TerminalColour previous,
                  ColourMode mode) {
  switch (mode) {
    case ColourMode::kNone:
      out += colour == kBold ? "1" : "22";  // only a foreground comes here
      return;
    case ColourMode::kPalette16:
    case ColourMode::kConsolePalette: {
      const char digit =
          static_cast<char>('0' + (TerminalColourNumber(static_cast<int>(colour)) & 7));
      const bool bright = colour >= 8;
      if (layer == '3') {
        // The Linux console takes 90-97 as bold, which stays on through a
        // later 30-37: a dim colour after a bright one ends bold first.
        if (!bright && previous != kUnknownColour && previous >= 8) out += "22;";
        out += bright ? '9' : '3';
      } else {
        out += bright ? "10" : "4";
      }
      out += digit;
      return;
    }
    case ColourMode::kPalette256:
      out += layer;  // '3' foreground, '4' background
      out += "8;5;";
      AppendNumber(out, colour);
      return;
    case ColourMode::kTrueColour:
      break;
  }
  out += layer;
  out += "8;2;";
  AppendNumber(out, colour >> 16 & 0xFF);
  out += ';';
  AppendNumber(out, colour >> 8 & 0xFF);
  out += ';';
  AppendNumber(out, colour & 0xFF);
}

// True when the terminal draws `cell` right with `pen` as it is.
bool PenFits(const SgrPen& pen, const CellLook& cell) {
  if (cell.background != pen.background) return false;
  if (cell.foreground == kNoForeground) return true;  // a blank: only the background shows
  return cell.foreground == pen.foreground && cell.blink == pen.blink;
}

// One SGR sequence with only the attributes that differ from `pen` and
// matter for `cell`.
void AppendStyle(std::string& out, SgrPen& pen, const CellLook& cell, ColourMode mode) {
  const bool blank = cell.foreground == kNoForeground;
  const bool blink = !blank && cell.blink != pen.blink;
  const bool foreground = !blank && cell.foreground != pen.foreground;
  const bool background = cell.background != pen.background;
  if (!blink && !foreground && !background) return;
  out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (blink) {
    separate();
    out += cell.blink ? "5" : "25";
  }
  if (foreground) {
    separate();
    AppendColour(out, '3', cell.foreground, pen.foreground, mode);
  }
  if (background) {
    separate();
    AppendColour(out, '4', cell.background, pen.background, mode);
  }
  out += 'm';
  if (blink) pen.blink = cell.blink;
  if (foreground) pen.foreground = cell.foreground;
  if (background) pen.background = cell.background;
}

// CUP, 1-based.
void AppendMoveTo(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, static_cast<unsigned>(row + 1));
  out += ';';
  AppendNumber(out, static_cast<unsigned>(column + 1));
  out += 'H';
}

// Where the terminal's cursor is while a frame is written; row -1 when not
// known (at the start, and after the last column, where terminals differ).
struct Cursor {
  int row = -1;
  int column = 0;
};

class ScreenWriter {
 public:
  ScreenWriter(std::string& out, const TerminalFrame& next, SgrPen pen)
      : out_(out),
        next_(next),
        pen_(pen),
        top_((next.size.rows - kRows) / 2),
        left_((next.size.columns - kColumns) / 2) {}

  // Sends cell (row, column) of the modelled screen. Cells skipped since
  // the last one sent are the ones the terminal already shows right.
  void SendCell(int row, int column) {
    MoveTo(row, column);
    const CellLook& cell = Cell(row, column);
    AppendStyle(out_, pen_, cell, next_.mode);
    AppendGlyph(out_, cell.character);
    Advance();
  }

  // The terminal cursor to the modelled cursor's cell.
  void PlaceCursor(int row, int column) {
    if (at_.row == top_ + row && at_.column == left_ + column) return;
    AppendMoveTo(out_, top_ + row, left_ + column);
    at_ = {top_ + row, left_ + column};
  }

  bool Moved() const { return wrote_; }
  SgrPen pen() const { return pen_; }

 private:
  const CellLook& Cell(int row, int column) const {
    return next_.look.cells[static_cast<std::size_t>(row * kColumns + column)];
  }

  void MoveTo(int row, int column) {
    const int term_row = top_ + row;
    const int term_column = left_ + column;
    wrote_ = true;
    if (at_.row == term_row && at_.column == term_column) return;
    if (at_.row == term_row && at_.column < term_column) {
      // A short gap of unchanged cells is cheaper written again than jumped,
      // when they need no change of style.
      const int gap = term_column - at_.column;
      const int jump_bytes = 3 + DigitCount(static_cast<unsigned>(gap));
      if (gap <= jump_bytes && GapReprintable(row, at_.column - left_, column)) {
        for (int c = at_.column - left_; c < column; ++c)
          out_ += static_cast<char>(Cell(row, c).character);
        at_.column = term_column;
        return;
      }
      out_ += "\x1b[";
      if (gap > 1) AppendNumber(out_, static_cast<unsigned>(gap));
      out_ += 'C';
      at_.column = term_column;
      return;
    }
    AppendMoveTo(out_, term_row, term_column);
    at_ = {term_row, term_column};
  }

  bool GapReprintable(int row, int from_column, int to_column) const {
    for (int c = from_column; c < to_column; ++c) {
      const CellLook& cell = Cell(row, c);
      if (cell.character < 0x20 || cell.character >= 0x7F) return false;  // not one ASCII byte
      if (!PenFits(pen_, cell)) return false;
    }
    return true;
  }

  void Advance() {
    ++at_.column;
    if (at_.column >= next_.size.columns) at_.row = -1;  // pending wrap: not relied on
  }

  std::string& out_;
  const TerminalFrame& next_;
  SgrPen pen_;
  int top_;
  int left_;
  Cursor at_{};
  bool wrote_ = false;
};

void AppendCursorStyle(std::string& out, CursorStyle style) {
  out += style == CursorStyle::kUnderline ? "\x1b[4 q" : "\x1b[2 q";
}

void RenderScreen(const TerminalFrame& previous, TerminalFrame& next, bool full, std::string& out) {
  SgrPen pen = previous.pen;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    pen = {};
  }
  ScreenWriter writer(out, next, pen);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const auto i = static_cast<std::size_t>(row * kColumns + column);
      if (!full && next.look.cells[i] == previous.look.cells[i]) continue;
      writer.SendCell(row, column);
    }
  }
  next.pen = writer.pen();

  const CursorLook& was = previous.look.cursor;
  const CursorLook& now = next.look.cursor;
  if (!now.visible) {
    if (full || was.visible) out += "\x1b[?25l";
    return;
  }
  if (full || !was.visible || was.style != now.style) AppendCursorStyle(out, now.style);
  if (full || writer.Moved() || !was.visible || was.row != now.row || was.column != now.column) {
    writer.PlaceCursor(now.row, now.column);
  }
  if (full || !was.visible) out += "\x1b[?25h";
}

// Breaks `text` into lines of at most `width` columns at spaces.
template <typename F>
void WrapLines(std::string_view text, int width, F&& line) {
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  while (!text.empty()) {
    std::size_t length = std::min(text.size(), limit);
    if (length < text.size()) {
      const std::size_t space = text.rfind(' ', length);
      if (space != std::string_view::npos && space > 0) length = space;
    }
    line(text.substr(0, length));
    text.remove_prefix(length);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
}

void RenderTooSmall(TerminalFrame& next, std::string& out) {
  out += "\x1b[0m\x1b[?25l\x1b[2J";
  next.pen = {};
  int row = 0;
  WrapLines(TooSmallMessage(next.size), next.size.columns, [&](std::string_view line) {
    if (row >= std::max(next.size.rows, 1)) return;
    AppendMoveTo(out, row++, 0);
    out += line;
  });
}

}  // namespace

std::string TooSmallMessage(TerminalSize size) {
  std::string message = "hitakey needs a terminal of at least 80 x 25; this one is ";
  AppendNumber(message, static_cast<unsigned>(std::max(size.columns, 0)));
  message += " x ";
  AppendNumber(message, static_cast<unsigned>(std::max(size.rows, 0)));
  return message;
}

void MakeTerminalFrame(const pc::VideoState& video, TerminalSize size, ColourMode mode,
                       TerminalFrame& frame) {
  frame.size = size;
  frame.mode = mode;
  if (size.columns < kColumns || size.rows < kRows) {
    frame.kind = TerminalFrameKind::kTooSmall;
    return;
  }
  frame.kind = TerminalFrameKind::kScreen;
  LookOf(video, mode, frame.look);
}

void RenderTerminalFrame(const TerminalFrame& previous, TerminalFrame& next, std::string& out) {
  const bool full =
      previous.kind != next.kind || previous.size != next.size || previous.mode != next.mode;
  switch (next.kind) {
    case TerminalFrameKind::kUnknown:
      next.pen = previous.pen;
      return;
    case TerminalFrameKind::kTooSmall:
      if (full) {
        RenderTooSmall(next, out);
      } else {
        next.pen = previous.pen;
      }
      return;
    case TerminalFrameKind::kScreen:
      RenderScreen(previous, next, full, out);
      return;
  }
}

TerminalRenderer::TerminalRenderer() {
  // A full frame in 24-bit colour is at most some 40 bytes a cell.
  out_.reserve(static_cast<std::size_t>(kScreenCells) * 48);
}

std::string_view TerminalRenderer::Render(const pc::VideoState& video, TerminalSize size,
                                          ColourMode mode) {
  out_.clear();
  TerminalFrame& next = frames_[1 - shown_];
  MakeTerminalFrame(video, size, mode, next);
  RenderTerminalFrame(frames_[shown_], next, out_);
  shown_ = 1 - shown_;
  return out_;
}

void TerminalRenderer::Invalidate() {
  frames_[shown_].kind = TerminalFrameKind::kUnknown;
}

void AppendFinalScreen(const pc::VideoState& video, ColourMode mode, std::string& out) {
  ScreenLook look;
  LookOf(video, mode, look);
  const int last_row = video.cursor_row < kRows ? video.cursor_row : kRows - 1;
  SgrPen pen;
  for (int row = 0; row <= last_row; ++row) {
    int end = kColumns;
    if (row == video.cursor_row) end = std::min<int>(video.cursor_column, kColumns);
    const CellLook* cells = &look.cells[static_cast<std::size_t>(row * kColumns)];
    while (end > 0 && IsBlank(cells[end - 1].character)) --end;
    for (int column = 0; column < end; ++column) {
      AppendStyle(out, pen, cells[column], mode);
      AppendGlyph(out, cells[column].character);
    }
    if (pen != SgrPen{}) {
      // Reset before the line ends, so a scrolling terminal does not paint
      // the new line in the last background.
      out += "\x1b[0m";
      pen = {};
    }
    if (row < video.cursor_row) out += "\r\n";
  }
  out += "\x1b[0m";
}

}  // namespace host
