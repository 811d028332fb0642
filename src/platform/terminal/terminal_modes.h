#ifndef BOOKQUIZ_PLATFORM_TERMINAL_MODES_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_MODES_H_

#include <termios.h>

namespace bookquiz {

/// A terminal whose settings the run changes: as it was found (given back
/// on every way out) and as the program runs it (taken at the start and
/// again after a stop).
struct TtyModes {
  int fd = -1;
  termios original{};
  termios active{};
};

/// The keyboard terminal's mode: every key reaches the program as bytes,
/// nothing is echoed, no key raises a signal or stops output, no byte is
/// changed on the way in or out.  A read takes what is there and never
/// waits (no minimum count): the program reads only after its wait found
/// bytes, which another reader may have taken since.
termios KeyboardMode(termios mode);

/// The mode of a terminal that only shows the screen (standard input is
/// redirected): keys typed at it are not echoed over the screen, but its
/// signal keys stay, so Ctrl+C, Ctrl+Z and Ctrl+\ still act on a scripted
/// run.
termios DisplayMode(termios mode);

/// `fd`'s settings with `mode` applied: nothing when they cannot be read.
bool ModesOf(int fd, termios (*mode)(termios), TtyModes& modes);

/// Whether a line feed on `fd` keeps its column as the terminal is set
/// now (no output processing turning it into CR LF); true where the
/// settings cannot be read.
bool LineFeedKeepsColumn(int fd);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_MODES_H_
