/* The yardstick for start-up: the least a program can do to put a given
 * screen on the terminal and wait for a key.  It takes the screen's bytes as
 * its one argument, switches the terminal to reading single keys without
 * echo and with output processing off (so that the bytes reach the terminal
 * as given), writes them in one call, waits for one key, puts the settings
 * back and exits. */
#include <errno.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  struct termios saved, raw;
  int have_tty;
  const char* bytes;
  size_t left;
  char key;

  if (argc != 2) return 2;
  have_tty = tcgetattr(0, &saved) == 0;
  if (have_tty) {
    raw = saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL);
    raw.c_oflag &= ~(tcflag_t)OPOST;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }

  bytes = argv[1];
  left = strlen(bytes);
  while (left > 0) {
    ssize_t put = write(1, bytes, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bytes += put;
    left -= (size_t)put;
  }

  while (read(0, &key, 1) < 0 && errno == EINTR) {
  }
  if (have_tty) tcsetattr(0, TCSANOW, &saved);
  return 0;
}
