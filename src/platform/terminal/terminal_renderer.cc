#include "platform/terminal/terminal_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>


namespace bookquiz {
namespace {

using State = TerminalRenderer::State;
using ShownCell = TerminalRenderer::ShownCell;
using CursorPolicy = TerminalRenderer::CursorPolicy;
constexpr uint8_t kDefaultColour = TerminalRenderer::kDefaultColour;

/// ANSI colour index of each PC colour 0..7 (PC 1 is blue, ANSI 1 red).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int r, g, b;
};
/// The standard PC (VGA) text palette.
constexpr std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

/// Squared distance between two colours.
constexpr int Distance(const Rgb& a, const Rgb& b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

/// The colour of an entry 16..255 of the 256-colour table: a 6x6x6 cube,
/// then 24 greys.
constexpr Rgb Palette256Colour(int index) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

/// Shows the cursor and does nothing else; a longer show sequence may
/// reset the cursor's shape.
constexpr std::string_view kPlainShow = "\x1b[?25h";

/// The fewest bytes a frame that erases the screen can have.
constexpr size_t kEraseCost = 4;

/// The bytes that show a code page 437 byte in the terminal's codeset.
const std::string& Glyph(const TerminalTraits& traits, uint8_t ch) {
  static const std::shared_ptr<const TerminalCodeset> utf8 = TerminalCodeset::Utf8();
  return (traits.codeset ? *traits.codeset : *utf8).Glyph(ch);
}

/// Bytes 0 and 32 show the same blank glyph.
uint8_t SameGlyphAs(uint8_t ch) { return ch == 0 ? ' ' : ch; }
bool BlankGlyph(uint8_t ch) { return SameGlyphAs(ch) == ' '; }

/// Whether the terminal's cell shows the model's cell as it is.
bool Shows(const ShownCell& shown, const Cell& cell) {
  return shown.known && shown.attr == cell.attr && SameGlyphAs(shown.ch) == SameGlyphAs(cell.ch);
}

uint8_t Foreground(uint8_t attr) { return attr & 0x0F; }
uint8_t Background(uint8_t attr) { return (attr >> 4) & 0x07; }
bool Blinking(uint8_t attr) { return (attr & 0x80) != 0; }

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
std::string Cup(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1) AppendNumber(s, row);
  if (column != 1) {
    s += ';';
    AppendNumber(s, column);
  }
  s += 'H';
  return s;
}

void AppendColour(std::string& out, bool background, int pc, const TerminalTraits& traits) {
  if (traits.truecolor) {
    const Rgb& rgb = kPcPalette[pc];
    out += background ? "48;2;" : "38;2;";
    AppendNumber(out, rgb.r);
    out += ';';
    AppendNumber(out, rgb.g);
    out += ';';
    AppendNumber(out, rgb.b);
  } else if (traits.palette256) {
    out += background ? "48;5;" : "38;5;";
    AppendNumber(out, Palette256Entry(pc));
  } else if (background) {
    AppendNumber(out, 40 + kAnsiOfPc[pc]);
  } else {
    AppendNumber(out, (pc < 8 ? 30 : 90) + kAnsiOfPc[pc & 7]);
  }
}

/// The ways of scrolling the top rows of the terminal up.
enum class ScrollWay { DeleteInsert, RegionScrollUp };

/// One frame in the making: starts from what the terminal shows and
/// appends to `out` while keeping `st` in step with the terminal.
class Frame {
 public:
  /// From `tailStart` (a row-major cell index) to the end, the model holds
  /// only blanks in `tailAttr`; -1 when it does not end in such blanks or
  /// when the frame may not erase below.
  Frame(const Display& model, const TerminalTraits& traits, int rows, int columns,
        const State& start, CursorPolicy policy, int tailStart = -1, uint8_t tailAttr = 0)
      : st(start),
        startRow_(start.visible != 0 ? start.row : -1),
        tailStart_(tailStart),
        tailAttr_(tailAttr),
        model_(model),
        traits_(traits),
        rows_(rows),
        columns_(columns),
        visibleRows_(std::min(model.height(), rows)),
        visibleColumns_(std::min(model.width(), columns)),
        policy_(policy) {}

