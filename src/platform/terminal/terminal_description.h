#ifndef BOOKQUIZ_PLATFORM_TERMINAL_DESCRIPTION_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_DESCRIPTION_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_traits.h"

namespace bookquiz {

/// What the environment says about the terminal: its name, COLORTERM,
/// and whether a variable that a terminal known to honour the cursor's
/// shape request (DECSCUSR) sets is there.
struct TerminalEnvironment {
  const char* term = nullptr;       ///< TERM
  const char* colorterm = nullptr;  ///< COLORTERM
  /// KITTY_WINDOW_ID, VTE_VERSION, WEZTERM_EXECUTABLE, ALACRITTY_SOCKET
  /// or ALACRITTY_LOG is set.
  bool shapeTerminalVariable = false;

  /// This process's environment.
  static TerminalEnvironment OfThisProcess();
};

/// The picture of the terminal that `environment` names, and (where
/// `keys` is given) the strings its keys send, for the decoder.
///
/// Where TERM has a description in the terminfo database, the traits come
/// from it, and the TERM name adds only the cursor's shape for a terminal
/// known to set it whose description cannot (kitty, rxvt-unicode; or a
/// shape-setting terminal's variable).  Without a description (or
/// without a database) the traits are an xterm-like terminal's, changed
/// where the TERM name is known to differ: kitty does not erase in the
/// background colour, the Linux console has no SU.  COLORTERM "truecolor"
/// or "24bit" gives direct colour either way.
///
/// The description is outside input, read by the program alone: its
/// entry is found along TerminfoSearchPath; only a regular file of a
/// compiled entry's size is read (a FIFO or a device there would hang the
/// start), once, and only a whole entry (TerminfoEntryFault) is taken;
/// every value comes from those bytes.  A string longer than
/// kMaxControlBytes is left out (it would not fit the restore that the
/// signal handlers write), padding ("$<5>") is dropped, and a string with
/// parameters is expanded by ExpandParameters, with numbers alone.
TerminalTraits ReadTerminalTraits(const TerminalEnvironment& environment,
                                  std::vector<KeySequence>* keys = nullptr);

/// The traits for a TERM without a description: an xterm-like terminal's
/// (TerminalTraits' defaults), changed where the TERM name is known to
/// differ.
TerminalTraits TraitsWithoutDescription(const TerminalEnvironment& environment);

/// How colours are sent.
enum class ColourMode {
  Ansi,        ///< the 16 ANSI colours (SGR 30-37, 90-97, 40-47)
  Palette256,  ///< the 256-colour table's entries nearest the PC colours
  Direct,      ///< the PC palette's exact RGB values
};

/// COLORTERM "truecolor" or "24bit", or a description with direct colour
/// (`RGB`, tmux's `Tc`), gives direct colour; else a description with 256
/// colours or more the 256-colour table; else the ANSI colours.
/// `colours` is the description's `colors`, -1 where it gives none (or
/// there is no description).
ColourMode ChooseColourMode(int colours, bool directColour, const char* colorterm);

/// The directories a compiled entry is looked for in, in the terminfo
/// library's order (ncurses', as Debian builds it), given the values of
/// TERMINFO, HOME and TERMINFO_DIRS (nullptr where unset):
///
/// 1. TERMINFO, where it is set and not empty;
/// 2. HOME's .terminfo, where HOME is set (even empty: /.terminfo);
/// 3. TERMINFO_DIRS, where it is set and not empty;
/// 4. /etc/terminfo, /lib/terminfo and /usr/share/terminfo.
///
/// Each of the first three is split at every ':' (HOME's too, ".terminfo"
/// joined to its last member), and an empty member stands for the
/// system's directory, /etc/terminfo.  (The library drops the directories
/// that are not there and those named twice before it searches, which
/// changes nothing in what is found first.)
std::vector<std::string> TerminfoSearchPath(const char* terminfo, const char* home,
                                            const char* terminfoDirs);

/// Whether the first file named as `term`'s compiled entry along the
/// search path of this process's environment (TerminfoSearchPath) can be
/// read as one.
enum class TerminfoEntry {
  Missing,   ///< no file of that name along the search path
  Readable,  ///< the first one found is a regular file holding a whole entry
  Unusable,  ///< the first one found is something else, or unreadable: not read
  Corrupt,   ///< the first one found is a regular file, but no whole entry
};
TerminfoEntry FindTerminfoEntry(const char* term);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_DESCRIPTION_H_
