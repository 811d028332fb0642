/*
 * Checks where a run draws its screen and whose terminal settings it changes. ChooseTerminal looks
 * only at its arguments, so a table of plain values covers it with no terminal open. TtysToTake
 * reads real settings, so it runs on pseudo-terminals through a TerminalSetup filled in by hand,
 * and the test process's own handles and TERM have no part in the result.
 */
#include "platform/terminal/terminal_choice.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace bookquiz {
namespace {

TEST(ChooseTerminalTest, WhereTheScreenGoesAndWhatCountsAsTheConsole) {
  using Screen = TerminalChoice::Screen;
  struct Case {
    bool stdinTty, stdoutTty;
    const char* term;
    Screen screen;
    bool stdinConsole, stdoutConsole;
  };
  // A null term has to give the same answer as an ordinary terminal. With "dumb" standard input
  // still counts as the console, and a redirected standard output does not send the screen to the
  // controlling terminal either.
  const Case cases[] = {
      {true, true, "xterm-256color", Screen::Stdout, true, true},
      {true, false, "xterm", Screen::ControllingTerminal, true, false},
      {false, true, "xterm", Screen::Stdout, false, true},
      {false, false, "xterm", Screen::ControllingTerminal, false, false},
      {true, true, nullptr, Screen::Stdout, true, true},
      {true, true, "dumb", Screen::None, true, false},
      {false, false, "dumb", Screen::None, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.stdinTty << c.stdoutTty << " TERM=" << (c.term ? c.term : "(unset)"));
    TerminalChoice choice = ChooseTerminal(c.stdinTty, c.stdoutTty, c.term);
    EXPECT_EQ(choice.screen, c.screen);
    EXPECT_EQ(choice.stdinIsConsole, c.stdinConsole);
    EXPECT_EQ(choice.stdoutIsConsole, c.stdoutConsole);
  }
}

/// A dumb terminal shows no screen, but what goes to it is still text for
/// a terminal; a file or a pipe is not a terminal at all.
TEST(ChooseTerminalTest, DumbTerminalOnStandardOutputTakesTextForATerminal) {
  EXPECT_TRUE(ChooseTerminal(true, true, "dumb").stdoutIsPlainTerminal);
  EXPECT_TRUE(ChooseTerminal(false, true, "dumb").stdoutIsPlainTerminal);
  EXPECT_FALSE(ChooseTerminal(true, false, "dumb").stdoutIsPlainTerminal);
  EXPECT_FALSE(ChooseTerminal(true, true, "xterm").stdoutIsPlainTerminal);
}

/// Which terminals a run takes, and in which mode, for the keyboard and
/// the screen on one terminal, on two, or on none.
TEST(TtysToTakeTest, EachTerminalOnceInTheModeOfWhatItIsFor) {
  int keyboardMaster, keyboard, screenMaster, screen, pipeEnds[2];
  // The master ends stay open until the last case is done: once its master is closed, a
  // pseudo-terminal's other end fails tcgetattr.
  ASSERT_EQ(openpty(&keyboardMaster, &keyboard, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&screenMaster, &screen, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(pipe(pipeEnds), 0);
  enum Mode { Raw, Display };
  struct Taken {
    int fd;
    Mode mode;
  };
  struct Case {
    const char* what;
    int inputFd;
    bool stdinIsConsole;
    int displayFd;
    // In the order TtysToTake adds them, the keyboard before the screen, since the loop below
    // compares by index.
    std::vector<Taken> taken;
  };
  // In the fourth case input and screen are one terminal, but stdinIsConsole is false, so the
  // terminal is taken for the screen alone. A pipe as the screen fails isatty and adds nothing.
  const Case cases[] = {
      {"keyboard and screen on one terminal", keyboard, true, keyboard, {{keyboard, Raw}}},
      {"screen on another terminal", keyboard, true, screen, {{keyboard, Raw}, {screen, Display}}},
      {"input redirected", pipeEnds[0], false, screen, {{screen, Display}}},
      {"input redirected from the screen's terminal", screen, false, screen, {{screen, Display}}},
      {"screen a pipe", keyboard, true, pipeEnds[1], {{keyboard, Raw}}},
      {"no screen", keyboard, true, -1, {{keyboard, Raw}}},
      {"no terminal at all", pipeEnds[0], false, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalSetup setup;
    setup.inputFd = c.inputFd;
    setup.choice.stdinIsConsole = c.stdinIsConsole;
    setup.displayFd = c.displayFd;
    const std::vector<TtyModes> ttys = TtysToTake(setup);
    // Stops the test on a mismatch, which keeps c.taken[i] within bounds.
    ASSERT_EQ(ttys.size(), c.taken.size());
    for (size_t i = 0; i < ttys.size(); ++i) {
      const TtyModes& tty = ttys[i];
      EXPECT_EQ(tty.fd, c.taken[i].fd);
      termios now{};
      ASSERT_EQ(tcgetattr(tty.fd, &now), 0);
      // Nothing here applies the active settings, so the terminal still has the ones it was found
      // with.
      EXPECT_EQ(tty.original.c_lflag, now.c_lflag) << "the settings as found";
      EXPECT_EQ(tty.active.c_lflag & (ECHO | ICANON), 0u);
      EXPECT_EQ(tty.active.c_oflag & OPOST, 0u);
      if (c.taken[i].mode == Raw) {
        EXPECT_EQ(tty.active.c_lflag & ISIG, 0u) << "Ctrl+C is a key";
        // Without IXON, Ctrl+S and Ctrl+Q arrive as keys, and without ICRNL a carriage return is
        // not turned into a line feed.
        EXPECT_EQ(tty.active.c_iflag & (IXON | ICRNL), 0u);
      } else {
        EXPECT_NE(tty.active.c_lflag & ISIG, 0u) << "Ctrl+C still interrupts";
      }
    }
  }
  for (int fd : {keyboardMaster, keyboard, screenMaster, screen, pipeEnds[0], pipeEnds[1]})
    close(fd);
}

}  // namespace
}  // namespace bookquiz