  /// Erases the whole terminal to its own colours: every cell of the
  /// model's area becomes one to draw.
  void EraseToDefault() {
    if (!(st.pen.known && st.pen.bg == kDefaultColour)) {
      out += "\x1b[0m";
      st.pen = {true, kDefaultColour, kDefaultColour, false};
    }
    out += "\x1b[2J";
    for (ShownCell& cell : st.cells) cell.known = false;
  }

  /// Erases the whole terminal in the colours of `attr` (the clear that
  /// the model's most common blank asks for), then gives the part beyond
  /// the model's area back to the terminal's own colours.
  void EraseToAttribute(uint8_t attr) {
    SetPen(attr);
    out += "\x1b[2J";
    for (ShownCell& cell : st.cells) cell = {' ', attr, true};
    const int width = model_.width();
    const int height = model_.height();
    if (columns_ <= width && rows_ <= height) return;
    out += "\x1b[49m";
    st.pen.bg = kDefaultColour;
    if (columns_ > width) {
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

  /// Draws every cell of the visible area that the terminal does not show
  /// as the model has it.
  void Cells() {
    for (int row = 1; row <= visibleRows_; ++row) {
      int column = 1;
      while ((column = FirstDifference(row, column)) != 0) {
        MoveTo(row, column);
        if (EraseBelow(row, column)) return;
        if (EraseBlankRun(row, column)) continue;
        PutCell(row, column);
        ++column;
      }
    }
  }

  /// Scrolls rows 1..`bottom` of the terminal up by `count` rows, the rows
  /// below `bottom` staying, the new rows blanks in `attr`.  By deleting
  /// and inserting lines: the top rows deleted (everything below moves
  /// up), then as many blank rows inserted above the rows that moved up
  /// from below `bottom` (which go back down).  Or by a scroll up (SU) of
  /// the screen, within a scroll region (DECSTBM, which puts the cursor at
  /// the top left) when some rows stay.
  void ScrollUp(int count, int bottom, uint8_t attr, ScrollWay way) {
    SetPen(attr);
    const bool rowsStay = bottom < rows_;
    if (way == ScrollWay::DeleteInsert) {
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
        st.row = 1;
        st.column = 1;
      }
    }
    const int width = model_.width();
    for (int row = 1; row <= bottom; ++row)
      for (int column = 1; column <= width; ++column)
        ShownAt(row, column) = row + count <= bottom ? ShownAt(row + count, column)
                                                     : ShownCell{' ', attr, true};
    wroteOffRow_ = true;
  }

  /// Moves the cursor by the fewest bytes (for the restore).
  void Place(int row, int column) { MoveTo(row, column); }

  /// Whether the frame changed a cell on another row than the one the
  /// visible cursor stood on when it began.
  bool wroteOffRow() const { return wroteOffRow_; }

  /// Places and shows the cursor as the model has it, or hides it.  A
  /// show sequence longer than the plain one may reset the shape (xterm's
  /// cnorm stops the blinking, the Linux console's sets its default size):
  /// the cursor is then shown before its shape is set.
  void Cursor() {
    if (policy_ == CursorPolicy::LeaveToRestore) return;
    std::optional<Position> target = CursorTarget();
    if (!target) {
      if (st.visible != 0 && !traits_.hideCursor.empty()) {
        out += traits_.hideCursor;
        st.visible = 0;
      }
      return;
    }
    MoveTo(target->row, target->column);
    const bool showResetsShape = traits_.showCursor != kPlainShow;
    if (showResetsShape) Show();
    const auto shape = static_cast<int8_t>(model_.cursorShape());
    if (st.shape != shape) {
      // The PC cursor blinks: a blinking underline, and for the half-block
      // (which terminals do not have) a blinking block.
      out += model_.cursorShape() == CursorShape::Underline ? traits_.underlineCursor
                                                            : traits_.blockCursor;
      st.shape = shape;
    }
    if (!showResetsShape) Show();
  }

  std::string out;
  State st;

 private:
  struct Position {
    int row;
    int column;
  };

  void Show() {
    if (st.visible == 1 || traits_.showCursor.empty()) return;
    out += traits_.showCursor;
    st.visible = 1;
    if (traits_.showCursor != kPlainShow) st.shape = -1;
  }

  void NoteWrite(int row) {
    if (row != startRow_) wroteOffRow_ = true;
  }

  /// At a cell that differs: when every cell from it to the end of the
  /// screen is a blank in one colour, one erase-below draws them all.
  bool EraseBelow(int row, int column) {
    if (tailStart_ < 0 || (row - 1) * model_.width() + (column - 1) < tailStart_) return false;
    SetPen(tailAttr_);
    out += "\x1b[J";
    NoteWrite(row);
    const int width = model_.width();
    for (int r = row; r <= model_.height(); ++r)
      for (int c = r == row ? column : 1; c <= width; ++c) {
        if (r != row && Differs(r, c)) NoteWrite(r);
        ShownAt(r, c) = {' ', tailAttr_, true};
      }
    return true;
  }

  const Cell& ModelAt(int row, int column) const { return model_.at(row, column); }
  ShownCell& ShownAt(int row, int column) {
    return st.cells[(row - 1) * model_.width() + (column - 1)];
  }

  bool Differs(int row, int column) { return !Shows(ShownAt(row, column), ModelAt(row, column)); }

  int FirstDifference(int row, int from) {
    for (int column = from; column <= visibleColumns_; ++column)
      if (Differs(row, column)) return column;
    return 0;
  }

  /// Where the cursor has to go next after (row, from): the next cell to
  /// draw, or the cursor's own place at the end.
  std::optional<Position> NextTarget(int row, int from) {
    for (int r = row; r <= visibleRows_; ++r) {
      if (int column = FirstDifference(r, r == row ? from : 1); column != 0)
        return Position{r, column};
    }
    return CursorTarget();
  }

  std::optional<Position> CursorTarget() const {
    if (policy_ == CursorPolicy::LeaveToRestore) return std::nullopt;
    if (model_.cursorShape() == CursorShape::Hidden) return std::nullopt;
    if (model_.cursorRow() > visibleRows_ || model_.cursorColumn() > visibleColumns_)
      return std::nullopt;
    return Position{model_.cursorRow(), model_.cursorColumn()};
  }

  /// The fewest bytes of cursor motion from (fromRow, fromColumn) (0 for
  /// unknown) to (row, column), without writing any cell.
  std::string MoveBytes(int fromRow, int fromColumn, int row, int column) const {
    std::string best = Cup(row, column);
    if (fromRow == 0) return best;
    // Horizontal part first: from an unknown column (a wrap may be
    // pending) only the absolute ones are safe.
    std::array<std::string, 5> horizontal;
    int horizontalCount = 0;
    if (fromColumn != 0) {
      if (column == fromColumn) {
        horizontal[horizontalCount++] = "";
      } else if (column > fromColumn) {
        horizontal[horizontalCount++] = Csi(column - fromColumn, 'C');
      } else {
        horizontal[horizontalCount++] = Csi(fromColumn - column, 'D');
        if (fromColumn - column <= 3)
          horizontal[horizontalCount++] = std::string(fromColumn - column, '\b');
      }
    }
    if (column == 1) {
      horizontal[horizontalCount++].assign(1, '\r');
    } else {
      std::string& carriageReturn = horizontal[horizontalCount++];
      carriageReturn.assign(1, '\r');
      carriageReturn += Csi(column - 1, 'C');
      horizontal[horizontalCount++] = Csi(column, 'G');
    }
    std::array<std::string, 3> vertical;
    int verticalCount = 0;
    if (row == fromRow) {
      vertical[verticalCount++] = "";
    } else if (row > fromRow) {
      if ((traits_.lineFeedMovesDown || column == 1) && row - fromRow < 4)
        vertical[verticalCount++] = std::string(row - fromRow, '\n');
      vertical[verticalCount++] = Csi(row - fromRow, 'B');
    } else {
      vertical[verticalCount++] = Csi(fromRow - row, 'A');
      if (fromRow - row == 1) vertical[verticalCount++] = "\x1bM";
    }
    if (row != fromRow) vertical[verticalCount++] = Csi(row, 'd');
    for (int h = 0; h < horizontalCount; ++h) {
      for (int v = 0; v < verticalCount; ++v) {
        if (horizontal[h].size() + vertical[v].size() < best.size())
          best = horizontal[h] + vertical[v];
      }
    }
    return best;
  }

  bool PenMatches(uint8_t attr) const {
    return st.pen.known && st.pen.fg == Foreground(attr) && st.pen.bg == Background(attr) &&
           st.pen.blink == Blinking(attr);
  }

  /// The SGR parameters that bring the pen to `attr`: only the parts
  /// that change, or a reset and every part when that is shorter.
  std::string PenParameters(uint8_t attr) const {
    const uint8_t fg = Foreground(attr);
    const uint8_t bg = Background(attr);
    const bool blink = Blinking(attr);
    std::string reset = "0;";
    AppendColour(reset, false, fg, traits_);
    reset += ';';
    AppendColour(reset, true, bg, traits_);
    if (blink) reset += ";5";
    if (!st.pen.known) return reset;
    std::string changes;
    auto separate = [&] {
      if (!changes.empty()) changes += ';';
    };
    if (st.pen.fg != fg) {
      separate();
      AppendColour(changes, false, fg, traits_);
    }
    if (st.pen.bg != bg) {
      separate();
      AppendColour(changes, true, bg, traits_);
    }
    if (st.pen.blink != blink) {
      separate();
      changes += blink ? "5" : "25";
    }
    return changes.size() <= reset.size() ? changes : reset;
  }

  size_t PenCost(uint8_t attr) const {
    return PenMatches(attr) ? 0 : PenParameters(attr).size() + 3;
  }

  void SetPen(uint8_t attr) {
    if (PenMatches(attr)) return;
    out += "\x1b[";
    out += PenParameters(attr);
    out += 'm';
    st.pen = {true, Foreground(attr), Background(attr), Blinking(attr)};
  }

  /// Moves the cursor, by motion sequences or, when that is shorter, by
  /// writing again the cells in between that are already right.
  void MoveTo(int row, int column) {
    if (st.row == row && st.column == column) return;
    std::string move = MoveBytes(st.row, st.column, row, column);
    if (st.row == row && st.column != 0 && st.column < column && row <= visibleRows_ &&
        column - 1 <= visibleColumns_) {
      std::string through;
      bool usable = true;
      for (int c = st.column; c < column && usable; ++c) {
        const Cell& cell = ModelAt(row, c);
        usable = !Differs(row, c) && PenMatches(cell.attr);
        if (usable) through += Glyph(traits_, cell.ch);
        usable = usable && through.size() < move.size();
      }
      if (usable) {
        out += through;
        st.column = column;
        return;
      }
    }
    out += move;
    st.row = row;
    st.column = column;
  }

  /// Writes the model's cell at the cursor, which stands there.
  void PutCell(int row, int column) {
    const Cell& cell = ModelAt(row, column);
    SetPen(cell.attr);
    out += Glyph(traits_, cell.ch);
    NoteWrite(row);
    ShownAt(row, column) = {cell.ch, cell.attr, true};
    // In the terminal's last column the cursor stays put with a wrap
    // pending, which terminals treat differently: take the column as
    // unknown, so that the next move is an absolute one.
    st.column = column >= columns_ ? 0 : column + 1;
  }

  /// A run of blanks from the cursor may be cheaper to erase (ECH, or EL
  /// up to the terminal's right edge) than to write.  Erasing leaves the
  /// cursor where it is, so the move to what comes next is counted too.
  /// Blinking blanks are always written: erasing does not keep blink.
  bool EraseBlankRun(int row, int& column) {
    if (!traits_.backgroundColourErase) return false;
    const uint8_t attr = ModelAt(row, column).attr;
    if (!BlankGlyph(ModelAt(row, column).ch) || Blinking(attr)) return false;
    int end = column;
    int lastDifference = column;
    while (end <= visibleColumns_ && BlankGlyph(ModelAt(row, end).ch) &&
           ModelAt(row, end).attr == attr) {
      if (Differs(row, end)) lastDifference = end;
      ++end;
    }
    const int count = lastDifference - column + 1;
    if (count < 4) return false;
    const bool toRightEdge = end > visibleColumns_ && visibleColumns_ == columns_;
    const std::optional<Position> next = NextTarget(row, lastDifference + 1);
    auto moveCost = [&](int fromColumn) -> size_t {
      return next ? MoveBytes(row, fromColumn, next->row, next->column).size() : 0;
    };
    const size_t writeCost =
        count + moveCost(lastDifference >= columns_ ? 0 : lastDifference + 1);
    const size_t stayCost = moveCost(column);
    const size_t charsCost = Csi(count, 'X').size() + stayCost;
    const size_t lineCost =
        toRightEdge ? 3 + stayCost : std::numeric_limits<size_t>::max();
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
    column = last + 1;
    return true;
  }

  const int startRow_;
  const int tailStart_;
  const uint8_t tailAttr_;
  bool wroteOffRow_ = false;
  const Display& model_;
  const TerminalTraits& traits_;
  const int rows_;
  const int columns_;
  const int visibleRows_;
  const int visibleColumns_;
  const CursorPolicy policy_;
};

enum class Erase { None, ToDefault, ToAttribute };

static_assert(sizeof(Cell) == 2, "cells compare as bytes");
bool SameCells(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Cell)) == 0;
}

}  // namespace

