#ifndef BOOKQUIZ_PLATFORM_TERMINAL_CURSOR_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_CURSOR_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_traits.h"

namespace bookquiz {

// The cursor's look where the terminal's name says more than its
// description: the shapes of the terminals known to take DECSCUSR, the
// Linux console's cursor sizes, the cursor's colour.

/// For a terminal known by the start of its TERM name to set the cursor's
/// shape by DECSCUSR though its description lacks `Ss`: the request that
/// gives it its own shape back (rxvt-unicode takes 0 as a blinking block,
/// its own is a steady one).  None where `term` names no such terminal.
std::optional<std::string_view> ShapeDefaultByName(std::string_view term);

/// Whether TERM names the Linux console ("linux", "linux-16color",
/// "linux3.0", ...).
bool IsLinuxConsole(std::string_view term);

/// The Linux console's cursor sizes: the PC's underline in overtype, the
/// lower half block in insert, its own size given back.
void SetConsoleCursorSizes(TerminalTraits& traits);

/// Whether TERM names GNU screen, which turns every show of the cursor
/// into its host terminal's show (which may stop the blinking): there the
/// shape is set after the show.
bool IsGnuScreen(std::string_view term);

/// Sets the cursor's colour requests: from the description's `Cs` and
/// `Cr` where it has both (`Cs` taking its colour as its one string,
/// %p1%s); from neither where it has one of them or a `Cs` of another
/// form; else, for a terminal known by name to take OSC 12 and give the
/// colour back by OSC 112 (xterm, kitty, alacritty, foot, VTE; or a
/// variable of such a terminal, `knownTerminalVariable`, outside a
/// multiplexer), those.
void SetCursorColour(TerminalTraits& traits, std::string_view term, bool knownTerminalVariable,
                     const std::optional<std::string>& cs, const std::optional<std::string>& cr);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_CURSOR_H_
