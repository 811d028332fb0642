/*
 * Runs ChooseTerminal over a table of terminal checks, TERM and COLORTERM values, and compares the
 * whole choice. The function works from its arguments alone, so no real terminal or environment is
 * needed.
 */
#include "platform/terminal_choice.h"

#include <gtest/gtest.h>

namespace bookquiz {
namespace {

TEST(ChooseTerminalTest, WhereTheScreenGoesAndWhatCountsAsTheConsole) {
  using Screen = TerminalChoice::Screen;
  struct Case {
    bool stdinTty, stdoutTty;
    // A nullptr is an unset variable, as getenv reports it.
    const char* term;
    const char* colorterm;
    Screen screen;
    // Only a TERM starting with "xterm-kitty" makes bce false; an unset one leaves it true.
    bool stdinConsole, stdoutConsole, truecolor, bce;
  };
  // With "dumb", stdout stops counting as the console even when it is a terminal, while stdin
  // still follows stdinTty. COLORTERM must match exactly, so "yes" gives no truecolor.
  const Case cases[] = {
      {true, true, "xterm-256color", nullptr, Screen::Stdout, true, true, false, true},
      {true, false, "xterm", nullptr, Screen::ControllingTerminal, true, false, false, true},
      {false, true, "xterm", nullptr, Screen::Stdout, false, true, false, true},
      {false, false, "xterm", nullptr, Screen::ControllingTerminal, false, false, false, true},
      {true, true, nullptr, nullptr, Screen::Stdout, true, true, false, true},
      {true, true, "dumb", nullptr, Screen::None, true, false, false, true},
      {false, false, "dumb", nullptr, Screen::None, false, false, false, true},
      {true, true, "xterm", "truecolor", Screen::Stdout, true, true, true, true},
      {true, true, "xterm", "24bit", Screen::Stdout, true, true, true, true},
      {true, true, "xterm", "yes", Screen::Stdout, true, true, false, true},
      {true, true, "xterm-kitty", "truecolor", Screen::Stdout, true, true, true, false},
  };
  for (const Case& c : cases) {
    // A failed EXPECT does not end the loop, so the trace names the row.
    SCOPED_TRACE(::testing::Message() << c.stdinTty << c.stdoutTty << " TERM="
                                      << (c.term ? c.term : "(unset)")
                                      << " COLORTERM=" << (c.colorterm ? c.colorterm : ""));
    TerminalChoice choice = ChooseTerminal(c.stdinTty, c.stdoutTty, c.term, c.colorterm);
    EXPECT_EQ(choice.screen, c.screen);
    EXPECT_EQ(choice.stdinIsConsole, c.stdinConsole);
    EXPECT_EQ(choice.stdoutIsConsole, c.stdoutConsole);
    EXPECT_EQ(choice.traits.truecolor, c.truecolor);
    EXPECT_EQ(choice.traits.backgroundColourErase, c.bce);
  }
}

}  // namespace
}  // namespace bookquiz
