/*
 * Works out the output for one frame by comparing the cells the terminal is taken to show with
 * those of the screen. Each step appends sequences and glyphs to out and makes the same change in
 * state, so later steps can leave out what already holds. An optional erase or scroll comes first,
 * then Cells() walks the rows for differences, and Cursor() settles the cursor last. Movement goes
 * through MoveTo(), while ShortestMove() prices the candidate motions, also for EraseBlankRun()
 * when it weighs erasing against writing. Rows and columns are 1-based, which leaves 0 free for an
 * unknown position.
 */
#include "platform/terminal/terminal_frame.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace bookquiz {
namespace {

/// The bytes that show a code page 437 byte in the terminal's codeset.
const std::string& Glyph(const TerminalTraits& traits, uint8_t ch) {
  // Static, so that the reference returned for a terminal without a codeset stays valid after the
  // call.
  static const std::shared_ptr<const TerminalCodeset> utf8 = TerminalCodeset::Utf8();
  return (traits.codeset ? *traits.codeset : *utf8).Glyph(ch);
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

/// CSI n <final>, with the parameter left out when it is the default 1.
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

std::string Csi(int n, char final) {
  std::string s;
  AppendCsi(s, n, final);
  return s;
}

/// Cursor position, leaving out parameters that are 1.
void AppendCup(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1) AppendNumber(out, row);
  // The semicolon is needed even when the row is left out: (1, 5) gives CSI ;5H, while (3, 1)
  // gives CSI 3H.
  if (column != 1) {
    out += ';';
    AppendNumber(out, column);
  }
  out += 'H';
}

}  // namespace

// A cursor known to be hidden gives startRow_ -1, which no row equals, so any noted write then
// counts as off the row. The plan is copied but holds references: its screen and traits must
// outlive the frame.
Frame::Frame(const FramePlan& plan, const TerminalState& start)
    : state(start),
      plan_(plan),
      startRow_(start.visible != 0 ? start.row : -1),
      screen_(plan.screen),
      traits_(plan.traits),
      rows_(plan.rows),
      columns_(plan.columns),
      visibleRows_(std::min(plan.screen.height(), plan.rows)),
      visibleColumns_(std::min(plan.screen.width(), plan.columns)) {}

void Frame::EraseToDefault() {
  // An erase fills with the pen's background, so the pen is reset unless that is already known to
  // be the default.
  if (!(state.pen.known && state.pen.bg == kDefaultColour)) {
    out += "\x1b[0m";
    state.pen = Pen::TerminalDefault();
  }
  out += "\x1b[2J";
  for (ShownCell& cell : state.cells) cell.known = false;
}

void Frame::EraseToAttribute(uint8_t attr) {
  SetPen(attr);
  out += "\x1b[2J";
  for (ShownCell& cell : state.cells) cell = {' ', attr, true};
  const int width = screen_.width();
  const int height = screen_.height();
  if (columns_ <= width && rows_ <= height) return;
  // Resets the background alone; the rest of the pen stays as SetPen() left it, and state.pen must
  // record the change for the next SetPen() to compare with.
  out += "\x1b[49m";
  state.pen.bg = kDefaultColour;
  if (columns_ > width) {
    // With an 80-column screen on a 100-column terminal, this clears columns 81 to 100 of each
    // visible row.
    for (int row = 1; row <= visibleRows_; ++row) {
      MoveTo(row, width + 1);
      out += "\x1b[K";
    }
  }
  if (rows_ > height) {
    MoveTo(height + 1, 1);
    out += "\x1b[J";
  }
}

void Frame::Cells() {
  for (int row = 1; row <= visibleRows_; ++row) {
    int column = 1;
    while ((column = FirstDifference(row, column)) != 0) {
      // Tested before each step, so out can pass the limit by one step. The remaining cells stay
      // undrawn and still differ in state.
      if (out.size() > limit) return;
      MoveTo(row, column);
      // The erase starts at the cursor, so the move has to come first. Nothing is left to draw
      // after it.
      if (EraseBelow(row, column)) return;
      if (EraseBlankRun(row, column)) continue;
      PutCell(row, column);
      ++column;
    }
  }
}

