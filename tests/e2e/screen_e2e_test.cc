// The cell screen on a real terminal: colours in both colour modes, the
// 80x25 screen at the top left of a larger terminal, code page 437 glyphs,
// and the terminal given back on every way out.

#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

/// How the blue on green comes out: the 16 ANSI colours (PC blue is ANSI
/// 4, green ANSI 2), the 256-colour table's nearest entries (#0000AF is
/// 19, #00AF00 is 34), or the PC palette's exact RGB values.
enum class Encoding { Ansi, Nearest256, Rgb };

struct ColourCase {
  const char* name;
  std::optional<std::string> term;
  std::optional<std::string> colorterm;
  Encoding encoding;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourModeTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourModeTest, EveryCellIsBlueOnGreen) {
  const ColourCase& c = GetParam();
  PtyOptions o = WorkedExample();
  o.env = {{"COLORTERM", c.colorterm}};
  if (c.term) o.env.emplace_back("TERM", c.term);
  auto s = PtySession::Start(o);
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->Send("zephaniah\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  const Colour::Kind kind = c.encoding == Encoding::Rgb ? Colour::Kind::Rgb : Colour::Kind::Indexed;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      SCOPED_TRACE(::testing::Message() << "row " << row << ", column " << col);
      Cell cell = s->CellAt(row, col);
      ASSERT_EQ(cell.PcAttribute(), 0x21) << s->Dump();
      ASSERT_EQ(cell.fg.kind, kind);
      ASSERT_EQ(cell.bg.kind, kind);
      ASSERT_FALSE(cell.bold || cell.blink || cell.reverse || cell.underline);
      if (c.encoding == Encoding::Ansi) {
        ASSERT_EQ(cell.fg.index, 4);
        ASSERT_EQ(cell.bg.index, 2);
      } else if (c.encoding == Encoding::Nearest256) {
        ASSERT_EQ(cell.fg.index, 19);
        ASSERT_EQ(cell.bg.index, 34);
      } else {
        ASSERT_EQ((std::vector<int>{cell.fg.r, cell.fg.g, cell.fg.b}),
                  (std::vector<int>{0, 0, 170}));
        ASSERT_EQ((std::vector<int>{cell.bg.r, cell.bg.g, cell.bg.b}),
                  (std::vector<int>{0, 170, 0}));
      }
    }
  }
  EXPECT_EQ(s->Text(20, 29, 9), "GOOD JOB!");
}

