#ifndef BOOKQUIZ_PLATFORM_TERMINAL_FRAME_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/terminal/terminal_colour.h"
#include "platform/terminal/terminal_traits.h"

namespace bookquiz {

/// What the renderer takes one cell of the terminal to show.  A cell the
/// renderer does not know (before the first frame, after an erase to the
/// terminal's own colours) is not `known`.
struct ShownCell {
  uint8_t ch = 0;
  uint8_t attr = 0;
  bool known = false;
};

/// What the renderer takes the terminal to show: its cells, its pen, its
/// cursor.
struct TerminalState {
  std::vector<ShownCell> cells;  ///< the drawn screen's geometry, row-major
  Pen pen;
  int row = 0;               ///< 1-based; 0 = unknown
  int column = 0;            ///< 1-based; 0 = unknown (or a wrap pending)
  int8_t visible = -1;       ///< cursor visible: 1, hidden: 0, unknown: -1
  int8_t shape = -1;         ///< the CursorShape last set, -1 unknown
  int8_t cursorColour = -1;  ///< the PC colour the cursor was set to, -1 unknown
  bool screenKnown = false;  ///< false: the next frame repaints everything
};

/// Bytes 0 and 32 show the same blank glyph.
inline uint8_t SameGlyphAs(uint8_t ch) { return ch == 0 ? ' ' : ch; }
inline bool BlankGlyph(uint8_t ch) { return SameGlyphAs(ch) == ' '; }

/// Whether the terminal's cell shows the screen's cell as it is.
inline bool Shows(const ShownCell& shown, const Cell& cell) {
  return shown.known && shown.attr == cell.attr && SameGlyphAs(shown.ch) == SameGlyphAs(cell.ch);
}

/// Shows the cursor and does nothing else; a longer show sequence may
/// reset the cursor's shape (and GNU screen's shows all do: its
/// description's show is then kept whole).
inline constexpr std::string_view kPlainShow = "\x1b[?25h";

/// The ways of scrolling the top rows of the terminal up.
enum class ScrollWay { DeleteInsert, RegionScrollUp };

/// What a frame does with the cursor at its end.
enum class CursorPolicy {
  Show,            ///< place and show the cursor as the screen says
  LeaveToRestore,  ///< the restore follows and places it
};

/// What one frame is made for: the screen to show, the terminal it is
/// drawn on and its size, and what it does with the cursor.  From
/// `tailStart` (a row-major cell index) to the end, `screen` holds only
/// blanks in `tailAttr`; -1 when it does not end in such blanks or when
/// the frame may not erase below.
struct FramePlan {
  const Display& screen;
  const TerminalTraits& traits;
  int rows = 0;
  int columns = 0;
  CursorPolicy policy = CursorPolicy::Show;
  int tailStart = -1;
  uint8_t tailAttr = 0;
};

/// One frame in the making: starts from what the terminal shows and
/// appends to `out` while keeping `state` in step with the terminal.  A
/// frame is built by at most one erase or scroll first, then Cells(), then
/// Cursor(); each step writes by the fewest bytes it can find.
class Frame {
 public:
  Frame(const FramePlan& plan, const TerminalState& start);

  /// Erases the whole terminal to its own colours: every cell of the
  /// screen's area becomes one to draw.
  void EraseToDefault();

  /// Erases the whole terminal in the colours of `attr` (the clear that
  /// the screen's most common blank asks for), then gives the part beyond
  /// the screen's area back to the terminal's own colours.
  void EraseToAttribute(uint8_t attr);

  /// Scrolls rows 1..`bottom` of the terminal up by `count` rows, the rows
  /// below `bottom` staying, the new rows blanks in `attr`.  By deleting
  /// and inserting lines: the top rows deleted (everything below moves
  /// up), then as many blank rows inserted above the rows that moved up
  /// from below `bottom` (which go back down).  Or by a scroll up (SU) of
  /// the screen, within a scroll region (DECSTBM, which puts the cursor at
  /// the top left) when some rows stay.
  void ScrollUp(int count, int bottom, uint8_t attr, ScrollWay way);

  /// Draws every cell of the visible area that the terminal does not show
  /// as the screen has it.
  void Cells();

  /// Places and shows the cursor as the screen has it, or hides it.  A
  /// show sequence longer than the plain one may reset the shape (xterm's
  /// cnorm stops the blinking, the Linux console's sets its default size):
  /// the cursor is then shown before its shape is set.
  void Cursor();

  /// Moves the cursor by the fewest bytes (for the restore).
  void Place(int row, int column) { MoveTo(row, column); }

  /// Whether the frame changed a cell on another row than the one the
  /// visible cursor stood on when it began.
  bool wroteOffRow() const { return wroteOffRow_; }

  std::string out;
  TerminalState state;
  /// Cells() stops drawing once the frame's bytes are more than this (a
  /// frame that cannot be the shortest).
  size_t limit = std::numeric_limits<size_t>::max();

 private:
  struct Position {
    int row;
    int column;
  };

  void Show();
  void NoteWrite(int row) {
    if (row != startRow_) wroteOffRow_ = true;
  }

  const Cell& ScreenAt(int row, int column) const { return screen_.at(row, column); }
  ShownCell& ShownAt(int row, int column) {
    return state.cells[(row - 1) * screen_.width() + (column - 1)];
  }
  bool Differs(int row, int column) { return !Shows(ShownAt(row, column), ScreenAt(row, column)); }
  /// The first column from `from` on where the terminal's row differs
  /// from the screen's; 0 for none.
  int FirstDifference(int row, int from);
  /// Where the cursor has to go next after (row, from): the next cell to
  /// draw, or the cursor's own place at the end.
  std::optional<Position> NextTarget(int row, int from);
  /// Where the cursor ends the frame; none when it is hidden or left to
  /// the restore.
  std::optional<Position> CursorTarget() const;

  /// The fewest bytes of cursor motion from (fromRow, fromColumn) (0 for
  /// unknown) to (row, column), without writing any cell.
  size_t MoveSize(int fromRow, int fromColumn, int row, int column) const;
  /// Moves the cursor, by motion sequences or, when that is shorter, by
  /// writing again the cells in between that are already right.
  void MoveTo(int row, int column);
  void SetPen(uint8_t attr) { bookquiz::SetPen(out, state.pen, attr, traits_); }
  /// Writes the screen's cell at the cursor, which stands there.
  void PutCell(int row, int column);

  /// At a cell that differs: when every cell from it to the end of the
  /// screen is a blank in one colour, one erase-below draws them all.
  bool EraseBelow(int row, int column);
  /// A run of blanks from the cursor may be cheaper to erase (ECH, or EL
  /// up to the terminal's right edge) than to write.  Erasing leaves the
  /// cursor where it is, so the move to what comes next is counted too.
  /// Blinking blanks are always written: erasing does not keep blink.
  bool EraseBlankRun(int row, int& column);

  const FramePlan plan_;
  const int startRow_;
  bool wroteOffRow_ = false;
  const Display& screen_;
  const TerminalTraits& traits_;
  const int rows_;
  const int columns_;
  const int visibleRows_;
  const int visibleColumns_;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_FRAME_H_
