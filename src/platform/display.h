#ifndef BOOKQUIZ_PLATFORM_DISPLAY_H_
#define BOOKQUIZ_PLATFORM_DISPLAY_H_

#include <cstdint>
#include <utility>
#include <vector>

namespace bookquiz {

/// One character cell of the text display: a code page 437 byte and an
/// attribute byte (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

/// How the hardware cursor looks.  Hidden while output is placed; one of
/// the two visible shapes only while the line editor waits for a key.
enum class CursorShape : uint8_t { Hidden, Underline, HalfBlock };

/// The stand-in for the PC's text display services: a block of video
/// memory (cells), the hardware cursor and its shape, and the bells rung.
///
/// A plain value.  The console writes cells, moves the cursor and rings
/// the bell freely; nothing reaches the user until the platform shows the
/// display (before it waits for a key or pauses, and at the end), when it
/// also sounds the bells counted since it last did.
class Display final {
 public:
  Display(int width = 80, int height = 25);

  int width() const { return width_; }
  int height() const { return height_; }

  /// Row and column count from 1.  No range check: callers keep them on
  /// the screen.  Handing out a cell to write counts its row as written.
  Cell& at(int row, int column) {
    MarkWritten(row);
    return cells_[(row - 1) * width_ + (column - 1)];
  }
  const Cell& at(int row, int column) const { return cells_[(row - 1) * width_ + (column - 1)]; }
  const std::vector<Cell>& cells() const { return cells_; }

  /// Fills rows top..bottom (inclusive) with blanks in `attr`.  A row that
  /// was filled with the same blanks and not written since is left as it
  /// is: the quiz clears a mostly blank screen before every question.
  void FillRows(int top, int bottom, uint8_t attr);
  /// Moves rows top+1..bottom up by one; row `bottom` becomes blanks in
  /// `attr`.
  void ScrollUp(int top, int bottom, uint8_t attr);

  /// The hardware cursor.  A column past the last one is kept as the last
  /// column: the display cannot stand beyond its edge.
  void SetCursor(int row, int column);
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  void SetCursorShape(CursorShape shape) { shape_ = shape; }
  CursorShape cursorShape() const { return shape_; }

  /// Rings the bell (the console's character 7): counted until the
  /// platform shows the display.
  void Bell() { ++bells_; }
  /// The bells rung since the platform last took them.
  int bells() const { return bells_; }
  /// The bells rung since the last call, for the platform to sound.
  int TakeBells() { return std::exchange(bells_, 0); }

 private:
  int width_;
  int height_;
  std::vector<Cell> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  CursorShape shape_ = CursorShape::Hidden;
  int bells_ = 0;

  /// Rows past the 64th are never taken as blank.
  static constexpr int kTrackedRows = 64;
  static uint64_t RowBit(int row) {
    return row >= 1 && row <= kTrackedRows ? uint64_t{1} << (row - 1) : 0;
  }
  void MarkWritten(int row) { blankRows_ &= ~RowBit(row); }
  /// Bit r-1: row r holds only blanks in `blankAttr_`, as FillRows left it.
  uint64_t blankRows_ = 0;
  uint8_t blankAttr_ = 0;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_DISPLAY_H_
