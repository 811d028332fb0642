"""The script yardstick for redirected throughput: the quiz written the
plain way in Python, with print and input.  Per question it reads the
clock, reseeds and advances the 24-bit generator, draws the book, prints
the question and asks for the answer, judges it, prints the verdict and
asks whether to go again; a reply of N ends it.

It reads the input the benchmark feeds bookquiz: lines ending in a
carriage return, printable characters only.  Its output is the same bytes
as bookquiz's on redirected handles, which the benchmark checks.
"""
import io
import struct
import sys
import time

BOOKS = [
    "GENESIS", "EXODUS", "LEVITICUS", "NUMBERS", "DEUTERONOMY", "JOSHUA",
    "JUDGES", "RUTH", "1 SAMUEL", "2 SAMUEL", "1 KINGS", "2 KINGS",
    "1 CHRONICLES", "2 CHRONICLES", "EZRA", "NEHEMIAH", "ESTHER", "JOB",
    "PSALMS", "PROVERBS", "ECCLESIASTES", "SONG OF SOLOMON", "ISAIAH",
    "JEREMIAH", "LAMENTATIONS", "EZEKIEL", "DANIEL", "HOSEA", "JOEL", "AMOS",
    "OBADIAH", "JONAH", "MICAH", "NAHUM", "HABAKKUK", "ZEPHANIAH", "HAGGAI",
    "ZECHARIAH", "MALACHI", "MATTHEW", "MARK", "LUKE", "JOHN", "ACTS",
    "ROMANS", "1 CORINTHIANS", "2 CORINTHIANS", "GALATIANS", "EPHESIANS",
    "PHILIPPIANS", "COLOSSIANS", "1 THESSALONIANS", "2 THESSALONIANS",
    "1 TIMOTHY", "2 TIMOTHY", "TITUS", "PHILEMON", "HEBREWS", "JAMES",
    "1 PETER", "2 PETER", "1 JOHN", "2 JOHN", "3 JOHN", "JUDE", "REVELATION",
]

generator = 327680


def draw_book():
    global generator
    now = time.time_ns()
    local = time.localtime(now // 1_000_000_000)
    hundredths = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 \
        + (now % 1_000_000_000) // 10_000_000
    # The seconds as a single-precision number, widened to double.
    seconds = struct.unpack("<f", struct.pack("<f", hundredths / 100.0))[0]
    bits = struct.unpack("<Q", struct.pack("<d", seconds))[0]
    x = ((bits >> 32) & 0xFFFF) ^ (bits >> 48)
    generator = ((x << 8) | (generator & 0xFF)) & 0xFFFFFFFF
    generator = (generator * 16598013 + 12820163) & 0xFFFFFF
    return ((generator * 66) >> 24) + 1


def ask(prompt):
    """The line typed after the prompt, echoed with a line end, as an item:
    leading blanks and trailing spaces dropped, in capitals."""
    line = input(prompt)
    print(line, end="\r\n")
    return line.lstrip(" \t\n").rstrip(" ").upper()


def main():
    # Lines end in a carriage return; output goes out unchanged.
    sys.stdin = io.TextIOWrapper(sys.stdin.buffer, encoding="latin-1", newline=None)
    sys.stdout = io.TextIOWrapper(sys.stdout.buffer, encoding="latin-1", newline="")
    try:
        while True:
            book = draw_book()
            print("What is the", book, "book of the Bible?", end="\r\n")
            answer = ask("Please enter answer: ")
            print("GOOD JOB!" if answer == BOOKS[book - 1] else "SORRY TRY AGAIN", end="\r\n")
            if ask("Would you like to go again (y/n)? ") == "N":
                break
    except EOFError:
        pass
    sys.stdout.flush()


main()