int Palette256Entry(int pc) {
  static const std::array<int, 16> entries = [] {
    std::array<int, 16> nearest{};
    for (int colour = 0; colour < 16; ++colour) {
      int best = 16;
      for (int index = 17; index < 256; ++index) {
        if (Distance(Palette256Colour(index), kPcPalette[colour]) <
            Distance(Palette256Colour(best), kPcPalette[colour]))
          best = index;
      }
      nearest[colour] = best;
    }
    return nearest;
  }();
  return entries[pc & 15];
}

TerminalRenderer::TerminalRenderer(TerminalTraits traits) : traits_(traits) {}

void TerminalRenderer::SetTerminalSize(int rows, int columns) {
  rows_ = std::max(rows, 0);
  columns_ = std::max(columns, 0);
  Invalidate();
}

void TerminalRenderer::Invalidate() {
  ForgetScreen();
  keypadSent_ = false;
}

void TerminalRenderer::ForgetScreen() {
  std::vector<ShownCell> cells = std::move(state_.cells);
  state_ = State{};
  for (ShownCell& cell : cells) cell.known = false;
  state_.cells = std::move(cells);
}

void TerminalRenderer::Render(const Display& model, std::string& out,
                              CursorPolicy policy) {
  if (state_.screenKnown && policy == lastPolicy_ && model.cursorRow() == lastCursorRow_ &&
      model.cursorColumn() == lastCursorColumn_ && model.cursorShape() == lastShape_ &&
      SameCells(model.cells(), lastCells_)) {
    if (bell_) out += '\a';
    bell_ = false;
    return;
  }
  lastCells_ = model.cells();
  lastCursorRow_ = model.cursorRow();
  lastCursorColumn_ = model.cursorColumn();
  lastShape_ = model.cursorShape();
  lastPolicy_ = policy;

  // On a smaller terminal the frame is made from the view: its own small
  // screen of the cells around the cursor and the notice.  Moving the
  // view changes what every cell of the terminal stands for.
  const ScreenView view = FollowCursor(view_, model, rows_, columns_);
  if (!(view == view_)) {
    view_ = view;
    viewDisplay_.reset();
    ForgetScreen();
  }
  const Display* shownScreen = &model;
  if (!view_.whole()) {
    if (!viewDisplay_) viewDisplay_ = std::make_unique<ViewDisplay>(view_);
    viewDisplay_->Show(model, view_);
    shownScreen = viewDisplay_.get();
  }
  const Display& shown = *shownScreen;
  const size_t cellCount = static_cast<size_t>(shown.width()) * shown.height();
  if (state_.cells.size() != cellCount) {
    ForgetScreen();
    state_.cells.assign(cellCount, ShownCell{});
  }

  const int rows = rows_ != 0 ? rows_ : shown.height();
  const int columns = columns_ != 0 ? columns_ : shown.width();
  const int visibleRows = std::min(rows, shown.height());
  const int visibleColumns = std::min(columns, shown.width());

  // The blank that most of the visible area holds: a candidate for one
  // erase of the whole screen.
  std::optional<uint8_t> commonBlank;
  if (traits_.backgroundColourErase) {
    std::array<int, 128> counts{};
    for (int row = 1; row <= visibleRows; ++row)
      for (int column = 1; column <= visibleColumns; ++column) {
        const Cell& cell = shown.at(row, column);
        if (BlankGlyph(cell.ch) && !Blinking(cell.attr)) ++counts[cell.attr];
      }
    auto most = std::max_element(counts.begin(), counts.end());
    if (*most > 0) commonBlank = static_cast<uint8_t>(most - counts.begin());
  }

  // Where the model ends in blanks of one colour (not blinking), one
  // erase-below may draw them, on a terminal of the model's size.
  const bool modelSized = rows == shown.height() && columns == shown.width();
  int tailStart = -1;
  uint8_t tailAttr = 0;
  if (traits_.backgroundColourErase && modelSized) {
    const std::vector<Cell>& cells = shown.cells();
    int i = static_cast<int>(cells.size());
    if (i > 0 && BlankGlyph(cells[i - 1].ch) && !Blinking(cells[i - 1].attr)) {
      tailAttr = cells[i - 1].attr;
      while (i > 0 && BlankGlyph(cells[i - 1].ch) && cells[i - 1].attr == tailAttr) --i;
      tailStart = i;
    }
  }

  // A scroll since the last frame, of the scroll area (every row but the
  // last) or of the whole screen: for each, the shift under which most
  // rows are already shown.
  struct Scroll {
    int count = 0;
    int bottom = 0;
    uint8_t attr = 0;
    ScrollWay way = ScrollWay::DeleteInsert;
  };
  std::array<Scroll, 4> scrolls;
  int scrollCount = 0;
  if (state_.screenKnown && traits_.backgroundColourErase && modelSized &&
      (traits_.insertDeleteLines || traits_.scrollUp)) {
    const int width = shown.width();
    auto rowShown = [&](int modelRow, int shownRow) {
      for (int column = 1; column <= width; ++column)
        if (!Shows(state_.cells[(shownRow - 1) * width + (column - 1)], shown.at(modelRow, column)))
          return false;
      return true;
    };
    // Only rows that hold more than blanks tell where the rows went; they
    // are found once for every shift tried.
    std::vector<int> textRows;
    for (int row = 1; row <= shown.height(); ++row)
      for (int column = 1; column <= width; ++column)
        if (!BlankGlyph(shown.at(row, column).ch)) {
          textRows.push_back(row);
          break;
        }
    for (int bottom : {shown.height() - 1, shown.height()}) {
      if (bottom < 2) continue;
      int inPlace = 0;
      for (int row : textRows)
        if (row <= bottom && rowShown(row, row)) ++inPlace;
      int bestGain = 0;
      int best = 0;
      for (int count = 1; count < bottom; ++count) {
        int shifted = 0;
        for (int row : textRows)
          if (row + count <= bottom && rowShown(row, row + count)) ++shifted;
        if (shifted - inPlace > bestGain) {
          bestGain = shifted - inPlace;
          best = count;
        }
      }
      const Cell& newBlank = shown.at(bottom, width);
      if (best == 0 || !BlankGlyph(newBlank.ch) || Blinking(newBlank.attr)) continue;
      if (traits_.insertDeleteLines)
        scrolls[scrollCount++] = Scroll{best, bottom, newBlank.attr, ScrollWay::DeleteInsert};
      if (traits_.scrollUp)
        scrolls[scrollCount++] = Scroll{best, bottom, newBlank.attr, ScrollWay::RegionScrollUp};
    }
  }

  struct Choice {
    Erase erase = Erase::None;
    bool eraseBelow = false;
    const Scroll* scroll = nullptr;
  };
  auto build = [&](const State& start, const Choice& choice) {
    Frame frame(shown, traits_, rows, columns, start, policy,
                choice.eraseBelow ? tailStart : -1, tailAttr);
    if (choice.erase == Erase::ToDefault) frame.EraseToDefault();
    if (choice.erase == Erase::ToAttribute) frame.EraseToAttribute(*commonBlank);
    if (choice.scroll)
      frame.ScrollUp(choice.scroll->count, choice.scroll->bottom, choice.scroll->attr,
                     choice.scroll->way);
    frame.Cells();
    frame.Cursor();
    return frame;
  };

  // What may start the frame: nothing (only when the terminal is known,
  // or when every cell it shows will be drawn anyway), a scroll, one erase
  // in the common blank's colours, or an erase in the terminal's own
  // colours; each with or without an erase-below where the model ends in
  // blanks.
  std::array<Choice, 14> candidates;
  int candidateCount = 0;
  auto add = [&](Erase erase, const Scroll* scroll) {
    candidates[candidateCount++] = Choice{erase, false, scroll};
    if (tailStart >= 0) candidates[candidateCount++] = Choice{erase, true, scroll};
  };
  const bool fits = rows <= shown.height() && columns <= shown.width();
  if (state_.screenKnown || fits) add(Erase::None, nullptr);
  for (int i = 0; i < scrollCount; ++i) add(Erase::None, &scrolls[i]);
  if (commonBlank) add(Erase::ToAttribute, nullptr);
  if (!state_.screenKnown) add(Erase::ToDefault, nullptr);

  std::optional<Frame> best;
  Choice bestChoice;
  for (int i = 0; i < candidateCount; ++i) {
    // An erase costs more than a frame this small: a typed key, a cursor
    // move, nothing at all.
    if (best && best->out.size() <= kEraseCost) break;
    Frame frame = build(state_, candidates[i]);
    if (!best || frame.out.size() < best->out.size()) {
      best.emplace(std::move(frame));
      bestChoice = candidates[i];
    }
  }

  if (bell_) {
    out += '\a';
    bell_ = false;
  }
  if (!keypadSent_) {
    out += traits_.keypadOn;
    keypadSent_ = true;
  }
  // A cursor left visible would be seen running across the screen while
  // cells away from it are rewritten: such a frame hides it first (and
  // Cursor() shows it again at the end).  Changes on its own row only
  // (an echo, a deletion) leave it as it is.
  if (best->wroteOffRow() && state_.visible != 0 && !traits_.hideCursor.empty()) {
    State hidden = state_;
    hidden.visible = 0;
    out += traits_.hideCursor;
    best.emplace(build(hidden, bestChoice));
  }
  out += best->out;
  drawn_ = true;
  state_ = std::move(best->st);
  state_.screenKnown = true;
  if (state_.shape != -1) shapeSet_ = true;
}