// The colours the terminal's description gives (colors, RGB, tmux's Tc)
// and COLORTERM's say on direct colour, which wins over the description.
INSTANTIATE_TEST_SUITE_P(
    Modes, ColourModeTest,
    ::testing::Values(
        ColourCase{"xterm_256color", std::nullopt, std::nullopt, Encoding::Nearest256},
        ColourCase{"other_colorterm", std::nullopt, std::string("yes"), Encoding::Nearest256},
        ColourCase{"truecolor", std::nullopt, std::string("truecolor"), Encoding::Rgb},
        ColourCase{"24bit", std::nullopt, std::string("24bit"), Encoding::Rgb},
        ColourCase{"xterm_eight_colours", std::string("xterm"), std::nullopt, Encoding::Ansi},
        ColourCase{"screen", std::string("screen"), std::nullopt, Encoding::Ansi},
        ColourCase{"screen_truecolor", std::string("screen"), std::string("truecolor"),
                   Encoding::Rgb},
        ColourCase{"tmux_256color", std::string("tmux-256color"), std::nullopt,
                   Encoding::Nearest256},
        ColourCase{"rxvt_unicode_88", std::string("rxvt-unicode"), std::nullopt, Encoding::Ansi},
        ColourCase{"st_256color", std::string("st-256color"), std::nullopt, Encoding::Nearest256},
        ColourCase{"xterm_direct", std::string("xterm-direct"), std::nullopt, Encoding::Rgb},
        // kitty's description says direct colour by tmux's Tc flag.
        ColourCase{"kitty", std::string("xterm-kitty"), std::nullopt, Encoding::Rgb},
        ColourCase{"linux_console", std::string("linux"), std::nullopt, Encoding::Ansi},
        ColourCase{"no_description", std::string("no-such-terminal"), std::nullopt, Encoding::Ansi},
        ColourCase{"no_description_truecolor", std::string("no-such-terminal"),
                   std::string("24bit"), Encoding::Rgb}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(ScreenE2eTest, ScreenSitsAtTheTopLeftOfALargerTerminal) {
  PtyOptions o = WorkedExample();
  o.rows = 40;
  o.cols = 120;
  // A shell's leftovers outside the 80x25 area.
  o.initialScreen = "\x1b[1;90Hright of it\x1b[32;5Hbelow it\x1b[40;1H$ ";
  auto s = PtySession::Start(o);
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  EXPECT_EQ(s->Text(8, 15, 33), "What is the 36 book of the Bible?");
  for (int row = 1; row <= 40; ++row) {
    for (int col = 1; col <= 120; ++col) {
      SCOPED_TRACE(::testing::Message() << "row " << row << ", column " << col);
      Cell cell = s->CellAt(row, col);
      if (row <= 25 && col <= 80) {
        ASSERT_EQ(cell.PcAttribute(), 0x21) << s->Dump();
      } else {
        // Blank, in the terminal's own colours.
        ASSERT_EQ(cell.Text(), " ") << s->Dump();
        ASSERT_EQ(cell.bg.kind, Colour::Kind::Default);
      }
    }
  }
  s->Send("zephaniah\r");
  ASSERT_TRUE(WaitForCursorAt(*s, 22, 49));
  EXPECT_EQ(s->Text(20, 29, 9), "GOOD JOB!");
  s->Send("n\r");
  EXPECT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_EQ(s->cursor().row, 23);
  EXPECT_EQ(s->cursor().col, 1);
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(ScreenE2eTest, ResizeRepaintsTheScreen) {
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->Send("abc");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 49));
  // Shrinking shows the part around the cursor and the size needed;
  // growing back brings blanks in: only a repaint shows the question and
  // prompt whole.
  s->Resize(20, 30);
  ASSERT_TRUE(s->WaitForText(20, 1, "needs 80x25; is 30x20"));
  EXPECT_EQ(s->Text(10, 6, 24), kAnswerPrompt + "abc");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 30));
  s->Resize(25, 80);
  ASSERT_TRUE(s->WaitForText(8, 15, "What is the 36 book of the Bible?"));
  ASSERT_TRUE(EveryCellIn(*s, 0x21));
  EXPECT_EQ(s->Text(8, 15, 33), "What is the 36 book of the Bible?");
  EXPECT_EQ(s->Text(10, 25, 25), kAnswerPrompt + "abc ");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 49));
  // The entry goes on where it was.
  s->Send("\x1b[H");
  EXPECT_TRUE(WaitForCursorAt(*s, 10, 46));
}

TEST(ScreenE2eTest, TypedCharactersShowAsCodePage437Glyphs) {
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->ResetOutput();
  // Ctrl+A, D, O, P, Q, S, V, W, X, Y, Z; Ctrl+Backspace in the form that
  // tells it from Backspace; then characters that code page 437 has.
  s->Send("\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x1b[127;5u");
  s->Type(U'\u00e9');
  s->Type(U'\u00a3');
  s->Type(U'\u00bd');
  s->Type(U'\u2591');
  s->Type(U'\u03c0');
  const std::string glyphs =
      "\u263a\u2666\u263c\u25ba\u25c4\u203c\u25ac\u21a8\u2191\u2193\u2192"
      "\u2302\u00e9\u00a3\u00bd\u2591\u03c0";
  ASSERT_TRUE(s->WaitForText(10, 46, glyphs));
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 63));
  for (int col = 46; col < 63; ++col) {
    EXPECT_EQ(s->CellAt(10, col).PcAttribute(), 0x21) << "column " << col;
  }
  // A character without a code page 437 form changes nothing, silently.
  s->Type(U'\u20ac');
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  EXPECT_EQ(s->Text(10, 46, 18), glyphs + " ");
  EXPECT_EQ(s->cursor().col, 63);
  EXPECT_EQ(s->bellCount(), 0);
  // None of the typed control bytes went to the terminal as such.
  for (char raw : std::string("\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x7f")) {
    EXPECT_EQ(s->output().find(raw), std::string::npos)
        << "raw byte " << static_cast<int>(raw) << " in the output";
  }
  s->Send("\r");
  EXPECT_TRUE(s->WaitForText(20, 30, "SORRY TRY AGAIN"));
}

