// Checks of the harness itself, with small shell programs whose output is
// known, so that a failing end-to-end test can be trusted to be about
// bookquiz.

#include "support/pty_session.h"

#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {
namespace {

// The script goes to sh as a single argument, so backslash escapes such as \033 arrive as text and
// the script's own printf turns them into bytes. Options not set here keep their defaults, and the
// tests below count on these, such as a screen of 25 rows by 80 columns.
PtyOptions Shell(const std::string& script) {
  PtyOptions o;
  o.argv = {"/bin/sh", "-c", script};
  return o;
}

RedirectOptions RedirectedShell(const std::string& script) {
  RedirectOptions o;
  o.argv = {"/bin/sh", "-c", script};
  return o;
}

TEST(PtySessionTest, ReadsTextGlyphsAndCursorPosition) {
  // U+2591 LIGHT SHADE, code page 437's 0xB0, as UTF-8.
  auto s = PtySession::Start(Shell(R"(printf '\033[2J\033[5;10HHello\033[12;40H\342\226\221')"));
  ASSERT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_EQ(s->Text(5, 10, 5), "Hello");
  EXPECT_EQ(s->CellText(5, 9), " ");
  EXPECT_EQ(s->CellText(12, 40), "\u2591");
  EXPECT_EQ(s->CellAt(12, 40).chars, std::u32string(1, U'\u2591'));
  EXPECT_EQ(s->RowText(1), std::string(80, ' '));
  EXPECT_EQ(s->RowText(5).substr(9, 5), "Hello");
  Cursor c = s->cursor();
  EXPECT_EQ(c.row, 12);
  EXPECT_EQ(c.col, 41);
  // The raw output keeps the escape sequences: ESC[2J is 4 bytes and ESC[5;10H is 7, so the text
  // starts at offset 11.
  EXPECT_EQ(s->output().find("Hello"), 11u);
}

// SGR numbers colours in ANSI order, where blue is 4 and red is 1; the PC order has these two
// swapped. So 34;42 reads as foreground 1 on background 2, and the attribute is background * 16 +
// foreground = 0x21. Blink adds 0x80: 5;36;45 gives 0x53 + 0x80 = 0xD3. The attribute is -1 when
// the background is above 7, as with 94;102, or when a colour has no PC number.
TEST(PtySessionTest, MapsColoursToPcNumbers) {
  struct Case {
    const char* sgr;
    int fg, bg;
    Colour::Kind fgKind;
    int attribute;
  };
  const std::vector<Case> cases = {
      {"34;42", 1, 2, Colour::Kind::Indexed, 0x21},
      {"33;41", 6, 4, Colour::Kind::Indexed, 0x46},
      {"30;47", 0, 7, Colour::Kind::Indexed, 0x70},
      {"94;102", 9, 10, Colour::Kind::Indexed, -1},
      {"97;40", 15, 0, Colour::Kind::Indexed, 0x0F},
      {"5;36;45", 3, 5, Colour::Kind::Indexed, 0xD3},
      {"38;2;0;0;170;48;2;0;170;0", 1, 2, Colour::Kind::Rgb, 0x21},
      {"38;2;170;85;0;48;2;170;0;0", 6, 4, Colour::Kind::Rgb, 0x46},
      {"38;2;85;85;255;48;2;255;255;255", 9, 15, Colour::Kind::Rgb, -1},
      {"38;2;1;2;3", -1, -1, Colour::Kind::Rgb, -1},
      {"0", -1, -1, Colour::Kind::Default, -1},
  };
  std::string script = "printf '";
  for (size_t i = 0; i < cases.size(); ++i) {
    // Case i puts its X in column 1 of row i + 1. The leading 0 in the SGR clears what the case
    // before it set, so blink or a background cannot leak into the next row.
    script += "\\033[0;" + std::string(cases[i].sgr) + "m\\033[" + std::to_string(i + 1) + ";1HX";
  }
  // An erase takes the current background, as on xterm.
  script += "\\033[0;44m\\033[20;1H\\033[K\\033[0m'";
  auto s = PtySession::Start(Shell(script));
  ASSERT_TRUE(s->WaitForExit().ExitedWith(0));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].sgr);
    Cell cell = s->CellAt(static_cast<int>(i) + 1, 1);
    EXPECT_EQ(cell.Text(), "X");
    EXPECT_EQ(cell.PcForeground(), cases[i].fg);
    EXPECT_EQ(cell.PcBackground(), cases[i].bg);
    EXPECT_EQ(cell.fg.kind, cases[i].fgKind);
    EXPECT_EQ(cell.PcAttribute(), cases[i].attribute);
    // The bright colours come from the codes 90 to 107 or from RGB, and no case sends SGR 1, so a
    // bright foreground must not be reported as bold.
    EXPECT_FALSE(cell.bold);
  }
  // Row 9 holds the ninth case, 38;2;85;85;255: the exact RGB parts stay readable beside the PC
  // number 9 they map to.
  Cell rgb = s->CellAt(9, 1);
  EXPECT_EQ((std::vector<int>{rgb.fg.r, rgb.fg.g, rgb.fg.b}), (std::vector<int>{85, 85, 255}));
  // Nothing was printed at column 50, so the cell has no characters, yet it carries the blue that
  // was current when the line was erased.
  Cell erased = s->CellAt(20, 50);
  EXPECT_TRUE(erased.chars.empty());
  EXPECT_EQ(erased.PcBackground(), 1);
  EXPECT_EQ(s->Pen().fg.kind, Colour::Kind::Default);
  EXPECT_EQ(s->Pen().bg.kind, Colour::Kind::Default);
}

