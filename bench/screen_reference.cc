/*
 * Works out a short string of control sequences and text that turns one terminal picture into
 * another, and compares or captures such pictures. FewestBytes tries several openings (none, a
 * full erase, a scroll), lets a Drawer complete each one, and keeps the shortest output. A Drawer
 * carries its own model of the cells, pen and cursor, and updates it with the bytes it appends, so
 * a copy can try out a choice and be thrown away. Each Drawer works greedily, so the result is the
 * best of the ways tried, not a proven minimum. SameLook decides throughout what counts as a
 * change.
 */
#include "screen_reference.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace bench {
namespace {

// An erased cell holds no characters and a written one may hold a space; both look alike, so both
// count as blank.
bool IsBlank(const e2e::Cell& c) { return c.chars.empty() || c.chars == U" "; }

// Compares just the fields that the kind uses, so leftover values in the others do not matter. An
// indexed colour never equals an RGB one, even if the terminal would show them alike.
bool SameColour(const e2e::Colour& a, const e2e::Colour& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case e2e::Colour::Kind::Default:
      return true;
    case e2e::Colour::Kind::Indexed:
      return a.index == b.index;
    case e2e::Colour::Kind::Rgb:
      return a.r == b.r && a.g == b.g && a.b == b.b;
  }
  return false;
}

/// Whether `cell` is what an erase in background `bg` leaves: a blank in
/// that background, with no reverse video and no line through or under it.
bool ErasedIn(const e2e::Cell& cell, const e2e::Colour& bg) {
  return IsBlank(cell) && !cell.reverse && !cell.underline && !cell.strike &&
         SameColour(cell.bg, bg);
}

// An empty cell becomes a space, because printing has to send something to overwrite what stands
// there.
std::string CellBytes(const e2e::Cell& c) {
  if (c.chars.empty()) return " ";
  std::string out;
  for (char32_t cp : c.chars) e2e::AppendUtf8(out, cp);
  return out;
}

/// A cell as pen `pen` would print the glyph of `glyph`.
e2e::Cell Printed(const e2e::Cell& pen, const e2e::Cell& glyph) {
  e2e::Cell c = pen;
  c.chars = glyph.chars;
  c.width = glyph.width;
  return c;
}

/// A cell as an erase with pen `pen` leaves it: libvterm keeps only the
/// pen's two colours.
e2e::Cell Erased(const e2e::Cell& pen) {
  // Reverse, underline and the other attributes stay at their defaults, which is why ErasedIn
  // refuses cells that have them.
  e2e::Cell c;
  c.fg = pen.fg;
  c.bg = pen.bg;
  return c;
}

// Leaves out a 1, since the control sequences built here take a missing number as 1: one column
// right is "\x1b[C". Callers pass counts and positions of at least 1.
std::string Num(int n) { return n == 1 ? std::string() : std::to_string(n); }

// On a tie the earlier option wins; an empty list gives an empty string.
std::string Shortest(const std::vector<std::string>& options) {
  const std::string* best = nullptr;
  for (const auto& o : options) {
    if (!best || o.size() < best->size()) best = &o;
  }
  return best ? *best : std::string();
}

// For the foreground, index 3 gives 33, index 12 gives 30 + 60 + 12 - 8 = 94, and index 200 gives
// "38;5;200"; the background forms are 10 higher. FewestBytes also uses the text as a map key, as
// it differs for different colours.
std::string ColourParam(const e2e::Colour& c, bool foreground) {
  const int base = foreground ? 30 : 40;
  switch (c.kind) {
    case e2e::Colour::Kind::Default:
      return std::to_string(base + 9);
    case e2e::Colour::Kind::Indexed:
      if (c.index < 8) return std::to_string(base + c.index);
      if (c.index < 16) return std::to_string(base + 60 + c.index - 8);
      return std::to_string(base + 8) + ";5;" + std::to_string(c.index);
    case e2e::Colour::Kind::Rgb:
      return std::to_string(base + 8) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) +
             ";" + std::to_string(c.b);
  }
  return std::string();
}

