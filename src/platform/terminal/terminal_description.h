#ifndef BOOKQUIZ_PLATFORM_TERMINAL_DESCRIPTION_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_DESCRIPTION_H_

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_renderer.h"

namespace bookquiz {

/// What the terminfo database says about the terminal that TERM names:
/// the few capabilities the program acts on.  The program keeps its own
/// cell model and renderer; the description only says what the terminal
/// can do and what its keys send.
struct TerminalDescription {
  /// Whether TERM has a description.  Without one (or without a database)
  /// the program keeps its xterm-like defaults.
  bool found = false;
  /// `bce`: erasing fills with the current background colour.
  bool backgroundColourErase = false;
  /// `colors`; -1 where the description gives none.
  int colours = -1;
  /// `RGB` (flag, number or string) or tmux's `Tc`: direct colour.
  bool directColour = false;
  /// `smkx` / `rmkx`: the keypad-transmit pair.
  std::string keypadOn, keypadOff;
  /// `civis` / `cnorm`.
  std::string hideCursor, showCursor;
  /// `Ss` with the blinking underline (3), the blinking block (1) and the
  /// terminal's own default (0); all empty where `Ss` is absent.
  std::string underlineCursor, blockCursor, defaultCursor;
  /// `indn` and `csr` in their ANSI forms (CSI n S, DECSTBM): the screen
  /// or a region of it scrolls up by SU.
  bool scrollUp = false;
  /// `il` and `dl` in their ANSI forms (CSI n L, CSI n M).
  bool insertDeleteLines = false;
  /// The key strings it lists that begin with ESC: the editing, cursor and
  /// function keys first, then the numeric keypad's keys (a keypad string
  /// that one of the others sends already is left out).
  std::vector<KeySequence> keys;
};

/// Reads the description of `term` through ncurses' low-level terminfo
/// interface.  A string longer than kMaxControlBytes is left out (it
/// would not fit the restore that the signal handlers write); padding
/// ("$<5>") is dropped.
TerminalDescription ReadTerminalDescription(const char* term);
constexpr size_t kMaxControlBytes = 32;

/// How colours are sent.
enum class ColourMode {
  Ansi,        ///< the 16 ANSI colours (SGR 30-37, 90-97, 40-47)
  Palette256,  ///< the 256-colour table's entries nearest the PC colours
  Direct,      ///< the PC palette's exact RGB values
};

/// Whether COLORTERM asks for direct colour: "truecolor" or "24bit".
bool ColortermIsDirect(const char* colorterm);

/// COLORTERM "truecolor" or "24bit", or a description with direct colour,
/// gives direct colour; else a description with 256 colours or more the
/// 256-colour table; else the ANSI colours.
ColourMode ChooseColourMode(const TerminalDescription& description, const char* colorterm);

/// The renderer's traits for a terminal with this description: `traits`
/// as chosen from TERM and COLORTERM alone, changed where the description
/// says otherwise.  Without a description, `traits` stays as it is.
TerminalTraits WithDescription(TerminalTraits traits, const TerminalDescription& description,
                               const char* colorterm);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_DESCRIPTION_H_
