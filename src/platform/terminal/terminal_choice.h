#ifndef BOOKQUIZ_PLATFORM_TERMINAL_CHOICE_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_CHOICE_H_

#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_handles.h"
#include "platform/terminal/terminal_modes.h"
#include "platform/terminal/terminal_traits.h"

namespace bookquiz {

/// Where the screen goes and what the standard handles are, decided from
/// what they are and from the environment.
struct TerminalChoice {
  enum class Screen {
    Stdout,               ///< standard output is the terminal
    ControllingTerminal,  ///< standard output is redirected: /dev/tty
    None,                 ///< no terminal that can show the screen
  };
  Screen screen = Screen::None;
  bool stdinIsConsole = false;
  bool stdoutIsConsole = false;
  /// Standard output is a terminal that shows no screen (TERM=dumb): what
  /// goes there is text in the terminal's codeset, control codes shown as
  /// their glyphs.
  bool stdoutIsPlainTerminal = false;
};

/// The rules: the screen is shown on standard output when that is a
/// terminal, else on the controlling terminal.  A terminal whose TERM is
/// "dumb" cannot place the cursor, so it shows no screen and standard
/// output counts as redirected, though what goes there is still text for
/// a terminal (stdoutIsPlainTerminal); an unset TERM is taken as an
/// ordinary (xterm-like) terminal.
TerminalChoice ChooseTerminal(bool stdinIsTerminal, bool stdoutIsTerminal, const char* term);

/// The start of a run, made once: what the standard handles are, the
/// descriptors a TerminalPlatform works with, the terminal it draws on.
struct TerminalSetup {
  /// Where the screen goes and what the handles count as: standard input
  /// read as a keyboard (in raw mode) where `choice.stdinIsConsole`.
  TerminalChoice choice;
  int inputFd = 0;             ///< standard input
  int displayFd = -1;          ///< where the screen is drawn; -1: nowhere
  bool ownsDisplayFd = false;  ///< opened for the run; closed at the end
  int outputFd = 1;            ///< standard output
  /// Standard output was closed at start: its first write fails.
  bool outputClosed = false;
  /// The terminal the screen is drawn on (ReadTerminalTraits); the
  /// defaults where there is none.
  TerminalTraits traits;
  /// The key strings of the terminal's description, for the decoder.
  std::vector<KeySequence> terminalKeys;

  /// The setup of this process: its standard handles (a closed one given
  /// /dev/null first), its locale's codeset (LC_CTYPE taken from the
  /// environment when a glyph or a typed character first needs it), its
  /// environment and, where the screen is drawn, the description of its
  /// terminal.
  static TerminalSetup ForThisProcess();
};

/// The terminals whose settings the run changes, each once: the keyboard
/// in raw mode, and the screen when it is on another terminal, with echo
/// off but its signal keys kept.  A descriptor whose settings cannot be
/// read is left alone.
std::vector<TtyModes> TtysToTake(const TerminalSetup& setup);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_CHOICE_H_