// The colon in "4:3" makes 3 a sub-parameter of the underline. With a semicolon it would be a
// second parameter, which turns italic on.
std::string UnderlineParam(int u) {
  switch (u) {
    case 0:
      return "24";
    case 1:
      return "4";
    case 2:
      return "21";
    default:
      return "4:3";
  }
}

/// Which pen fields show in a cell.
struct Shows {
  bool fg, bold, italic, blink;  // bg, underline, reverse, strike always show
};

// A blank has no glyph to colour, so its foreground counts only in reverse video, where it fills
// the cell. This has to agree with SameLook: a field compared there but left out here would leave
// the cell looking changed after it was drawn.
Shows FieldsThatShow(const e2e::Cell& target) {
  if (IsBlank(target)) return {target.reverse, false, false, false};
  return {true, true, true, true};
}

/// SGR that turns pen `pen` into one that prints like `target` in the fields
/// `shows` (bg, underline, reverse and strike always); updates `pen`.
std::string PenChange(e2e::Cell& pen, const e2e::Cell& target, Shows shows) {
  e2e::Cell dflt;
  // Only what differs.
  std::vector<std::string> diff;
  // Fields that do not show send no bytes, so they keep the pen's old value here; the tracked pen
  // must match the terminal's, not the target's.
  e2e::Cell afterDiff = pen;
  if (shows.fg && !SameColour(pen.fg, target.fg)) {
    diff.push_back(ColourParam(target.fg, true));
    afterDiff.fg = target.fg;
  }
  if (!SameColour(pen.bg, target.bg)) {
    diff.push_back(ColourParam(target.bg, false));
    afterDiff.bg = target.bg;
  }
  auto flag = [&](bool show, bool have, bool want, const char* on, const char* off, bool& field) {
    if (show && have != want) {
      diff.push_back(want ? on : off);
      field = want;
    }
  };
  flag(shows.bold, pen.bold, target.bold, "1", "22", afterDiff.bold);
  flag(shows.italic, pen.italic, target.italic, "3", "23", afterDiff.italic);
  flag(shows.blink, pen.blink, target.blink, "5", "25", afterDiff.blink);
  flag(true, pen.reverse, target.reverse, "7", "27", afterDiff.reverse);
  flag(true, pen.strike, target.strike, "9", "29", afterDiff.strike);
  if (pen.underline != target.underline) {
    diff.push_back(UnderlineParam(target.underline));
    afterDiff.underline = target.underline;
  }
  // Nothing that shows differs, so the pen stays as it is and not even a reset is sent.
  if (diff.empty()) return std::string();

  // A reset, then what is not the default.
  std::vector<std::string> reset = {""};
  // A reset also clears the fields that do not show, so this pen starts from the defaults rather
  // than from the old pen.
  e2e::Cell afterReset = dflt;
  if (shows.fg && target.fg.kind != e2e::Colour::Kind::Default) {
    reset.push_back(ColourParam(target.fg, true));
    afterReset.fg = target.fg;
  }
  if (target.bg.kind != e2e::Colour::Kind::Default) {
    reset.push_back(ColourParam(target.bg, false));
    afterReset.bg = target.bg;
  }
  auto set = [&](bool show, bool want, const char* on, bool& field) {
    if (show && want) {
      reset.push_back(on);
      field = true;
    }
  };
  set(shows.bold, target.bold, "1", afterReset.bold);
  set(shows.italic, target.italic, "3", afterReset.italic);
  set(shows.blink, target.blink, "5", afterReset.blink);
  set(true, target.reverse, "7", afterReset.reverse);
  set(true, target.strike, "9", afterReset.strike);
  if (target.underline) {
    reset.push_back(UnderlineParam(target.underline));
    afterReset.underline = target.underline;
  }

  // The reset is an empty first parameter, which reads as 0: a reset with bold comes out as
  // "\x1b[;1m".
  auto render = [](const std::vector<std::string>& params) {
    std::string s = "\x1b[";
    for (size_t i = 0; i < params.size(); ++i) {
      if (i) s += ';';
      s += params[i];
    }
    // A lone reset needs no parameter at all.
    if (params.size() == 1 && params[0].empty()) return std::string("\x1b[m");
    return s + "m";
  };
  std::string byDiff = render(diff), byReset = render(reset);
  // From a bold, underlined, coloured pen to the default one, the changes are "\x1b[39;22;24m", 11
  // bytes, against 3 for "\x1b[m". From the default to bold they win, with 4 bytes against 5. The
  // pen takes the state that belongs to the string chosen.
  if (byReset.size() < byDiff.size()) {
    pen = afterReset;
    return byReset;
  }
  pen = afterDiff;
  return byDiff;
}

