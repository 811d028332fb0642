#include "platform/terminal/terminal_input.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/terminal/terminal_modes.h"

namespace bookquiz {
namespace {

/// The keyboard on a pseudo-terminal in the keyboard's mode.
class KeyboardReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &(mode = KeyboardMode(mode))), 0);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    usleep(20000);  // through the line discipline
  }

  int master = -1;
  int slave = -1;
  TerminalSignals signals{{}, -1, /*interruptIsBreak=*/true};
};

TEST_F(KeyboardReadTest, ReadThatFindsNothingInTheKeyboardsModeWaitsForNothingAndEndsNothing) {
  // What the wait found was taken by another reader: the read returns at
  // once with nothing, and the input goes on.
  KeyboardInput keyboard(slave, signals);
  EXPECT_FALSE(keyboard.ReadOnce());
  EXPECT_FALSE(keyboard.Ended());
  Type("q");
  EXPECT_TRUE(keyboard.ReadOnce());
  EXPECT_EQ(keyboard.NextKey(), Key::Char('q'));
}

TEST_F(KeyboardReadTest, NothingReadIsTheEndFromATerminalThatHungUpOrAnEndOfFileInCanonicalMode) {
  {
    KeyboardInput keyboard(slave, signals);
    EXPECT_FALSE(keyboard.ReadOnce(/*hungUp=*/true));
    EXPECT_TRUE(keyboard.Ended()) << "hung up";
  }
  // `stty icanon` from elsewhere, then Ctrl+D.
  termios mode{};
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  mode.c_lflag |= ICANON;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
  Type(std::string(1, static_cast<char>(mode.c_cc[VEOF])));
  KeyboardInput keyboard(slave, signals);
  EXPECT_FALSE(keyboard.ReadOnce());
  EXPECT_TRUE(keyboard.Ended()) << "an end of file typed in canonical mode";
}

}  // namespace
}  // namespace bookquiz