// The two orders differ by exchanging bit 0 and bit 2, blue and red, while green and the intensity
// bit stay put: PC 6 (110) is ANSI 3 (011), and PC 9 (1001) is ANSI 12 (1100).
TEST(PtySessionTest, PcAndAnsiIndexesAreInverse) {
  const int expectedAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(AnsiIndexOfPcColour(pc), expectedAnsi[pc]) << pc;
    Colour c;
    c.kind = Colour::Kind::Indexed;
    c.index = expectedAnsi[pc];
    EXPECT_EQ(PcColourNumber(c), pc);
  }
}

// Each stage prints its letter after its escape sequences, so once the letter is on the screen the
// sequences before it have been applied. The read that follows holds the program there until
// Enter, which keeps the state still while it is checked. Shapes 4 and 2 are the steady underline
// and block; 0 goes back to the blinking block.
TEST(PtySessionTest, TracksCursorVisibilityShapeAndBell) {
  auto s = PtySession::Start(
      Shell(R"(printf '\033[?25l\033[4 qA'; read x; printf '\033[?25h\033[2 qB'; )"
            R"(read x; printf '\033[0 q\a\aC'; read x)"));
  ASSERT_TRUE(s->WaitForScreenText("A"));
  Cursor c = s->cursor();
  EXPECT_FALSE(c.visible);
  EXPECT_EQ(c.shape, CursorShape::Underline);
  EXPECT_FALSE(c.blinking);
  EXPECT_EQ(s->bellCount(), 0);

  s->Send("\r");
  ASSERT_TRUE(s->WaitForScreenText("B"));
  c = s->cursor();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.shape, CursorShape::Block);
  EXPECT_FALSE(c.blinking);

  s->Send("\r");
  ASSERT_TRUE(s->WaitForScreenText("C"));
  EXPECT_EQ(s->cursor().shape, CursorShape::Block);
  EXPECT_TRUE(s->cursor().blinking);
  EXPECT_EQ(s->bellCount(), 2);
  s->Send("\r");
  EXPECT_TRUE(s->WaitForExit().ExitedWith(0));
}

// The 13 bytes head waits for are 3 for Up, 6 for Ctrl+Left, 1 for Ctrl+C, 1 for the lone \xc3 and
// 2 for é. A key encoded to a different length breaks the match or leaves head waiting, so a
// changed key needs a new count. Raw mode also lets Ctrl+C arrive as byte 03 instead of raising a
// signal.
TEST(PtySessionTest, KeysReachTheProgramAsATerminalSendsThem) {
  auto s =
      PtySession::Start(Shell("stty raw -echo; printf '>'; head -c 13 | od -An -tx1; printf '#'"));
  // Keys typed before the terminal is raw would be cooked by the kernel.
  ASSERT_TRUE(s->WaitForText(1, 1, ">"));
  s->Press(VTERM_KEY_UP);
  s->Press(VTERM_KEY_LEFT, VTERM_MOD_CTRL);
  s->Type(U'c', VTERM_MOD_CTRL);
  s->Send("\xc3");  // half a character: raw bytes go through untouched
  s->Type(U'\u00e9');
  ASSERT_TRUE(s->WaitForScreenText("#"));
  EXPECT_NE(s->ScreenText().find("1b 5b 41 1b 5b 31 3b 35 44 03 c3 c3 a9"), std::string::npos)
      << s->Dump();
}