/// Moves along one row; `known` false means the column is not known (a
/// wrap is pending), so only absolute forms serve.
std::string Horizontal(int from, bool known, int to) {
  // With a wrap pending the move is sent even if the columns agree, because the next character
  // would otherwise land on the following row.
  if (known && from == to) return std::string();
  std::vector<std::string> o = {"\x1b[" + Num(to) + "G"};
  if (to == 1) o.push_back("\r");
  if (to > 1) o.push_back("\r\x1b[" + Num(to - 1) + "C");
  if (known && to < from) {
    // Backspaces pay off over short distances: three of them take 3 bytes, "\x1b[3D" takes 4.
    o.push_back(std::string(static_cast<size_t>(from - to), '\b'));
    o.push_back("\x1b[" + Num(from - to) + "D");
  }
  if (known && to > from) o.push_back("\x1b[" + Num(to - from) + "C");
  return Shortest(o);
}

/// Moves that keep the column.
std::string Vertical(int from, int to) {
  if (from == to) return std::string();
  std::vector<std::string> o = {"\x1b[" + Num(to) + "d"};
  if (to > from) {
    // A line feed keeps the column only while nothing adds a carriage return to it, so the bytes
    // must reach the terminal without output processing. The target row lies on the screen, so
    // these line feeds do not scroll it.
    o.push_back(std::string(static_cast<size_t>(to - from), '\n'));
    o.push_back("\x1b[" + Num(to - from) + "B");
  } else {
    // Reverse index takes 2 bytes against 3 for "\x1b[A". It would scroll if sent on the top row,
    // but here the cursor starts at least one row below that.
    if (from - to == 1) o.push_back("\x1bM");
    o.push_back("\x1b[" + Num(from - to) + "A");
  }
  return Shortest(o);
}

// Weighs one absolute move against a vertical and a horizontal one. From (3,1) to (4,1) a single
// line feed beats the 4 bytes of "\x1b[4H". Coordinates of 1 are left out, so the top left corner
// is "\x1b[H".
std::string Move(int row, int col, bool colKnown, int toRow, int toCol) {
  std::string cup = "\x1b[";
  if (toRow > 1) cup += std::to_string(toRow);
  if (toCol > 1) cup += ';' + std::to_string(toCol);
  cup += 'H';
  std::string rel = Vertical(row, toRow) + Horizontal(col, colKnown, toCol);
  if (row == toRow && colKnown && col == toCol) return std::string();
  return rel.size() <= cup.size() ? rel : cup;
}

/// Draws a target picture over what the terminal shows, greedily.
class Drawer {
 public:
  // Both pictures must have the same size, since the cells of `from` are indexed with the column
  // count of `to`.
  Drawer(const TermPicture& from, const TermPicture& to)
      : to_(&to),
        shown_(from.cells),
        pen_(from.pen),
        row_(from.cursor.row),
        col_(from.cursor.col),
        startCursor_(from.cursor) {}