void Frame::ScrollUp(int count, int bottom, uint8_t attr, ScrollWay way) {
  SetPen(attr);
  const bool rowsStay = bottom < rows_;
  if (way == ScrollWay::DeleteInsert) {
    // With 25 rows, bottom 24 and count 2, deleting two rows lifts row 25 to row 23; inserting two
    // at row 23 pushes it back to 25.
    MoveTo(1, 1);
    AppendCsi(out, count, 'M');
    if (rowsStay) {
      MoveTo(bottom - count + 1, 1);
      AppendCsi(out, count, 'L');
    }
  } else {
    if (rowsStay) {
      out += "\x1b[;";
      AppendNumber(out, bottom);
      out += 'r';
    }
    AppendCsi(out, count, 'S');
    if (rowsStay) {
      out += "\x1b[r";
      // Resetting the region homes the cursor. Without a region the scroll leaves it in place, and
      // state stands as it is.
      state.row = 1;
      state.column = 1;
    }
  }
  const int width = screen_.width();
  // Going from the top down reads each source row before it is overwritten.
  for (int row = 1; row <= bottom; ++row)
    for (int column = 1; column <= width; ++column)
      ShownAt(row, column) =
          row + count <= bottom ? ShownAt(row + count, column) : ShownCell{' ', attr, true};
  wroteOffRow_ = true;
}

void Frame::Cursor() {
  if (plan_.policy == CursorPolicy::LeaveToRestore) return;
  std::optional<Position> target = CursorTarget();
  if (!target) {
    // Where the terminal has no hide sequence, state.visible keeps its value, since nothing was
    // sent.
    if (state.visible != 0 && !traits_.hideCursor.empty()) {
      out += traits_.hideCursor;
      state.visible = 0;
    }
    return;
  }
  MoveTo(target->row, target->column);
  // The PC draws the cursor in the text colour of the cell it stands on.
  const auto colour = static_cast<int8_t>(Foreground(ScreenAt(target->row, target->column).attr));
  // The colour is changed only on a terminal that has a sequence to reset it.
  if (state.cursorColour != colour && !traits_.cursorColourReset.empty()) {
    out += traits_.cursorColourStart;
    AppendColourName(out, colour);
    out += traits_.cursorColourEnd;
    state.cursorColour = colour;
  }
  const bool showResetsShape = traits_.showCursor != kPlainShow;
  if (showResetsShape) Show();
  const auto shape = static_cast<int8_t>(screen_.cursorShape());
  if (state.shape != shape) {
    // The PC cursor blinks: a blinking underline, and for the half-block
    // (which terminals do not have) a blinking block.
    out += screen_.cursorShape() == CursorShape::Underline ? traits_.underlineCursor
                                                           : traits_.blockCursor;
    state.shape = shape;
  }
  // A plain show can wait until the cursor has its place, colour and shape.
  if (!showResetsShape) Show();
}

void Frame::Show() {
  if (state.visible == 1 || traits_.showCursor.empty()) return;
  out += traits_.showCursor;
  state.visible = 1;
  // Forgetting the shape makes the comparison in Cursor() send it again.
  if (traits_.showCursor != kPlainShow) state.shape = -1;
}

bool Frame::EraseBelow(int row, int column) {
  // The index is 0-based: at width 80, row 3 column 5 is cell 164, so a tailStart of 160 allows
  // the erase and 165 does not.
  if (plan_.tailStart < 0 || (row - 1) * screen_.width() + (column - 1) < plan_.tailStart)
    return false;
  SetPen(plan_.tailAttr);
  out += "\x1b[J";
  NoteWrite(row);
  const int width = screen_.width();
  for (int r = row; r <= screen_.height(); ++r)
    for (int c = r == row ? column : 1; c <= width; ++c) {
      // Has to be asked before the cell is overwritten below, after which it would no longer
      // differ.
      if (r != row && Differs(r, c)) NoteWrite(r);
      ShownAt(r, c) = {' ', plan_.tailAttr, true};
    }
  return true;
}

int Frame::FirstDifference(int row, int from) {
  for (int column = from; column <= visibleColumns_; ++column)
    if (Differs(row, column)) return column;
  return 0;
}

std::optional<Frame::Position> Frame::NextTarget(int row, int from) {
  for (int r = row; r <= visibleRows_; ++r) {
    // A start past the last column finds nothing in this row, and the search goes on at column 1
    // of the next.
    if (int column = FirstDifference(r, r == row ? from : 1); column != 0)
      return Position{r, column};
  }
  return CursorTarget();
}

std::optional<Frame::Position> Frame::CursorTarget() const {
  if (plan_.policy == CursorPolicy::LeaveToRestore) return std::nullopt;
  if (screen_.cursorShape() == CursorShape::Hidden) return std::nullopt;
  // A cursor outside the part that fits on the terminal gets no target, so Cursor() hides it where
  // it can.
  if (screen_.cursorRow() > visibleRows_ || screen_.cursorColumn() > visibleColumns_)
    return std::nullopt;
  return Position{screen_.cursorRow(), screen_.cursorColumn()};
}