// The session has to play the terminal's part and write the reply ESC[3;7R, 6 bytes, back to the
// program's input; without it head would never finish. Raw mode matters because the reply has no
// line end, and a cooked terminal would hold it back.
TEST(PtySessionTest, AnswersCursorPositionQueries) {
  auto s = PtySession::Start(
      Shell(R"(stty raw -echo; printf '\033[3;7H\033[6n'; head -c 6 | od -An -c)"));
  ASSERT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_NE(s->ScreenText().find("033   [   3   ;   7   R"), std::string::npos) << s->Dump();
}

// Code and signal exclude each other: a program killed by a signal has code -1, and one that
// exited has signal 0.
TEST(PtySessionTest, ReportsHowTheProgramEnded) {
  struct Case {
    const char* script;
    bool exited;
    int code, signal;
  };
  for (const Case& c : std::vector<Case>{{"exit 3", true, 3, 0},
                                         {"exit 0", true, 0, 0},
                                         {"kill -TERM $$", false, -1, SIGTERM},
                                         {"kill -KILL $$", false, -1, SIGKILL}}) {
    SCOPED_TRACE(c.script);
    auto s = PtySession::Start(Shell(c.script));
    ExitStatus status = s->WaitForExit();
    EXPECT_TRUE(status.finished);
    EXPECT_EQ(status.exited, c.exited);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(status.signal, c.signal);
    EXPECT_FALSE(s->Running());
  }
}

TEST(PtySessionTest, GivesUpOnAProgramThatDoesNotEndAndKillsIt) {
  auto s = PtySession::Start(Shell("sleep 30"));
  // A wait that runs out only reports an unfinished status. The program goes on running, so the
  // test has to kill it and wait again for the real ending.
  ExitStatus status = s->WaitForExit(100);
  EXPECT_FALSE(status.finished);
  EXPECT_TRUE(s->Running());
  ::testing::AssertionResult waited = s->WaitForScreenText("never", 100);
  EXPECT_FALSE(waited);
  EXPECT_NE(std::string(waited.message()).find("timed out"), std::string::npos);
  s->Kill(SIGTERM);
  status = s->WaitForExit();
  EXPECT_TRUE(status.finished);
  EXPECT_EQ(status.signal, SIGTERM);
}

// The limit is far longer than the program lives, so the message must name the exit status and
// show the screen's text instead of a timeout.
TEST(PtySessionTest, WaitStopsEarlyWhenTheProgramEnds) {
  auto s = PtySession::Start(Shell("printf 'bye'; exit 5"));
  ::testing::AssertionResult waited = s->WaitForScreenText("never", 60000);
  EXPECT_FALSE(waited);
  EXPECT_NE(std::string(waited.message()).find("exited with status 5"), std::string::npos)
      << waited.message();
  EXPECT_NE(std::string(waited.message()).find("bye"), std::string::npos);
}

// A program that cannot be started raises an exception in both runners, so it cannot be mistaken
// for one that ran and ended with an error status.
TEST(PtySessionTest, ExecFailureIsAnError) {
  PtyOptions o;
  o.argv = {"/nonexistent/program"};
  EXPECT_THROW(PtySession::Start(o), std::runtime_error);
  RedirectOptions r;
  r.argv = {"/nonexistent/program"};
  EXPECT_THROW(RunRedirected(r), std::runtime_error);
}

TEST(PtySessionTest, CapturesTerminalSettingsBeforeAndAfter) {
  auto cooked = PtySession::Start(Shell("exit 0"));
  const termios& initial = cooked->initialSettings();
  EXPECT_TRUE(initial.c_lflag & ICANON);
  EXPECT_TRUE(initial.c_lflag & ECHO);
  EXPECT_TRUE(initial.c_lflag & ISIG);
  EXPECT_TRUE(initial.c_iflag & IUTF8);
  ASSERT_TRUE(cooked->WaitForExit().ExitedWith(0));
  // The settings can still be read after the program has gone, which is what lets a test check
  // that a program put the terminal back.
  EXPECT_TRUE(SameTerminalSettings(initial, cooked->CurrentSettings()));

  auto raw = PtySession::Start(Shell("stty raw -echo"));
  ASSERT_TRUE(raw->WaitForExit().ExitedWith(0));
  termios after = raw->CurrentSettings();
  EXPECT_FALSE(after.c_lflag & ICANON);
  EXPECT_FALSE(after.c_lflag & ECHO);
  ::testing::AssertionResult same = SameTerminalSettings(raw->initialSettings(), after);
  EXPECT_FALSE(same);
  EXPECT_NE(std::string(same.message()).find("c_lflag"), std::string::npos);
}