  /// ED 2 with a pen whose background is `bg` and foreground `fg`.
  void EraseAll(const e2e::Colour& fg, const e2e::Colour& bg) {
    e2e::Cell want;
    want.fg = fg;
    want.bg = bg;
    // The foreground does not show in the erased cells; it is set here so that text drawn later in
    // that colour needs no change of its own. The erase leaves the cursor where it is, so the
    // tracked position stands.
    out_ += PenChange(pen_, want, {true, false, false, false});
    out_ += "\x1b[2J";
    std::fill(shown_.begin(), shown_.end(), Erased(pen_));
  }

  void DrawAll() {
    for (int r = 1; r <= to_->rows && !erasedBelow_; ++r) DrawRow(r, 1, /*allowErase=*/true);
  }

  /// From now on, at the first changed cell from which the rest of the
  /// target screen is blank in one background, one ED 0 draws the rest.
  void AllowEraseBelow() {
    // Walks back from the last cell to find the index where the blank tail begins. With 80 columns
    // and the last text at (3,10), that is 2 * 80 + 10 = 170, the index of (3,11). If the last
    // cell is not erasable, the index lies past the screen and no cell reaches it.
    int i = to_->rows * to_->cols;
    const e2e::Colour& bg = to_->cells.back().bg;
    while (i > 0 && ErasedIn(to_->cells[static_cast<size_t>(i - 1)], bg)) --i;
    tailStart_ = i;
  }

  /// The methods of scrolling rows 1..bottom up.
  enum class ScrollBy { DeleteInsert, RegionScrollUp, RegionLineFeeds };

  /// Scrolls rows 1..`bottom` up by `count`, the new rows erased with the
  /// background of `blank`.
  void Scroll(int count, int bottom, const e2e::Cell& blank, ScrollBy how) {
    // The pen is set before scrolling because the rows that open up take its background.
    out_ += PenChange(pen_, blank, {false, false, false, false});
    const int rows = to_->rows;
    const std::string region = bottom == rows ? "" : "\x1b[;" + std::to_string(bottom) + "r";
    switch (how) {
      case ScrollBy::DeleteInsert:
        MoveTo(1, 1);
        out_ += "\x1b[" + Num(count) + "M";
        // Deleting lines at the top also pulls up the rows below `bottom`, and the insertion
        // pushes them back. With 25 rows, bottom 24 and count 2, row 25 moves to 23, and two lines
        // inserted at row 23 return it to 25.
        if (bottom < rows) {
          MoveTo(bottom - count + 1, 1);
          out_ += "\x1b[" + Num(count) + "L";
        }
        break;
      case ScrollBy::RegionScrollUp:
        out_ += region + "\x1b[" + Num(count) + "S";
        if (!region.empty()) {
          // Setting or resetting the scroll region sends the cursor to the top left corner, so the
          // tracked position has to follow.
          out_ += "\x1b[r";
          row_ = col_ = 1;
          colKnown_ = true;
        }
        break;
      case ScrollBy::RegionLineFeeds:
        out_ += region;
        if (!region.empty()) row_ = col_ = 1, colKnown_ = true;
        // A line feed scrolls only when the cursor is on the bottom row of the region, hence the
        // move first; each one then scrolls by one row.
        MoveTo(bottom, col_);
        out_ += std::string(static_cast<size_t>(count), '\n');
        if (!region.empty()) {
          out_ += "\x1b[r";
          row_ = col_ = 1;
          colKnown_ = true;
        }
        break;
    }
    // Going downwards is what makes copying in place work: row r reads row r + count, which has
    // not been overwritten yet.
    for (int r = 1; r <= bottom; ++r)
      for (int c = 1; c <= to_->cols; ++c)
        ShownRef(r, c) = r + count <= bottom ? Shown(r + count, c) : Erased(pen_);
  }

  /// Brings the pen to the target picture's (at the end of a run).
  void RestorePen() { out_ += PenChange(pen_, to_->pen, {true, true, true, true}); }

