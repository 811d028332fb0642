// The editing keys as each kind of terminal sends them, in the keypad mode
// the program sets from the terminal's description (smkx at the start,
// rmkx at the end), read back through libvterm. The byte forms are those
// the terminals send, written out here from their keyboard handling, not
// taken from the terminfo database the program reads.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

/// What one terminal sends for the editing keys while its keypad-transmit
/// mode is on (where it has one).
struct TerminalKeys {
  const char* name;
  std::string term;
  std::string keypadOn;   ///< what the program must turn the mode on with
  std::string keypadOff;  ///< and off again at the end
  std::string left, right, home, end, ins, del;
  std::string ctrlLeft, ctrlRight, ctrlEnd;
  std::string backspace;
  std::string keypadOne;  ///< the numeric keypad's 1
  /// Whether the terminal is known to set the cursor's shape (its
  /// description's Ss, or its name): only then does insert mode show as a
  /// block.
  bool shapes;
  /// The style the shape is given back in at the end: the description's
  /// Se, else the terminal's default (the empty parameter); "none" where
  /// the shape is never set.
  std::string reset;
};

void PrintTo(const TerminalKeys& t, std::ostream* os) { *os << t.name; }

struct Step {
  const char* what;
  std::string keys;
  std::string line;  ///< shown from row 10, column 46
  int cursor;        ///< index into the line
  CursorShape shape;
};

class TerminalKeysTest : public ::testing::TestWithParam<TerminalKeys> {};

TEST_P(TerminalKeysTest, EveryEditingKeyActs) {
  const TerminalKeys& t = GetParam();
  const CursorShape kOver = CursorShape::Underline;
  const CursorShape kIns = CursorShape::Block;
  const std::vector<Step> steps = {
      {"typing", "abc def", "abc def", 7, kOver},
      {"Left", t.left, "abc def", 6, kOver},
      {"Ctrl+Left", t.ctrlLeft, "abc def", 4, kOver},
      {"Ctrl+Left to the start", t.ctrlLeft, "abc def", 0, kOver},
      {"End", t.end, "abc def", 7, kOver},
      {"Home", t.home, "abc def", 0, kOver},
      {"Del", t.del, "bc def", 0, kOver},
      {"Ins", t.ins, "bc def", 0, kIns},
      {"typing in insert mode", "X", "Xbc def", 1, kIns},
      {"Ctrl+Right", t.ctrlRight, "Xbc def", 4, kOver},
      {"typing over", "Y", "Xbc Yef", 5, kOver},
      {"Right", t.right, "Xbc Yef", 6, kOver},
      {"Backspace", t.backspace, "Xbc Yf", 5, kOver},
      {"Home and two Rights", t.home + t.right + t.right, "Xbc Yf", 2, kOver},
      {"Ctrl+End", t.ctrlEnd, "Xb", 2, kOver},
      {"the keypad's 1 types a digit", t.keypadOne, "Xb1", 3, kOver},
  };
  PtyOptions o = WorkedExample();
  o.env = {{"TERM", t.term}};
  auto s = PtySession::Start(o);
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  if (!t.keypadOn.empty()) {
    EXPECT_NE(s->output().find(t.keypadOn), std::string::npos)
        << "the keypad-transmit mode is turned on";
  }
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    s->Send(step.keys);
    const std::string shown = step.line + std::string(16 - step.line.size(), ' ');
    ASSERT_TRUE(s->WaitFor(
        [&] {
          Cursor c = s->cursor();
          return s->Text(10, 46, 16) == shown && c.visible && c.row == 10 &&
                 c.col == 46 + step.cursor && (!t.shapes || c.shape == step.shape);
        },
        "line \"" + step.line + "\", cursor at index " + std::to_string(step.cursor)));
  }
  EXPECT_EQ(s->bellCount(), 0) << "no key was taken for another";
  s->Send("\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  EXPECT_EQ(s->Text(20, 30, 15), "SORRY TRY AGAIN");
  s->Send("n\r");
  EXPECT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_TRUE(TerminalGivenBack(*s));
  EXPECT_EQ(LastCursorStyle(s->output()), t.reset)
      << (t.shapes ? "the terminal's own shape back" : "no shape control it lacks");
  if (!t.keypadOff.empty()) {
    const std::string& out = s->output();
    ASSERT_GE(out.size(), t.keypadOff.size());
    EXPECT_EQ(out.substr(out.size() - t.keypadOff.size()), t.keypadOff)
        << "the keypad back in its normal mode, last";
  }
}