TEST(ScreenE2eTest, PastedEscapeSequencesNeverReachTheTerminal) {
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->ResetOutput();
  // A title change, a colour change, a C1 introducer and a screen clear,
  // pasted into the answer, then a plain character to wait for.
  s->Send(
      "\x1b]0;pwned\x07\x1b[31m\xc2\x9b"
      "2J\x1b[2J\x1b[?1049hQ");
  ASSERT_TRUE(s->WaitForScreenText("Q"));
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  const std::string& out = s->output();
  for (const char* forbidden : {"\x1b]", "pwned\x07", "\x1b[31m", "\xc2\x9b",
                                "\x9b"
                                "2J",
                                "\x1b[?1049h"}) {
    EXPECT_EQ(out.find(forbidden), std::string::npos)
        << "the program passed on what was typed: " << ::testing::PrintToString(out);
  }
  EXPECT_FALSE(s->altScreenActive());
  // The quiz's screen is still there, in its colours.
  EXPECT_EQ(s->Text(8, 15, 33), "What is the 36 book of the Bible?");
  EXPECT_EQ(s->Text(10, 25, 21), kAnswerPrompt);
  EXPECT_EQ(s->CellAt(1, 1).PcAttribute(), 0x21);
  EXPECT_EQ(s->CellAt(10, 46).PcAttribute(), 0x21);
}

/// Cooked settings as a user's shell might have changed them, so that
/// "given back" cannot pass by setting the kernel's defaults.
termios UnusualCookedSettings() {
  int master = -1, slave = -1;
  termios t{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &t);
    close(master);
    close(slave);
  }
  t.c_iflag |= IUTF8 | IXANY;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  t.c_cc[VERASE] = 8;
  t.c_cc[VINTR] = 7;
  t.c_cc[VMIN] = 3;
  return t;
}

enum class WayOut { Decline, BreakAndKey, Sigterm, Sighup };

struct WayOutCase {
  const char* name;
  WayOut way;
  bool unusualSettings;
};

void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

class GivenBackTest : public ::testing::TestWithParam<WayOutCase> {};

TEST_P(GivenBackTest, TerminalIsGivenBackWithTheTextLeftOnScreen) {
  const WayOutCase& c = GetParam();
  PtyOptions o = WorkedExample();
  if (c.unusualSettings) o.settings = UnusualCookedSettings();
  auto s = PtySession::Start(o);
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  // While the quiz runs the terminal is in raw mode, without echo.
  termios running = s->CurrentSettings();
  EXPECT_FALSE(running.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(running.c_iflag & IXON);
  // The cursor in the colour of the text it stands on, as the PC draws it.
  EXPECT_EQ(s->cursor().colour, "#0000aa");

  ExitStatus status;
  switch (c.way) {
    case WayOut::Decline:
      s->Send("zephaniah\r");
      ASSERT_TRUE(WaitForCursorAt(*s, 22, 49));
      s->Send("n\r");
      status = s->WaitForExit();
      EXPECT_TRUE(status.ExitedWith(0)) << status.Describe();
      break;
    case WayOut::BreakAndKey:
      s->Send("ab\x03");
      ASSERT_TRUE(s->WaitForText(11, 1, kHitAnyKey));
      ASSERT_TRUE(WaitUntilReadingKeys(*s));
      s->Send("x");
      status = s->WaitForExit();
      EXPECT_TRUE(status.ExitedWith(0)) << status.Describe();
      break;
    case WayOut::Sigterm:
    case WayOut::Sighup: {
      int signal = c.way == WayOut::Sigterm ? SIGTERM : SIGHUP;
      s->Kill(signal);
      status = s->WaitForExit();
      // It ends as that signal ends a process.
      EXPECT_TRUE(status.finished);
      EXPECT_FALSE(status.exited) << status.Describe();
      EXPECT_EQ(status.signal, signal) << status.Describe();
      break;
    }
  }
  EXPECT_TRUE(TerminalGivenBack(*s)) << s->Dump();
  // The text and its colours stay.
  EXPECT_EQ(s->Text(8, 15, 33), "What is the 36 book of the Bible?");
  EXPECT_EQ(s->CellAt(8, 15).PcAttribute(), 0x21);
  EXPECT_EQ(s->CellAt(1, 1).PcAttribute(), 0x21);
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, GivenBackTest,
    ::testing::Values(WayOutCase{"decline", WayOut::Decline, false},
                      WayOutCase{"decline_unusual_settings", WayOut::Decline, true},
                      WayOutCase{"break_and_key", WayOut::BreakAndKey, false},
                      WayOutCase{"break_unusual_settings", WayOut::BreakAndKey, true},
                      WayOutCase{"sigterm", WayOut::Sigterm, false},
                      WayOutCase{"sighup_unusual_settings", WayOut::Sighup, true}),
    [](const ::testing::TestParamInfo<WayOutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
