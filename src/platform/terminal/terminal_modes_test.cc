/*
 * Checks on a pseudo-terminal how the output flags decide whether a line feed keeps its column,
 * and on a pipe what happens without terminal settings.
 */
#include "platform/terminal/terminal_modes.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace bookquiz {
namespace {

TEST(LineFeedKeepsColumnTest, OnlyWhereNoOutputProcessingMakesItCarriageReturnLineFeed) {
  int master, slave, pipeEnds[2];
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(pipe(pipeEnds), 0);
  struct Case {
    tcflag_t set, cleared;
    bool keepsColumn;
  };
  const Case cases[] = {
      {OPOST | ONLCR, 0, false},
      {ONLCR, OPOST, true},
      {OPOST, ONLCR, true},
  };
  for (const Case& c : cases) {
    termios mode{};
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    // Both flags are forced whatever the terminal started with: the second case ends with ONLCR on
    // and OPOST off, so the column is kept.
    mode.c_oflag = (mode.c_oflag | c.set) & ~c.cleared;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
    EXPECT_EQ(LineFeedKeepsColumn(slave), c.keepsColumn) << c.set << " " << c.cleared;
  }
  TtyModes modes;
  ASSERT_TRUE(ModesOf(slave, &DisplayMode, modes));
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes.active), 0);
  EXPECT_TRUE(LineFeedKeepsColumn(slave)) << "the display as the run sets it";
  EXPECT_TRUE(LineFeedKeepsColumn(pipeEnds[1])) << "no settings to read: nothing changes a byte";
  // tcgetattr fails on a pipe, so ModesOf returns false before it calls DisplayMode or writes to
  // `modes`.
  EXPECT_FALSE(ModesOf(pipeEnds[1], &DisplayMode, modes));
  for (int fd : {master, slave, pipeEnds[0], pipeEnds[1]}) close(fd);
}

}  // namespace
}  // namespace bookquiz
