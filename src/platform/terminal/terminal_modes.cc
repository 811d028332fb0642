/*
 * Works out terminal settings from a copy of those found; nothing here calls tcsetattr, so putting
 * a mode into effect is left to the caller.
 */
#include "platform/terminal/terminal_modes.h"

namespace bookquiz {

termios KeyboardMode(termios mode) {
  mode.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  mode.c_oflag &= ~OPOST;
  mode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  return mode;
}

termios DisplayMode(termios mode) {
  mode.c_oflag &= ~OPOST;
  mode.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

bool ModesOf(int fd, termios (*mode)(termios), TtyModes& modes) {
  termios original;
  if (tcgetattr(fd, &original) != 0) return false;
  // Filled in only after the settings were read, so a failed call leaves the caller's `modes`
  // untouched.
  modes = TtyModes{fd, original, mode(original)};
  return true;
}

bool LineFeedKeepsColumn(int fd) {
  termios mode;
  if (tcgetattr(fd, &mode) != 0) return true;
  // ONLCR has an effect only while OPOST is on, so either flag being off keeps the column.
  return !(mode.c_oflag & OPOST) || !(mode.c_oflag & ONLCR);
}

}  // namespace bookquiz