// Output still queued in the terminal when the program exits must be read before WaitForExit
// returns. The 200000 x fill exactly 2500 rows of 80, so END starts a row of its own, which
// scrolling has brought to row 25.
TEST(PtySessionTest, ReadsAllOutputOfAProgramThatEndsAtOnce) {
  auto s = PtySession::Start(Shell("head -c 200000 /dev/zero | tr '\\0' x; printf END"));
  ASSERT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_EQ(s->output().size(), 200003u);
  EXPECT_EQ(s->output().find_first_not_of('x'), 200000u);
  EXPECT_EQ(s->Text(25, 1, 3), "END");
  EXPECT_GT(s->scrolledOffLines(), 0);
  s->ResetOutput();
  EXPECT_TRUE(s->output().empty());
}

TEST(PtySessionTest, WindowSizeAndResize) {
  // The trap is set before the first size is printed, so seeing "30 100" proves that the resize
  // signal will be caught. The shell runs a trap only between commands, hence the short sleeps.
  PtyOptions o = Shell("trap 'stty size' WINCH; stty size; while :; do sleep 0.02; done");
  o.rows = 30;
  o.cols = 100;
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForText(1, 1, "30 100"));
  s->Resize(40, 120);
  EXPECT_EQ(s->rows(), 40);
  EXPECT_EQ(s->cols(), 120);
  ASSERT_TRUE(s->WaitForScreenText("40 120"));
  EXPECT_EQ(s->RowText(40).size(), 120u);
}

TEST(PtySessionTest, EnvironmentIsFixedAndOverridable) {
  // ${COLORTERM-unset}, without a colon, prints "unset" only if the variable is missing, not if it
  // is empty.
  PtyOptions o = Shell(R"(printf '[%s][%s][%s]' "$TERM" "$TZ" "${COLORTERM-unset}")");
  auto plain = PtySession::Start(o);
  ASSERT_TRUE(plain->WaitForExit().ExitedWith(0));
  EXPECT_EQ(plain->RowText(1).substr(0, 28), "[xterm-256color][UTC][unset]");

  // A value adds or replaces a variable and nullopt takes it away; variables not named, such as
  // TZ, keep their fixed values.
  o.env = {{"COLORTERM", "truecolor"}, {"TERM", std::nullopt}};
  auto changed = PtySession::Start(o);
  ASSERT_TRUE(changed->WaitForExit().ExitedWith(0));
  EXPECT_EQ(changed->RowText(1).substr(0, 18), "[][UTC][truecolor]");
}

TEST(PtySessionTest, InitialScreenAndAlternateScreen) {
  PtyOptions o = Shell(R"(printf '\033[?1049h\033[HALT'; read x; printf '\033[?1049l')");
  o.initialScreen = "left over\r\n$ ";
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForText(1, 1, "ALT"));
  EXPECT_TRUE(s->altScreenActive());
  // The initial screen is given to the emulator alone and does not count as program output.
  EXPECT_EQ(s->output().find("left over"), std::string::npos);
  s->Send("\r");
  ASSERT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_FALSE(s->altScreenActive());
  EXPECT_EQ(s->Text(1, 1, 9), "left over");
  // Leaving the alternate screen brings back the cursor too, here just after the "$ " on row 2.
  EXPECT_EQ(s->cursor().row, 2);
  EXPECT_EQ(s->cursor().col, 3);

  o.altScreen = false;
  auto single = PtySession::Start(o);
  ASSERT_TRUE(single->WaitForText(1, 1, "ALT"));
  single->Send("\r");
  ASSERT_TRUE(single->WaitForExit().ExitedWith(0));
  // With no alternate screen the switch has no effect, so ALT overwrites the first three letters
  // of "left over".
  EXPECT_EQ(single->Text(1, 1, 9), "ALTt over");
}

// The line ends tell the two routes apart: the pipe gets the bare \n that was written, while the
// terminal's output processing makes it \r\n. In the second half, cat ends only because the piped
// input is closed after its last byte.
TEST(PtySessionTest, StandardHandlesOnPipesBesideTheTerminal) {
  PtyOptions out = Shell("echo piped; echo screen >&2; test -t 0 && echo tty >&2");
  out.stdoutPipe = true;
  auto s = PtySession::Start(out);
  ASSERT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_EQ(s->stdoutBytes(), "piped\n");
  EXPECT_EQ(s->output(), "screen\r\ntty\r\n");

  PtyOptions in = Shell("cat; test -t 0 || printf ' not-a-tty'");
  in.stdinBytes = "abc";
  auto t = PtySession::Start(in);
  ASSERT_TRUE(t->WaitForExit().ExitedWith(0));
  EXPECT_EQ(t->Text(1, 1, 13), "abc not-a-tty");
}