  // Comes after the drawing, which leaves the cursor wherever it wrote last. Settings are compared
  // with those at the start, because drawing changes only the position.
  void Finish() {
    const e2e::Cursor& c = to_->cursor;
    MoveTo(c.row, c.col);
    if (c.shape != startCursor_.shape || c.blinking != startCursor_.blinking) {
      // Odd codes blink and the next even one is steady: a steady underline is 3 + 1 = 4. Code 1
      // is sent without its number.
      int code = c.shape == e2e::CursorShape::Block       ? 1
                 : c.shape == e2e::CursorShape::Underline ? 3
                                                          : 5;
      if (!c.blinking) ++code;
      out_ += code == 1 ? std::string("\x1b[ q") : "\x1b[" + std::to_string(code) + " q";
    }
    if (c.visible != startCursor_.visible) {
      out_ += c.visible ? "\x1b[?25h" : "\x1b[?25l";
    }
    if (c.colour != startCursor_.colour)
      out_ += c.colour.empty() ? "\x1b]112\a" : "\x1b]12;" + c.colour + "\a";
  }

  const std::string& out() const { return out_; }

 private:
  const e2e::Cell& Shown(int r, int c) const {
    return shown_[static_cast<size_t>((r - 1) * to_->cols + (c - 1))];
  }
  e2e::Cell& ShownRef(int r, int c) {
    return shown_[static_cast<size_t>((r - 1) * to_->cols + (c - 1))];
  }
  bool Changed(int r, int c) const {
    const e2e::Cell& want = to_->At(r, c);
    if (want.width == 0) return false;  // drawn with its wide neighbour
    return !SameLook(Shown(r, c), want);
  }
  // Asks whether the glyph printed with the present pen would look right, so pen differences that
  // do not show are accepted.
  bool PenFits(const e2e::Cell& want) const { return SameLook(Printed(pen_, want), want); }

  void MoveTo(int r, int c) {
    std::string move = Move(row_, col_, colKnown_, r, c);
    // Rightwards along the row, rewriting what is already there may be
    // shorter than any move.
    if (r == row_ && colKnown_ && c > col_ && c - col_ <= static_cast<int>(move.size())) {
      std::string again;
      bool fits = true;
      // Each cell passed over must be one column wide, already right, and printable with the
      // present pen. Stepping over an unchanged "ab" then costs 2 bytes instead of the 4 of
      // "\x1b[2C". Lengths are compared in bytes, since one cell may take several in UTF-8.
      for (int k = col_; k < c && fits; ++k) {
        const e2e::Cell& cell = to_->At(r, k);
        fits = cell.width == 1 && !Changed(r, k) && PenFits(cell);
        again += CellBytes(cell);
      }
      if (fits && again.size() < move.size()) move = again;
    }
    out_ += move;
    row_ = r;
    col_ = c;
    colKnown_ = true;
  }

  void Write(int r, int c) {
    const e2e::Cell& want = to_->At(r, c);
    if (r != row_ || c != col_ || !colKnown_) MoveTo(r, c);
    if (!PenFits(want)) out_ += PenChange(pen_, want, FieldsThatShow(want));
    out_ += CellBytes(want);
    ShownRef(r, c) = Printed(pen_, want);
    int width = std::max(1, want.width);
    // The columns a wide character covers are recorded as the target has them, as the terminal
    // fills them along with it.
    for (int k = 1; k < width && c + k <= to_->cols; ++k) ShownRef(r, c + k) = to_->At(r, c + k);
    col_ = c + width;
    if (col_ > to_->cols) {
      // The cursor stands on the last column with a wrap pending.
      col_ = to_->cols;
      // Marking the column unknown forces an absolute move before anything else is written.
      colKnown_ = false;
    }
  }

  bool RestBlank(int r, int c) const {
    const e2e::Colour& bg = to_->At(r, c).bg;
    for (int k = c; k <= to_->cols; ++k)
      if (!ErasedIn(to_->At(r, k), bg)) return false;
    return true;
  }

