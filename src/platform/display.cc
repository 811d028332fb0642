/*
 * Fills and scrolls a row-major block of cells while avoiding fills that would change nothing. A
 * 64-bit mask remembers which rows are still blank in one attribute: filling sets a row's bit, and
 * handing out a writable cell clears it. Scrolling moves the bits along with the rows, then fills
 * the freed bottom row.
 */
#include "platform/display.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bookquiz {

Display::Display(int width, int height) : width_(width), height_(height), cells_(width * height) {}

void Display::FillRows(int top, int bottom, uint8_t attr) {
  // The mask describes a single attribute, so a new one makes every remembered row count as
  // unfilled.
  if (attr != blankAttr_) {
    blankRows_ = 0;
    blankAttr_ = attr;
  }
  const Cell blank{' ', attr};
  auto fill = [&](int row) {
    Cell* first = &cells_[(row - 1) * width_];
    std::fill(first, first + width_, blank);
  };
  // Untracked rows (past the 64th) are always filled.
  for (int row = std::max(top, kTrackedRows + 1); row <= bottom; ++row) fill(row);
  const int lastTracked = std::min(bottom, kTrackedRows);
  if (top > lastTracked) return;
  // Rows 3 to 5 give 0b111 << 2, or 0x1C; all 64 rows need their own case because shifting a
  // uint64_t by 64 is undefined.
  const uint64_t range =
      (lastTracked - top + 1 >= 64 ? ~uint64_t{0} : ((uint64_t{1} << (lastTracked - top + 1)) - 1))
      << (top - 1);
  for (uint64_t toFill = range & ~blankRows_; toFill != 0; toFill &= toFill - 1)
    fill(std::countr_zero(toFill) + 1);
  blankRows_ |= range;
}

void Display::ScrollUp(int top, int bottom, uint8_t attr) {
  // A forward copy may overlap here because the destination starts before the source.
  std::copy(cells_.begin() + top * width_, cells_.begin() + bottom * width_,
            cells_.begin() + (top - 1) * width_);
  // Each row of top..bottom-1 now holds what the row below it held.
  uint64_t moved = 0;
  for (int row = top; row < bottom; ++row) moved |= RowBit(row);
  const uint64_t fromBelow = (blankRows_ >> 1) & moved;
  blankRows_ = (blankRows_ & ~moved) | fromBelow;
  for (int row = top; row < bottom; ++row)
    if (row >= kTrackedRows) MarkWritten(row);  // its row below is not tracked
  MarkWritten(bottom);
  FillRows(bottom, bottom, attr);
}

void Display::SetCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = std::min(column, width_);
}

}  // namespace bookquiz
