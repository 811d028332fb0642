/* The yardstick for redirected throughput: bookquiz's question loop cut down
 * to what its output on redirected handles depends on, with buffered input
 * and output.  Per question it reads the clock, reseeds and advances the
 * 24-bit generator, draws the book, writes the question and the answer
 * prompt, reads the answer line, writes it back with a line end, judges it
 * against the book's name, writes the verdict and the go-again prompt, reads
 * the reply, writes it back, and stops on a reply of N.  Output is buffered
 * but goes out before every read of the input, so that a program feeding
 * it through pipes sees each prompt before it has to answer.
 *
 * It reads the input that the benchmark feeds both programs: lines ending
 * in a carriage return, holding printable characters only (no quotes,
 * commas or editing bytes), and ending with a reply of N.  It takes no
 * arguments. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char* const kBooks[66] = {
    "GENESIS",
    "EXODUS",
    "LEVITICUS",
    "NUMBERS",
    "DEUTERONOMY",
    "JOSHUA",
    "JUDGES",
    "RUTH",
    "1 SAMUEL",
    "2 SAMUEL",
    "1 KINGS",
    "2 KINGS",
    "1 CHRONICLES",
    "2 CHRONICLES",
    "EZRA",
    "NEHEMIAH",
    "ESTHER",
    "JOB",
    "PSALMS",
    "PROVERBS",
    "ECCLESIASTES",
    "SONG OF SOLOMON",
    "ISAIAH",
    "JEREMIAH",
    "LAMENTATIONS",
    "EZEKIEL",
    "DANIEL",
    "HOSEA",
    "JOEL",
    "AMOS",
    "OBADIAH",
    "JONAH",
    "MICAH",
    "NAHUM",
    "HABAKKUK",
    "ZEPHANIAH",
    "HAGGAI",
    "ZECHARIAH",
    "MALACHI",
    "MATTHEW",
    "MARK",
    "LUKE",
    "JOHN",
    "ACTS",
    "ROMANS",
    "1 CORINTHIANS",
    "2 CORINTHIANS",
    "GALATIANS",
    "EPHESIANS",
    "PHILIPPIANS",
    "COLOSSIANS",
    "1 THESSALONIANS",
    "2 THESSALONIANS",
    "1 TIMOTHY",
    "2 TIMOTHY",
    "TITUS",
    "PHILEMON",
    "HEBREWS",
    "JAMES",
    "1 PETER",
    "2 PETER",
    "1 JOHN",
    "2 JOHN",
    "3 JOHN",
    "JUDE",
    "REVELATION",
};

static uint32_t generator = 327680;

static int DrawBook(void) {
  struct timespec now;
  struct tm local;
  long hundredths;
  float seconds;
  double widened;
  uint64_t bits;
  uint32_t x;

  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  hundredths =
      ((local.tm_hour * 60L + local.tm_min) * 60 + local.tm_sec) * 100 + now.tv_nsec / 10000000;
  seconds = (float)((double)hundredths / 100.0);
  widened = seconds;
  memcpy(&bits, &widened, sizeof bits);
  x = (uint32_t)(((bits >> 32) & 0xFFFF) ^ (bits >> 48));
  generator = (x << 8) | (generator & 0xFF);
  generator = (uint32_t)(((uint64_t)generator * 16598013u + 12820163u) & 0xFFFFFFu);
  return (int)(((uint64_t)generator * 66) >> 24) + 1;
}

static char out_buffer[1 << 16];
static size_t out_used;
static unsigned char in_buffer[1 << 16];
static size_t in_next, in_end;

static void Flush(void) {
  size_t done = 0;
  while (done < out_used) {
    ssize_t put = write(1, out_buffer + done, out_used - done);
    if (put <= 0) exit(1);
    done += (size_t)put;
  }
  out_used = 0;
}

static void Put(const char* s, size_t n) {
  if (out_used + n > sizeof out_buffer) Flush();
  memcpy(out_buffer + out_used, s, n);
  out_used += n;
}
static void PutText(const char* s) { Put(s, strlen(s)); }

static int NextByte(void) {
  if (in_next == in_end) {
    ssize_t got;
    Flush();
    got = read(0, in_buffer, sizeof in_buffer);
    if (got <= 0) return EOF;
    in_next = 0;
    in_end = (size_t)got;
  }
  return in_buffer[in_next++];
}

/* Reads one line up to its carriage return into `line`; echoes it with a
 * line end, as the quiz does at Enter; gives the item with its leading
 * blanks and trailing spaces dropped, raised to capitals. */
static const char* ReadItem(char* line, size_t size) {
  size_t n = 0;
  int c;
  char* item;
  char* end;
  while ((c = NextByte()) != '\r') {
    if (c == EOF) {
      Flush();
      exit(0);
    }
    if (n + 1 < size) line[n++] = (char)c;
  }
  line[n] = '\0';
  Put(line, n);
  Put("\r\n", 2);
  item = line;
  while (*item == ' ' || *item == '\t' || *item == '\n') ++item;
  end = line + n;
  while (end > item && end[-1] == ' ') --end;
  *end = '\0';
  for (char* p = item; p < end; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 32);
  }
  return item;
}

int main(void) {
  char line[256];
  for (;;) {
    int book = DrawBook();
    char number[8];
    int len = 0;
    number[len++] = ' ';
    if (book >= 10) number[len++] = (char)('0' + book / 10);
    number[len++] = (char)('0' + book % 10);
    number[len++] = ' ';
    PutText("What is the");
    Put(number, (size_t)len);
    PutText("book of the Bible?\r\n");
    PutText("Please enter answer: ");
    PutText(strcmp(ReadItem(line, sizeof line), kBooks[book - 1]) == 0 ? "GOOD JOB!\r\n"
                                                                       : "SORRY TRY AGAIN\r\n");
    PutText("Would you like to go again (y/n)? ");
    if (strcmp(ReadItem(line, sizeof line), "N") == 0) break;
  }
  Flush();
  return 0;
}