  /// Erases from (r, c) in the background of the target's cell there, to
  /// the row's end (EL) or `toScreenEnd` (ED 0).
  void EraseFrom(int r, int c, bool toScreenEnd) {
    MoveTo(r, c);
    out_ += PenChange(pen_, to_->At(r, c), {false, false, false, false});
    out_ += toScreenEnd ? "\x1b[J" : "\x1b[K";
    // As an index from 0, r * cols is one past the last cell of row r. Erasing does not move the
    // cursor, so only the cells are updated.
    const size_t end = toScreenEnd ? shown_.size() : static_cast<size_t>(r * to_->cols);
    for (size_t i = static_cast<size_t>((r - 1) * to_->cols + (c - 1)); i < end; ++i)
      shown_[i] = Erased(pen_);
  }

  void DrawRow(int r, int c, bool allowErase) {
    while (c <= to_->cols) {
      if (!Changed(r, c)) {
        ++c;
        continue;
      }
      // Tested on changed cells only, so a tail that is already blank on the terminal costs
      // nothing.
      if (tailStart_ >= 0 && (r - 1) * to_->cols + (c - 1) >= tailStart_) {
        EraseFrom(r, c, /*toScreenEnd=*/true);
        erasedBelow_ = true;
        return;
      }
      if (allowErase && RestBlank(r, c)) {
        // Both ways are played out on copies, and the shorter copy replaces this object together
        // with its pen, cursor and cells. Passing false for allowErase stops the trial from
        // branching again; a tie goes to writing.
        Drawer byWriting = *this;
        byWriting.DrawRow(r, c, /*allowErase=*/false);
        Drawer byErasing = *this;
        byErasing.EraseFrom(r, c, /*toScreenEnd=*/false);
        *this = byErasing.out_.size() < byWriting.out_.size() ? byErasing : byWriting;
        return;
      }
      Write(r, c);
      // An unknown column means the last one was just written, so the row is done. Otherwise the
      // cursor has already passed the full width of the glyph.
      c = colKnown_ ? col_ : to_->cols + 1;
    }
  }

  // Points to the caller's picture, which must outlive the Drawer. A reference member would rule
  // out the assignment to *this in DrawRow.
  const TermPicture* to_;
  std::vector<e2e::Cell> shown_;
  e2e::Cell pen_;
  int row_, col_;
  bool colKnown_ = true;
  e2e::Cursor startCursor_;
  std::string out_;
  // Index of the first cell of the blank tail, counted from 0 row by row; -1 while erasing below
  // is not allowed.
  int tailStart_ = -1;
  bool erasedBelow_ = false;
};

}  // namespace

// Compares what can be seen, not what is stored: width, bold, italic and blink are ignored on
// blanks, and a blank's foreground counts only in reverse video.
bool SameLook(const e2e::Cell& a, const e2e::Cell& b) {
  bool blank = IsBlank(a);
  if (blank != IsBlank(b)) return false;
  if (!blank && a.chars != b.chars) return false;
  if (std::max(a.width, 0) != std::max(b.width, 0) && !blank) return false;
  if (a.reverse != b.reverse || a.underline != b.underline || a.strike != b.strike) {
    return false;
  }
  if (!SameColour(a.bg, b.bg)) return false;
  if (blank && !a.reverse) return true;
  if (!SameColour(a.fg, b.fg)) return false;
  if (blank) return true;
  return a.bold == b.bold && a.italic == b.italic && a.blink == b.blink;
}

