#ifndef BOOKQUIZ_PLATFORM_TERMINAL_TRAITS_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_TRAITS_H_

#include <cstddef>
#include <memory>
#include <string>

#include "platform/terminal/terminal_codeset.h"

namespace bookquiz {

// The one picture of the terminal that the screen is drawn on.  It is
// filled once at start by ReadTerminalTraits (terminal_description.h):
// from the terminal's description where TERM has one, from the TERM name
// and the environment where it has none.  The defaults here are an
// xterm-like terminal's.  A capability to act on is a field here and a
// line in the capability tables of terminal_description.cc.

/// The longest control string of the traits: a description's longer
/// string is left out, so that everything the terminal is given back
/// fits the restore the signal handlers write (terminal_restore.h).
constexpr size_t kMaxControlBytes = 32;

/// What the renderer may assume about the terminal it draws on.  Each of
/// its strings is at most kMaxControlBytes long.
struct TerminalTraits {
  /// 24-bit colour: the PC palette's exact RGB values instead of the 16
  /// ANSI colours.
  bool truecolor = false;
  /// Erasing (ED, EL, ECH) fills with the current background colour, as
  /// xterm, VTE, tmux and the Linux console do.  Without it a cleared
  /// screen has to be drawn as blanks.
  bool backgroundColourErase = true;
  /// A line feed moves straight down, keeping the column (the terminal's
  /// output processing is off).  Otherwise line feeds are used only where
  /// the column becomes 1 anyway.
  bool lineFeedMovesDown = true;
  /// 256 colours (without direct colour): the entries of the 256-colour
  /// table nearest the PC colours, not the themable ANSI ones.
  bool palette256 = false;
  /// Cursor visibility; both empty where the terminal cannot hide it.
  std::string hideCursor = "\x1b[?25l";
  std::string showCursor = "\x1b[?25h";
  /// Cursor shapes: the PC's blinking underline, the blinking block that
  /// stands in for its half block (no terminal draws one), the terminal's
  /// own default.  All empty where the shape cannot be set.
  std::string underlineCursor = "\x1b[3 q";
  std::string blockCursor = "\x1b[1 q";
  std::string defaultCursor = "\x1b[ q";
  /// The cursor's colour, which the PC draws in the text colour of the
  /// cell it stands on: set by `cursorColourStart`, the colour's name
  /// ("#rrggbb"), `cursorColourEnd`; given back to the terminal's own by
  /// `cursorColourReset`.  All empty where it cannot be set and given back.
  std::string cursorColourStart{};
  std::string cursorColourEnd{};
  std::string cursorColourReset{};
  /// The keypad-transmit pair: on before the first frame (and again after
  /// the terminal was the user's), off in the restore.
  std::string keypadOn{};
  std::string keypadOff{};
  /// Lines can be deleted and inserted (DL, IL), the lines below moving up
  /// or down: a scroll of the scroll area is drawn as one delete and one
  /// insert instead of every cell again.
  bool insertDeleteLines = true;
  /// The screen, or a scroll region (DECSTBM) of its top rows, scrolls up
  /// by SU (CSI n S), the cursor staying.  The Linux console has no SU.
  bool scrollUp = true;
  /// The character set the glyphs go out in; none: UTF-8.
  std::shared_ptr<const TerminalCodeset> codeset = nullptr;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_TRAITS_H_
