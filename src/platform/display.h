#ifndef BOOKQUIZ_PLATFORM_DISPLAY_H_
#define BOOKQUIZ_PLATFORM_DISPLAY_H_

#include <cstdint>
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
/// memory (cells), the hardware cursor and its shape, and the bell.
///
/// The console writes cells and moves the cursor freely; nothing reaches
/// the user's terminal until Flush(), which the keyboard calls before it
/// waits and the frame calls at the end.  Subclasses decide what showing
/// means (a terminal renderer, an in-memory screen for tests, nothing).
class Display {
 public:
  Display(int width = 80, int height = 25);
  virtual ~Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  /// Row and column count from 1.  No range check: callers keep them on
  /// the screen.  Handing out a cell to write counts its row as written.
  Cell& at(int row, int column) {
    MarkWritten(row);
    return cells_[(row - 1) * width_ + (column - 1)];
  }
  const Cell& at(int row, int column) const {
    return cells_[(row - 1) * width_ + (column - 1)];
  }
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

  /// Sounds the bell (the console's character 7).
  virtual void Bell() = 0;
  /// Makes what the user sees match the cells and the cursor.
  virtual void Flush() = 0;

 protected:
  int width_;
  int height_;
  std::vector<Cell> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  CursorShape shape_ = CursorShape::Hidden;

 private:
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

/// A display that shows nothing: used when there is no terminal at all.
class OffScreenDisplay : public Display {
 public:
  void Bell() override {}
  void Flush() override {}
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_DISPLAY_H_