// An empty result means no difference was found. The pens are not compared.
std::string PictureDifferences(const TermPicture& want, const TermPicture& got) {
  std::ostringstream os;
  if (want.rows != got.rows || want.cols != got.cols) {
    os << "sizes differ";
    return os.str();
  }
  int count = 0;
  for (int r = 1; r <= want.rows; ++r) {
    for (int c = 1; c <= want.cols; ++c) {
      if (SameLook(want.At(r, c), got.At(r, c))) continue;
      // Spells out the first three cells but goes on counting, so that the total can be given.
      if (++count <= 3) {
        os << (count > 1 ? "; " : "") << "(" << r << "," << c << ") want \"" << want.At(r, c).Text()
           << "\" PC " << want.At(r, c).PcAttribute() << ", got \"" << got.At(r, c).Text()
           << "\" PC " << got.At(r, c).PcAttribute();
      }
    }
  }
  if (count > 3) os << "; " << count << " cells in all";
  if (want.applicationCursorKeys != got.applicationCursorKeys ||
      want.applicationKeypad != got.applicationKeypad) {
    os << (count ? "; " : "") << "keyboard modes want cursor keys "
       << (want.applicationCursorKeys ? "application" : "normal") << ", keypad "
       << (want.applicationKeypad ? "application" : "numeric") << ", got cursor keys "
       << (got.applicationCursorKeys ? "application" : "normal") << ", keypad "
       << (got.applicationKeypad ? "application" : "numeric");
    ++count;
  }
  const e2e::Cursor &a = want.cursor, &b = got.cursor;
  if (a.row != b.row || a.col != b.col || a.visible != b.visible || a.shape != b.shape ||
      a.blinking != b.blinking || a.colour != b.colour) {
    os << (count ? "; " : "") << "cursor want (" << a.row << "," << a.col << ") "
       << (a.visible ? "shown " : "hidden ") << a.shape << (a.blinking ? " blinking" : "") << " "
       << a.colour << ", got (" << b.row << "," << b.col << ") "
       << (b.visible ? "shown " : "hidden ") << b.shape << (b.blinking ? " blinking" : "") << " "
       << b.colour;
  }
  return os.str();
}

std::string FewestBytes(const TermPicture& fromPicture, const TermPicture& to, bool restorePen) {
  // A visible cursor is hidden first when cells on other rows than its own
  // change, and shown again at the end.
  TermPicture from = fromPicture;
  bool hide = false;
  if (from.cursor.visible) {
    for (int r = 1; r <= to.rows && !hide; ++r) {
      if (r == from.cursor.row) continue;
      for (int c = 1; c <= to.cols && !hide; ++c) hide = !SameLook(from.At(r, c), to.At(r, c));
    }
  }
  // Changed in the copy, so that each Drawer starts from a hidden cursor and Finish shows it again
  // if the target wants it visible.
  if (hide) from.cursor.visible = false;

  std::string best;
  bool have = false;
  // Takes the Drawer by value, so each trial starts from the same state. `have` is needed because
  // an empty string is a valid best result, when nothing has to change.
  auto consider = [&](Drawer d, bool eraseBelow) {
    if (eraseBelow) d.AllowEraseBelow();
    d.DrawAll();
    if (restorePen) d.RestorePen();
    d.Finish();
    if (!have || d.out().size() < best.size()) best = d.out();
    have = true;
  };
  auto bothWays = [&](const Drawer& d) {
    consider(d, false);
    consider(d, true);
  };

  bothWays(Drawer(from, to));

  // One erase first, in the background of the most frequent blank, with
  // the foreground that saves most afterwards.
  std::map<std::string, std::pair<int, e2e::Colour>> blanks;
  // The starting pen's foreground comes first, then each different one used by text in the target;
  // each gets its own trial.
  std::vector<e2e::Colour> foregrounds = {from.pen.fg};
  for (const auto& cell : to.cells) {
    if (IsBlank(cell)) {
      auto& slot = blanks[ColourParam(cell.bg, false)];
      ++slot.first;
      slot.second = cell.bg;
    } else if (std::none_of(foregrounds.begin(), foregrounds.end(),
                            [&](const e2e::Colour& f) { return SameColour(f, cell.fg); })) {
      foregrounds.push_back(cell.fg);
    }
  }
  if (!blanks.empty()) {
    // Among backgrounds with equal counts, the first in key order is taken.
    auto most = std::max_element(blanks.begin(), blanks.end(), [](const auto& x, const auto& y) {
      return x.second.first < y.second.first;
    });
    for (const auto& fg : foregrounds) {
      Drawer erased(from, to);
      erased.EraseAll(fg, most->second.second);
      bothWays(erased);
    }
  }

  // A scroll of rows 1..bottom (the whole screen, or all rows but the
  // last) by any count under which a row that is not blank comes to stand
  // where the target has it, by each way of scrolling.
  auto rowBlank = [&](int r) {
    for (int c = 1; c <= to.cols; ++c)
      if (!IsBlank(to.At(r, c))) return false;
    return true;
  };
  auto rowMoved = [&](int r, int count) {
    for (int c = 1; c <= to.cols; ++c)
      if (!SameLook(from.At(r + count, c), to.At(r, c))) return false;
    return true;
  };
  for (int bottom : {to.rows - 1, to.rows}) {
    for (int count = 1; count < bottom; ++count) {
      bool useful = false;
      // Rows blank in the target do not justify a scroll, as they can be had by erasing.
      for (int r = 1; r + count <= bottom && !useful; ++r)
        useful = !rowBlank(r) && rowMoved(r, count);
      if (!useful) continue;
      for (auto how : {Drawer::ScrollBy::DeleteInsert, Drawer::ScrollBy::RegionScrollUp,
                       Drawer::ScrollBy::RegionLineFeeds}) {
        Drawer scrolled(from, to);
        // The opened rows take the background of the target's last cell in row `bottom`, where the
        // scroll leaves new space.
        scrolled.Scroll(count, bottom, to.At(bottom, to.cols), how);
        bothWays(scrolled);
      }
    }
  }
  // The keyboard's modes, each by its shortest control.
  std::string modes;
  if (from.applicationCursorKeys != to.applicationCursorKeys)
    modes += to.applicationCursorKeys ? "\x1b[?1h" : "\x1b[?1l";
  if (from.applicationKeypad != to.applicationKeypad)
    modes += to.applicationKeypad ? "\x1b=" : "\x1b>";
  // The modes and the hiding are the same for every candidate, so leaving them out of the
  // comparison does not affect which one wins.
  return modes + (hide ? "\x1b[?25l" + best : best);
}