std::string TerminalRenderer::RestoreSequence(const Display& model) const {
  if (!drawn_) return "";
  const int rows = rows_ != 0 ? rows_ : model.height();
  const int columns = columns_ != 0 ? columns_ : model.width();
  // Only what differs from the terminal's own settings: the pen, the
  // cursor's place, its shape and its visibility; and the keypad mode.
  std::string sequence;
  State st = state_;
  if (!(st.pen.known && st.pen.fg == kDefaultColour && st.pen.bg == kDefaultColour &&
        !st.pen.blink)) {
    sequence += "\x1b[m";
    st.pen = {true, kDefaultColour, kDefaultColour, false};
  }
  // The restore may go out after the terminal's output processing is back
  // on, so a line feed is used only where the column becomes 1 anyway.
  TerminalTraits traits = traits_;
  traits.lineFeedMovesDown = false;
  const Display& shown = view_.whole() || !viewDisplay_ ? model : *viewDisplay_;
  Frame frame(shown, traits, rows, columns, st, CursorPolicy::Show);
  if (view_.whole()) {
    frame.Place(std::min(model.cursorRow(), rows), std::min(model.cursorColumn(), columns));
  } else {
    frame.Place(view_.CursorRow(model), view_.CursorColumn(model));
  }
  sequence += frame.out;
  // A show sequence longer than the plain one may reset the shape, so it
  // goes first; the shape is given back only where the program set one
  // (a repaint forgets which shape the terminal shows, not that it was set).
  const bool showCursor = state_.visible != 1 && !traits_.showCursor.empty();
  const bool showFirst = traits_.showCursor != kPlainShow;
  if (showCursor && showFirst) sequence += traits_.showCursor;
  if (shapeSet_ || (showCursor && showFirst))
    sequence += traits_.defaultCursor;
  if (showCursor && !showFirst) sequence += traits_.showCursor;
  sequence += traits_.keypadOff;
  return sequence;
}

}  // namespace bookquiz