namespace {

int Digits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

/// One part of a cursor move: nothing, CSI n <final> (the parameter left
/// out where it is 1), n backspaces or line feeds, a carriage return (with
/// CSI n C after it where n is not 0), or the reverse index.
struct MovePart {
  enum Kind : uint8_t { Nothing, Csi, Backspaces, LineFeeds, Return, ReverseIndex } kind = Nothing;
  char final = 0;
  int n = 0;

  // Must agree byte for byte with AppendTo(), as moves are chosen by these sizes. CSI 12 C takes 3
  // + 2 = 5 bytes.
  size_t size() const {
    switch (kind) {
      case Nothing:
        return 0;
      case Csi:
        return 3 + (n != 1 ? Digits(n) : 0);
      case Backspaces:
      case LineFeeds:
        return n;
      case Return:
        return 1 + (n != 0 ? 3 + (n != 1 ? Digits(n) : 0) : 0);
      case ReverseIndex:
        return 2;
    }
    return 0;
  }
  void AppendTo(std::string& out) const {
    switch (kind) {
      case Nothing:
        break;
      case Csi:
        AppendCsi(out, n, final);
        break;
      case Backspaces:
        out.append(n, '\b');
        break;
      case LineFeeds:
        out.append(n, '\n');
        break;
      case Return:
        out += '\r';
        if (n != 0) AppendCsi(out, n, 'C');
        break;
      case ReverseIndex:
        out += "\x1bM";
        break;
    }
  }
};

MovePart CsiPart(int n, char final) { return {MovePart::Csi, final, n}; }

size_t CupSize(int row, int column) {
  // Mirrors AppendCup(): row 3, column 12 is CSI 3;12H, 3 + 1 + 3 = 7 bytes.
  return 3 + (row != 1 ? Digits(row) : 0) + (column != 1 ? 1 + Digits(column) : 0);
}

/// The fewest bytes that move the cursor from one place to another (a
/// row or column of 0: unknown): the cursor position, unless a relative
/// move is shorter.
struct Move {
  bool absolute = true;
  MovePart horizontal, vertical;
  size_t size = 0;

  void AppendTo(std::string& out, int row, int column) const {
    if (absolute) {
      AppendCup(out, row, column);
      return;
    }
    // The horizontal part goes first: ShortestMove() relies on the cursor being in its final
    // column when line feeds are sent.
    horizontal.AppendTo(out);
    vertical.AppendTo(out);
  }
};

Move ShortestMove(bool lineFeedMovesDown, int fromRow, int fromColumn, int row, int column) {
  Move best;
  best.size = CupSize(row, column);
  if (fromRow == 0) return best;
  // Horizontal part first: from an unknown column (a wrap may be
  // pending) only the absolute ones are safe.
  std::array<MovePart, 5> horizontal;
  int horizontalCount = 0;
  if (fromColumn != 0) {
    if (column == fromColumn) {
      horizontal[horizontalCount++] = {};
    } else if (column > fromColumn) {
      horizontal[horizontalCount++] = CsiPart(column - fromColumn, 'C');
    } else {
      horizontal[horizontalCount++] = CsiPart(fromColumn - column, 'D');
      // Three backspaces beat the 4 bytes of CSI 3 D; four would only tie with CSI 4 D.
      if (fromColumn - column <= 3)
        horizontal[horizontalCount++] = {MovePart::Backspaces, 0, fromColumn - column};
    }
  }
  if (column == 1) {
    horizontal[horizontalCount++] = {MovePart::Return, 0, 0};
  } else {
    horizontal[horizontalCount++] = {MovePart::Return, 0, column - 1};
    horizontal[horizontalCount++] = CsiPart(column, 'G');
  }
  std::array<MovePart, 3> vertical;
  int verticalCount = 0;
  if (row == fromRow) {
    vertical[verticalCount++] = {};
  } else if (row > fromRow) {
    // A line feed that also returns to column 1 does no harm when the target is column 1, as the
    // horizontal part has already gone there.
    if ((lineFeedMovesDown || column == 1) && row - fromRow < 4)
      vertical[verticalCount++] = {MovePart::LineFeeds, 0, row - fromRow};
    vertical[verticalCount++] = CsiPart(row - fromRow, 'B');
  } else {
    vertical[verticalCount++] = CsiPart(fromRow - row, 'A');
    // The cursor starts on row 2 or lower here, so the reverse index moves it up and does not
    // scroll.
    if (fromRow - row == 1) vertical[verticalCount++] = {MovePart::ReverseIndex, 0, 0};
  }
  if (row != fromRow) vertical[verticalCount++] = CsiPart(row, 'd');
  for (int h = 0; h < horizontalCount; ++h) {
    for (int v = 0; v < verticalCount; ++v) {
      const size_t size = horizontal[h].size() + vertical[v].size();
      // A tie keeps the earlier choice, the absolute move first of all. From (5, 10) to (6, 1), a
      // return and one line feed take 2 bytes against 4 for CSI 6H.
      if (size < best.size) best = {false, horizontal[h], vertical[v], size};
    }
  }
  return best;
}

}  // namespace

