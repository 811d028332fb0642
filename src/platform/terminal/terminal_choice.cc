#include "platform/terminal/terminal_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal_description.h"

namespace bookquiz {
namespace {

bool IsControllingTerminal(int fd) {
  pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

/// Whether two descriptors lead to one terminal (which then has one set
/// of settings).  /dev/tty is a device of its own that stands for the
/// controlling terminal.
bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  if (!S_ISCHR(first.st_mode) || !S_ISCHR(second.st_mode)) return false;
  if (first.st_rdev == second.st_rdev) return true;
  const dev_t controllingTerminal = makedev(5, 0);
  if (first.st_rdev == controllingTerminal) return IsControllingTerminal(b);
  if (second.st_rdev == controllingTerminal) return IsControllingTerminal(a);
  return false;
}

/// A descriptor of its own on the terminal of `fd`, non-blocking, so that
/// a terminal that takes no output (XOFF, a stalled link) can be given up
/// on without touching the description that the shell shares; -1 when the
/// terminal can be opened neither by name nor, when it is the controlling
/// one, as /dev/tty (which any user may open: after `su` the terminal's
/// own name is the first user's).
int OpenAgainForWriting(int fd) {
  constexpr int kFlags = O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  int opened = -1;
  char name[256];
  if (ttyname_r(fd, name, sizeof name) == 0) opened = open(name, kFlags);
  if (opened < 0 && IsControllingTerminal(fd)) opened = open("/dev/tty", kFlags);
  if (opened >= 0 && !SameTerminal(opened, fd)) {
    close(opened);
    return -1;
  }
  return opened;
}

void AddTty(std::vector<TtyModes>& ttys, int fd, termios (*mode)(termios)) {
  if (TtyModes modes; ModesOf(fd, mode, modes)) ttys.push_back(modes);
}

}  // namespace

TerminalChoice ChooseTerminal(bool stdinIsTerminal, bool stdoutIsTerminal, const char* term) {
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  TerminalChoice choice;
  choice.stdinIsConsole = stdinIsTerminal;
  choice.stdoutIsConsole = stdoutIsTerminal && !dumb;
  choice.stdoutIsPlainTerminal = stdoutIsTerminal && dumb;
  if (dumb) {
    choice.screen = TerminalChoice::Screen::None;
  } else if (stdoutIsTerminal) {
    choice.screen = TerminalChoice::Screen::Stdout;
  } else {
    choice.screen = TerminalChoice::Screen::ControllingTerminal;
  }
  return choice;
}

TerminalSetup TerminalSetup::ForThisProcess() {
  const StandardHandles handles = StandardHandles::OpenMissing();
  const TerminalEnvironment environment = TerminalEnvironment::OfThisProcess();
  TerminalSetup setup;
  setup.choice =
      ChooseTerminal(isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1, environment.term);
  const TerminalChoice& choice = setup.choice;
  setup.inputFd = STDIN_FILENO;
  setup.outputFd = STDOUT_FILENO;
  setup.outputClosed = handles.outputClosed;
  if (choice.screen == TerminalChoice::Screen::Stdout) {
    setup.displayFd = STDOUT_FILENO;
    if (int fd = OpenAgainForWriting(STDOUT_FILENO); fd >= 0) {
      setup.displayFd = fd;
      setup.ownsDisplayFd = true;
    }
  } else if (choice.screen == TerminalChoice::Screen::ControllingTerminal) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      setup.displayFd = fd;
      setup.ownsDisplayFd = true;
    }
  }
  // The description is read only for a terminal that shows the screen.
  if (setup.displayFd >= 0) setup.traits = ReadTerminalTraits(environment, &setup.terminalKeys);
  // The character set of the terminal's glyphs and typed characters comes
  // from the locale, read when a glyph or a typed character first needs
  // it; with no terminal at all (both handles redirected, no controlling
  // terminal) there is nothing to convert.
  if (setup.displayFd >= 0 || choice.stdinIsConsole || choice.stdoutIsPlainTerminal)
    setup.traits.codeset = TerminalCodeset::OfEnvironment();
  return setup;
}

std::vector<TtyModes> TtysToTake(const TerminalSetup& setup) {
  std::vector<TtyModes> ttys;
  const bool keyboard = setup.choice.stdinIsConsole;
  if (keyboard) AddTty(ttys, setup.inputFd, &KeyboardMode);
  if (setup.displayFd >= 0 && isatty(setup.displayFd) &&
      !(keyboard && SameTerminal(setup.inputFd, setup.displayFd)))
    AddTty(ttys, setup.displayFd, &DisplayMode);
  return ttys;
}

}  // namespace bookquiz
