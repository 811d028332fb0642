#ifndef BOOKQUIZ_PLATFORM_TERMINAL_VIEW_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_VIEW_H_

#include <string>

#include "platform/display.h"

namespace bookquiz {

/// The part of the screen that a terminal smaller than the screen shows:
/// a window that follows the cursor, and under it a notice on the
/// terminal's last row that says what size the program needs.
struct ScreenView {
  /// The screen's row and column shown in the terminal's first row and
  /// column.
  int top = 1;
  int left = 1;
  /// How many of the screen's rows and columns are shown; 0 for the whole
  /// screen at the terminal's top left (a terminal at least as large).
  int rows = 0;
  int columns = 0;
  /// The notice's text; empty where there is none.
  std::string notice;

  bool whole() const { return rows == 0; }
  /// The screen's cursor in the view's rows and columns, kept inside them.
  int CursorRow(const Display& screen) const;
  int CursorColumn(const Display& screen) const;
  bool operator==(const ScreenView&) const = default;
};

/// The view of `screen` on a terminal of `terminalRows` by
/// `terminalColumns` (0: unknown, taken as large enough).  While the
/// cursor's row stays inside the `previous` view the rows keep still, so
/// that typing rewrites only what changed; when it leaves them, the view
/// is moved to put the cursor's row in its middle (the question and the
/// prompt stand two rows apart).  The columns are the leftmost that hold
/// the cursor, so that the prompt left of it shows with it.  The notice
/// row is the terminal's last one, or the row below the screen on a
/// terminal that has more rows but too few columns.
ScreenView FollowCursor(const ScreenView& previous, const Display& screen, int terminalRows,
                        int terminalColumns);

/// The notice for a terminal of this size, in at most `terminalColumns`
/// characters: "bookquiz needs 80x25; this terminal is 60x20", shortened
/// on a narrow terminal.
std::string SizeNotice(const Display& screen, int terminalRows, int terminalColumns);

/// The attribute of the notice: black on light grey, the PC's reverse
/// video.
constexpr uint8_t kNoticeAttribute = 0x70;

/// Fills `shown` with what the terminal is to show of `screen` through
/// `view`: the screen's cells inside the view, the notice on the row
/// under them, the cursor moved into the view's coordinates.  `shown` is
/// first made the view's size (its rows, then the notice row) where it is
/// not.
void FillView(const Display& screen, const ScreenView& view, Display& shown);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_VIEW_H_