size_t Frame::MoveSize(int fromRow, int fromColumn, int row, int column) const {
  // MoveTo() may spend less by writing cells again, so this is an upper bound.
  return ShortestMove(traits_.lineFeedMovesDown, fromRow, fromColumn, row, column).size;
}

void Frame::MoveTo(int row, int column) {
  if (state.row == row && state.column == column) return;
  const Move move = ShortestMove(traits_.lineFeedMovesDown, state.row, state.column, row, column);
  if (state.row == row && state.column != 0 && state.column < column && row <= visibleRows_ &&
      column - 1 <= visibleColumns_) {
    std::string through;
    bool usable = true;
    for (int c = state.column; c < column && usable; ++c) {
      const Cell& cell = ScreenAt(row, c);
      // A cell can be written again only if it is already right and the current pen draws it; a
      // pen change is not considered.
      usable = !Differs(row, c) && state.pen.Draws(cell.attr);
      if (usable) through += Glyph(traits_, cell.ch);
      // From column 10 to 12, two one-byte glyphs beat the 4 bytes of CSI 2 C. The loop gives up
      // once the glyphs are no shorter than the motion.
      usable = usable && through.size() < move.size;
    }
    if (usable) {
      out += through;
      state.column = column;
      return;
    }
  }
  move.AppendTo(out, row, column);
  state.row = row;
  state.column = column;
}

void Frame::PutCell(int row, int column) {
  const Cell& cell = ScreenAt(row, column);
  SetPen(cell.attr);
  out += Glyph(traits_, cell.ch);
  NoteWrite(row);
  ShownAt(row, column) = {cell.ch, cell.attr, true};
  // In the terminal's last column the cursor stays put with a wrap
  // pending, which terminals treat differently: take the column as
  // unknown, so that the next move is an absolute one.
  state.column = column >= columns_ ? 0 : column + 1;
}

bool Frame::EraseBlankRun(int row, int& column) {
  // Without this trait an erase cannot be relied on to fill cells with the pen's background.
  if (!traits_.backgroundColourErase) return false;
  const uint8_t attr = ScreenAt(row, column).attr;
  if (!BlankGlyph(ScreenAt(row, column).ch) || Blinking(attr)) return false;
  int end = column;
  int lastDifference = column;
  while (end <= visibleColumns_ && BlankGlyph(ScreenAt(row, end).ch) &&
         ScreenAt(row, end).attr == attr) {
    // The run may pass over blanks that are already right, but those after the last difference are
    // not counted.
    if (Differs(row, end)) lastDifference = end;
    ++end;
  }
  const int count = lastDifference - column + 1;
  if (count < 4) return false;
  // CSI K clears to the terminal's own edge, so the run must reach it and the screen must cover
  // the full width.
  const bool toRightEdge = end > visibleColumns_ && visibleColumns_ == columns_;
  const std::optional<Position> next = NextTarget(row, lastDifference + 1);
  auto moveCost = [&](int fromColumn) -> size_t {
    return next ? MoveSize(row, fromColumn, next->row, next->column) : 0;
  };
  // Each blank counts as one byte. For blanks in columns 11 to 30 of row 5 with the next cell at
  // 31, writing costs 20; CSI 20 X and CSI 20 C cost 5 + 5 = 10, so the run is erased.
  const size_t writeCost = count + moveCost(lastDifference >= columns_ ? 0 : lastDifference + 1);
  const size_t stayCost = moveCost(column);
  const size_t charsCost = Csi(count, 'X').size() + stayCost;
  const size_t lineCost = toRightEdge ? 3 + stayCost : std::numeric_limits<size_t>::max();
  if (std::min(charsCost, lineCost) >= writeCost) return false;
  SetPen(attr);
  NoteWrite(row);
  int last = lastDifference;
  if (lineCost <= charsCost) {
    out += "\x1b[K";
    last = visibleColumns_;
  } else {
    AppendCsi(out, count, 'X');
  }
  for (int c = column; c <= last; ++c) ShownAt(row, c) = {' ', attr, true};
  // Only the caller's column moves on; state.column stays at the start of the run, where the erase
  // left the cursor.
  column = last + 1;
  return true;
}

}  // namespace bookquiz
