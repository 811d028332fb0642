#include "platform/display.h"

#include <algorithm>

namespace bookquiz {

Display::Display(int width, int height)
    : width_(width), height_(height), cells_(width * height) {}

void Display::FillRows(int top, int bottom, uint8_t attr) {
  std::fill(cells_.begin() + (top - 1) * width_, cells_.begin() + bottom * width_,
            Cell{' ', attr});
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
