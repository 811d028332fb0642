#include "platform/terminal/terminal_view.h"

#include <algorithm>

namespace bookquiz {
namespace {

std::string Size(int columns, int rows) {
  return std::to_string(columns) + "x" + std::to_string(rows);
}

/// Where a view of `shown` of `total` lines starts so that `line` is in
/// it: where it was while `line` stays inside, else at `moved` (kept on
/// the screen).
int Start(int previous, bool keep, int line, int shown, int total, int moved) {
  if (keep && previous <= line && line < previous + shown) return previous;
  return std::clamp(moved, 1, total - shown + 1);
}

}  // namespace

int ScreenView::CursorRow(const Display& screen) const {
  return std::clamp(screen.cursorRow() - top + 1, 1, rows);
}

int ScreenView::CursorColumn(const Display& screen) const {
  return std::clamp(screen.cursorColumn() - left + 1, 1, columns);
}

std::string SizeNotice(const Display& screen, int terminalRows, int terminalColumns) {
  const std::string needed = Size(screen.width(), screen.height());
  const std::string here = Size(terminalColumns, terminalRows);
  for (std::string notice :
       {"bookquiz needs " + needed + "; this terminal is " + here,
        "bookquiz needs " + needed + "; this is " + here, "needs " + needed + "; is " + here}) {
    if (notice.size() <= static_cast<size_t>(std::max(terminalColumns, 0))) return notice;
  }
  return ("needs " + needed).substr(0, static_cast<size_t>(std::max(terminalColumns, 0)));
}

ScreenView FollowCursor(const ScreenView& previous, const Display& screen, int terminalRows,
                        int terminalColumns) {
  const int rows = terminalRows > 0 ? terminalRows : screen.height();
  const int columns = terminalColumns > 0 ? terminalColumns : screen.width();
  if (rows >= screen.height() && columns >= screen.width()) return ScreenView{};
  ScreenView view;
  view.columns = std::min(screen.width(), columns);
  if (rows >= 2) {
    view.rows = std::min(screen.height(), rows - 1);
    view.notice = SizeNotice(screen, rows, columns);
  } else {
    view.rows = rows;  // one row: the cursor's, and no room for a notice
  }
  const bool sameSize = previous.rows == view.rows && previous.columns == view.columns;
  const int row = screen.cursorRow();
  const int column = screen.cursorColumn();
  view.top = Start(previous.top, sameSize, row, view.rows, screen.height(), row - view.rows / 2);
  // The column: as far left as the cursor allows, for the most of what
  // lies left of it (the prompt) to show.
  view.left = std::clamp(column - view.columns + 1, 1, screen.width() - view.columns + 1);
  return view;
}

void FillView(const Display& screen, const ScreenView& view, Display& shown) {
  const int height = view.rows + (view.notice.empty() ? 0 : 1);
  if (shown.width() != view.columns || shown.height() != height)
    shown = Display(view.columns, height);
  for (int row = 1; row <= view.rows; ++row)
    for (int column = 1; column <= view.columns; ++column)
      shown.at(row, column) = screen.at(view.top + row - 1, view.left + column - 1);
  if (!view.notice.empty()) {
    const int noticeRow = view.rows + 1;
    for (int column = 1; column <= view.columns; ++column) {
      const size_t index = static_cast<size_t>(column - 1);
      const char ch = index < view.notice.size() ? view.notice[index] : ' ';
      shown.at(noticeRow, column) = Cell{static_cast<uint8_t>(ch), kNoticeAttribute};
    }
  }
  shown.SetCursor(view.CursorRow(screen), view.CursorColumn(screen));
  shown.SetCursorShape(screen.cursorShape());
}

}  // namespace bookquiz
