// The benchmark's yardstick for terminal output: the fewest bytes that take
// a terminal from one picture to another, computed from the pictures alone,
// and a libvterm replay that proves those bytes draw what they claim to.

#ifndef BOOKQUIZ_BENCH_SCREEN_REFERENCE_H_
#define BOOKQUIZ_BENCH_SCREEN_REFERENCE_H_

#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"

namespace bench {

/// What a terminal shows at one moment: its cells, the cursor, and the pen
/// that the next printed character would get.
struct TermPicture {
  int rows = 0, cols = 0;
  std::vector<e2e::Cell> cells;  ///< row-major, rows and columns from 1
  e2e::Cursor cursor;
  e2e::Cell pen;
  /// The keyboard's modes: application cursor keys (DECCKM) and the
  /// application keypad (DECKPAM), the keypad-transmit mode that a
  /// terminal's description may require while a program reads its keys.
  bool applicationCursorKeys = false;
  bool applicationKeypad = false;

  const e2e::Cell& At(int row, int col) const {
    return cells[static_cast<size_t>((row - 1) * cols + (col - 1))];
  }
};

/// The picture the harness's emulator holds now; the keyboard's modes
/// from the session's output replayed in an emulator of its own.
TermPicture Snapshot(const e2e::PtySession& session);

/// The emulator's options for a replay: as the harness's own (UTF-8, the
/// alternate screen kept).
inline constexpr e2e::EmulatorOptions kReplayTerminal{.utf8 = true, .altScreen = true};

/// The picture an emulator holds now; its keyboard's modes are read by what
/// it sends for Up and for the keypad's 0 (the bytes go nowhere).
TermPicture Picture(e2e::Emulator& terminal);

/// Whether two cells look alike on the screen: same glyph, background and
/// line attributes; a blank's foreground, boldness and blinking do not show.
bool SameLook(const e2e::Cell& a, const e2e::Cell& b);

/// Cells that differ in look, and whether the cursors differ; empty when the
/// pictures are the same. For reports: names the first few differences.
std::string PictureDifferences(const TermPicture& want, const TermPicture& got);

/// The fewest bytes, among the ways below, that make a terminal showing
/// `from` show `to` (cells, cursor place, visibility, shape and colour):
///  - cursor moves: CUP, CHA, VPA, CUU/CUD/CUF/CUB, CR, BS, LF (a terminal
///    whose output processing is off), ESC M, and their pairings; runs of
///    unchanged cells in between are rewritten instead when that is shorter;
///  - colours: SGR with only the changed parameters, or a reset and the
///    needed ones, whichever is shorter;
///  - erases: one ED 2 in the colours of the most frequent blank, EL for
///    a row whose rest becomes blank, and one ED 0 where the rest of the
///    screen becomes blank in one colour, when they beat writing blanks;
///  - scrolls of the whole screen or of all rows but the last, by any count:
///    DL and IL, a scroll region with SU, or a scroll region with line feeds;
///  - a visible cursor hidden (DECTCEM) while cells on other rows than its
///    own change, and shown again at the end;
///  - the keyboard's modes (DECCKM, DECKPAM) set as `to` has them;
///  - the cursor's colour: OSC 12 with `to`'s, or OSC 112 for the
///    terminal's own.
/// Rows are drawn top to bottom, each left to right.  With `restorePen`,
/// the pen ends as `to` has it (the end of a run, where the pen is given
/// back).
std::string FewestBytes(const TermPicture& from, const TermPicture& to, bool restorePen = false);

/// A picture of a fresh terminal of the given size (what the harness's
/// emulator shows before the program writes anything).
TermPicture FreshPicture(int rows, int cols);

}  // namespace bench

#endif  // BOOKQUIZ_BENCH_SCREEN_REFERENCE_H_