// xterm, st, screen and tmux put the cursor keys in application mode
// (SS3) with smkx; rxvt-unicode's smkx is the keypad alone. The Linux
// console and the VT220 have no keypad-transmit mode and no Ctrl form of
// the cursor keys: there the key table's other keys (Ctrl+B, Ctrl+F,
// Ctrl+E) stand in for Ctrl+Left, Ctrl+Right and Ctrl+End, and the
// VT220's Find and Select keys for Home and End. A TERM without a
// description gets xterm's normal forms. rxvt-unicode's description
// cannot set the shape, but the terminal does (DECSCUSR), as libvterm,
// and takes its own steady block back by style 2 (its 0 is a blinking one).
const std::string kXtermMode = "\x1b[?1h\x1b=";
const std::string kXtermModeOff = "\x1b[?1l\x1b>";
INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalKeysTest,
    ::testing::Values(
        TerminalKeys{"xterm_256color", "xterm-256color", kXtermMode, kXtermModeOff, "\x1bOD",
                     "\x1bOC", "\x1bOH", "\x1bOF", "\x1b[2~", "\x1b[3~", "\x1b[1;5D", "\x1b[1;5C",
                     "\x1b[1;5F", "\x7f", "\x1bOq", true, "2"},
        TerminalKeys{"st", "st", kXtermMode, kXtermModeOff, "\x1bOD", "\x1bOC", "\x1b[1~",
                     "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5F", "\x7f",
                     "\x1bOq", true, "2"},
        // st with its keypad-transmit mode off (before the program's smkx
        // reaches it): Ins is ESC [ 4 h, Del ESC [ P, Ctrl+End ESC [ J.
        TerminalKeys{"st_keypad_off", "st-256color", kXtermMode, kXtermModeOff, "\x1b[D", "\x1b[C",
                     "\x1b[H", "\x1b[4~", "\x1b[4h", "\x1b[P", "\x1b[1;5D", "\x1b[1;5C", "\x1b[J",
                     "\x7f", "1", true, "2"},
        TerminalKeys{"screen", "screen", kXtermMode, kXtermModeOff, "\x1bOD", "\x1bOC", "\x1b[1~",
                     "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5F", "\x7f",
                     "\x1bOq", false, "none"},
        TerminalKeys{"tmux", "tmux", kXtermMode, kXtermModeOff, "\x1bOD", "\x1bOC", "\x1b[1~",
                     "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5F", "\x7f",
                     "\x1bOq", true, "2"},
        TerminalKeys{"rxvt_unicode", "rxvt-unicode", "\x1b=", "\x1b>", "\x1b[D", "\x1b[C",
                     "\x1b[7~", "\x1b[8~", "\x1b[2~", "\x1b[3~", "\x1bOd", "\x1bOc", "\x1b[8^",
                     "\x7f", "\x1bOq", true, "2"},
        TerminalKeys{"linux", "linux", "", "", "\x1b[D", "\x1b[C", "\x1b[1~", "\x1b[4~", "\x1b[2~",
                     "\x1b[3~", "\x02", "\x06", "\x05", "\x7f", "1", false, "none"},
        TerminalKeys{"vt220", "vt220", "", "", "\x1b[D", "\x1b[C", "\x1b[1~", "\x1b[4~", "\x1b[2~",
                     "\x1b[3~", "\x02", "\x06", "\x05", "\x08", "1", false, "none"},
        TerminalKeys{"no_description", "no-such-terminal", "", "", "\x1b[D", "\x1b[C", "\x1b[H",
                     "\x1b[F", "\x1b[2~", "\x1b[3~", "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5F", "\x7f",
                     "1", true, ""}),
    [](const ::testing::TestParamInfo<TerminalKeys>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace e2e