// --- pictures ------------------------------------------------------------------

TermPicture Snapshot(const e2e::PtySession& session) {
  TermPicture p;
  p.rows = session.rows();
  p.cols = session.cols();
  p.cells.reserve(static_cast<size_t>(p.rows * p.cols));
  for (int r = 1; r <= p.rows; ++r) {
    for (int c = 1; c <= p.cols; ++c) p.cells.push_back(session.CellAt(r, c));
  }
  p.cursor = session.cursor();
  p.pen = session.Pen();
  // Cells, cursor and pen come from the session, but the keyboard modes are found by replaying its
  // output on a fresh emulator. The output must therefore reach back to the start, or an earlier
  // mode switch would be missed.
  e2e::Emulator replay(p.rows, p.cols, kReplayTerminal);
  replay.Feed(session.output());
  const TermPicture replayed = Picture(replay);
  p.applicationCursorKeys = replayed.applicationCursorKeys;
  p.applicationKeypad = replayed.applicationKeypad;
  return p;
}

TermPicture Picture(e2e::Emulator& terminal) {
  TermPicture p;
  p.rows = terminal.rows();
  p.cols = terminal.columns();
  for (int r = 1; r <= p.rows; ++r) {
    for (int c = 1; c <= p.cols; ++c) p.cells.push_back(terminal.ReadCell(r, c));
  }
  p.cursor = terminal.cursor();
  p.pen = terminal.Pen();
  // The modes are read from what the keys send: in application mode Up gives "\x1bOA" instead of
  // "\x1b[A", and keypad 0 gives "\x1bOp" instead of a plain digit.
  p.applicationCursorKeys = terminal.KeyBytes(VTERM_KEY_UP) == "\x1bOA";
  p.applicationKeypad = terminal.KeyBytes(VTERM_KEY_KP_0) == "\x1bOp";
  return p;
}

// The picture of a terminal that has been fed nothing, usable as the starting point for a first
// screen.
TermPicture FreshPicture(int rows, int cols) {
  e2e::Emulator fresh(rows, cols, kReplayTerminal);
  return Picture(fresh);
}

}  // namespace bench
