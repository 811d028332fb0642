/* The yardstick for echo latency: the terminal in raw mode, each byte read
 * written straight back, in one read and one write a key.  It ends on q or
 * at the end of its input, and gives the settings back. */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios original, raw;
  if (tcgetattr(0, &original) != 0) return 1;
  raw = original;
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);
  char bytes[64];
  for (;;) {
    ssize_t n = read(0, bytes, sizeof bytes);
    if (n <= 0) break;
    if (write(1, bytes, (size_t)n) != n) break;
    if (bytes[n - 1] == 'q') break;
  }
  tcsetattr(0, TCSANOW, &original);
  return 0;
}