TEST(FakeClockTest, FreezesTheClockAtTheGivenHundredth) {
  ASSERT_TRUE(FaketimeLibrary().has_value());
  struct Case {
    int h, m, s, cs;
    const char* shown;
  };
  for (const Case& c : std::vector<Case>{{13, 45, 27, 38, "13:45:27.38"},
                                         {23, 59, 59, 99, "23:59:59.99"},
                                         {0, 0, 0, 0, "00:00:00.00"},
                                         {7, 5, 9, 1, "07:05:09.01"}}) {
    SCOPED_TRACE(c.shown);
    // Sleeping first proves that timeouts still run under the frozen clock.
    RedirectOptions o = RedirectedShell("sleep 0.05; date +%H:%M:%S.%N; date +%H:%M:%S.%N");
    o.faketime = FrozenClock(c.h, c.m, c.s, c.cs);
    RedirectedRun run = RunRedirected(o);
    ASSERT_TRUE(run.status.ExitedWith(0)) << run.stderrBytes;
    std::string want = std::string(c.shown);
    // %N prints nine digits. The expected text covers the first two, so each line has 7 more
    // digits and a line feed: 11 + 8 = 19 bytes, 38 for both. Checking the size first keeps the
    // substr calls below within range.
    ASSERT_EQ(run.stdoutBytes.size(), 2 * (want.size() + 8));
    EXPECT_EQ(run.stdoutBytes.substr(0, want.size()), want);
    // Frozen, not ticking: both readings are the same instant.
    EXPECT_EQ(run.stdoutBytes.substr(0, want.size() + 8), run.stdoutBytes.substr(want.size() + 8));
  }
}

TEST(FakeClockTest, MovesTheClockDuringARun) {
  // One process reading the clock twice: libfaketime must reread the file.
  PtyOptions o;
  o.argv = {"/usr/bin/perl", "-e",
            R"($|=1; while(<STDIN>){@t=gmtime(time); printf "T%02d:%02d:%02d\n",@t[2,1,0]})"};
  o.faketime = FrozenClock(8, 0, 0, 50);
  auto s = PtySession::Start(o);
  s->Send("\r");
  ASSERT_TRUE(s->WaitForScreenText("T08:00:00"));
  // The clock has to move before Enter is sent, because the program reads the time as soon as it
  // gets the line.
  s->SetFakeTime(FrozenClock(9, 30, 15, 0));
  s->Send("\r");
  ASSERT_TRUE(s->WaitForScreenText("T09:30:15"));
}

TEST(RunRedirectedTest, PassesBytesThroughExactly) {
  // The length is given because the text contains a NUL, at which a plain C string would end.
  std::string bytes("hello\0world\r\n\xff\x1b[2J", 18);
  // This brings the input to about 200 KB, more than a pipe usually holds. Input and output must
  // therefore be served together: if all the input were written first, cat would block on its full
  // output and the writer on cat.
  for (int i = 0; i < 20000; ++i) bytes += "line " + std::to_string(i) + "\n";
  RedirectOptions o;
  o.argv = {"/bin/cat"};
  o.stdinBytes = bytes;
  RedirectedRun run = RunRedirected(o);
  EXPECT_TRUE(run.status.ExitedWith(0));
  EXPECT_EQ(run.stdoutBytes, bytes);
  EXPECT_EQ(run.stderrBytes, "");
}

// Opening /dev/tty fails only when the process has no controlling terminal, so "none" shows more
// than that the handles are redirected. The shell's own complaint about it is discarded, which
// leaves err alone on standard error.
TEST(RunRedirectedTest, SeparatesStderrAndHasNoTerminal) {
  RedirectedRun run = RunRedirected(
      RedirectedShell("if (: </dev/tty) 2>/dev/null; then echo tty; else echo none; fi; "
                      "test -t 0 || echo in-pipe; echo err >&2; exit 4"));
  EXPECT_TRUE(run.status.ExitedWith(4)) << run.status.Describe();
  EXPECT_EQ(run.stdoutBytes, "none\nin-pipe\n");
  EXPECT_EQ(run.stderrBytes, "err\n");
}

// Output written before the time ran out is still returned, along with a status that says the
// program did not finish.
TEST(RunRedirectedTest, KillsAProgramThatOutlivesTheTimeout) {
  RedirectOptions o = RedirectedShell("echo started; sleep 30");
  o.timeoutMs = 200;
  RedirectedRun run = RunRedirected(o);
  EXPECT_FALSE(run.status.finished);
  EXPECT_EQ(run.stdoutBytes, "started\n");
}

}  // namespace
}  // namespace e2e
