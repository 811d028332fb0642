#include "platform/display.h"

#include <algorithm>
#include <cstring>

namespace bookquiz {

Display::Display(int width, int height)
    : width_(width), height_(height), cells_(width * height) {}

void Display::FillRows(int top, int bottom, uint8_t attr) {
  // One row filled cell by cell, the others copied from it: a clear of the
  // whole screen happens before every question.
  Cell* first = &cells_[(top - 1) * width_];
  std::fill(first, first + width_, Cell{' ', attr});
  for (int row = top + 1; row <= bottom; ++row)
    std::memcpy(&cells_[(row - 1) * width_], first, width_ * sizeof(Cell));
}

void Display::ScrollUp(int top, int bottom, uint8_t attr) {
  std::copy(cells_.begin() + top * width_, cells_.begin() + bottom * width_,
            cells_.begin() + (top - 1) * width_);
  FillRows(bottom, bottom, attr);
}

void Display::SetCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = std::min(column, width_);
}

}  // namespace bookquiz
