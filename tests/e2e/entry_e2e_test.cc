// The answer line editor on a real terminal: keys as a terminal sends them
// (escape sequences, 127 for Backspace, a lone Esc), raw mode, the break
// key and the closing key wait, read back through libvterm.

#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

/// The quiz waiting at its first answer entry (row 10, typing from 46).
std::unique_ptr<PtySession> AtAnswerEntry() {
  auto s = PtySession::Start(WorkedExample());
  EXPECT_TRUE(WaitForAnswerEntry(*s));
  return s;
}

struct EditStep {
  const char* what;
  std::string keys;   ///< bytes as the terminal sends them
  std::string line;   ///< the line shown from row 10, column 46
  int cursor;         ///< index into the line
  CursorShape shape;  ///< underline: overtype, block: insert
  int bells;          ///< bells so far
};

TEST(EntryE2eTest, TypingAndEditingKeysAsTheTerminalSendsThem) {
  const CursorShape kOver = CursorShape::Underline;
  const CursorShape kIns = CursorShape::Block;
  const std::vector<EditStep> steps = {
      {"typing", "abc def", "abc def", 7, kOver, 0},
      {"Left", "\x1b[D", "abc def", 6, kOver, 0},
      {"Ctrl+Left as CSI 1;5D", "\x1b[1;5D", "abc def", 4, kOver, 0},
      {"Ctrl+Left to the start", "\x1b[1;5D", "abc def", 0, kOver, 0},
      {"End", "\x1b[F", "abc def", 7, kOver, 0},
      {"Home", "\x1b[H", "abc def", 0, kOver, 0},
      {"Del", "\x1b[3~", "bc def", 0, kOver, 0},
      {"Ins", "\x1b[2~", "bc def", 0, kIns, 0},
      {"typing in insert mode", "X", "Xbc def", 1, kIns, 0},
      {"Ctrl+Right ends insert mode", "\x1b[1;5C", "Xbc def", 4, kOver, 0},
      {"typing over", "Y", "Xbc Yef", 5, kOver, 0},
      {"Up sounds the bell", "\x1b[A", "Xbc Yef", 5, kOver, 1},
      {"F1 does nothing", "\x1bOP", "Xbc Yef", 5, kOver, 1},
      {"Backspace as 127", "\x7f", "Xbc ef", 4, kOver, 1},
      {"Backspace as 8", "\x08", "Xbcef", 3, kOver, 1},
      {"Right in the SS3 form", "\x1bOC", "Xbcef", 4, kOver, 1},
      {"Right at the end puts a blank in", "\x1b[F\x1b[C", "Xbcef ", 6, kOver, 1},
      {"Home in the SS3 form, two Rights", "\x1bOH\x1b[C\x1b[C", "Xbcef ", 2, kOver, 1},
      {"Ctrl+End as CSI 1;5F", "\x1b[1;5F", "Xb", 2, kOver, 1},
      {"Tab to the next stop", "\t", "Xb      ", 8, kOver, 1},
      {"Esc alone, after the timeout", "\x1b", "", 0, kOver, 1},
      {"typing again", "zephaniah", "zephaniah", 9, kOver, 1},
  };
  auto s = AtAnswerEntry();
  for (const EditStep& step : steps) {
    SCOPED_TRACE(step.what);
    s->Send(step.keys);
    // A row of 16 cells shows the line and the blanks over what it gave up.
    // Keys are handled in order, so a step that shows nothing (F1) is
    // checked by the next one: a stray bell would be counted there.
    std::string shown = step.line + std::string(16 - step.line.size(), ' ');
    ASSERT_TRUE(s->WaitFor(
        [&] {
          Cursor c = s->cursor();
          return s->Text(10, 46, 16) == shown && c.visible && c.row == 10 &&
                 c.col == 46 + step.cursor && c.shape == step.shape && s->bellCount() == step.bells;
        },
        "line \"" + step.line + "\", cursor at index " + std::to_string(step.cursor)));
  }
  // The line the editor holds is the one the screen shows: it is judged.
  s->Send("\r");
  ASSERT_TRUE(s->WaitForText(20, 29, "GOOD JOB!"));
}

TEST(EntryE2eTest, LineRunsOnPastColumn80AndLeftComesBack) {
  auto s = AtAnswerEntry();
  const std::string row10 = "abcdefghijklmnopqrstuvwxyz012345678";  // 35
  s->Send(row10);
  // The text ends in column 80: the cursor goes to column 1 of row 11.
  ASSERT_TRUE(WaitForCursorAt(*s, 11, 1));
  EXPECT_EQ(s->Text(10, 46, 35), row10);
  EXPECT_EQ(s->RowText(11), kBlankRow);
  s->Send("XY");
  ASSERT_TRUE(WaitForCursorAt(*s, 11, 3));
  EXPECT_EQ(s->Text(11, 1, 3), "XY ");
  s->Send("\x1b[D\x1b[D");
  ASSERT_TRUE(WaitForCursorAt(*s, 11, 1));
  // Left from column 1 goes to column 80 of the row above.
  s->Send("\x1b[D");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 80));
  // Deleting under the cursor pulls the next row's text back.
  s->Send("\x1b[3~");
  ASSERT_TRUE(s->WaitForText(10, 78, "67X"));
  EXPECT_EQ(s->Text(11, 1, 3), "Y  ");
  EXPECT_EQ(s->cursor().row, 10);
  EXPECT_EQ(s->cursor().col, 80);
}

TEST(EntryE2eTest, SignalAndFlowControlKeysReachTheEditor) {
  auto s = AtAnswerEntry();
  // Ctrl+Z, Ctrl+S, Ctrl+Q, Ctrl+V, Ctrl+O are characters of the line;
  // Ctrl+\ is Right, which at the end puts a blank in. A terminal in cooked
  // mode would stop, freeze the output, or kill the program instead.
  s->Send("\x1a\x13\x11\x16\x0f\x1c");
  ASSERT_TRUE(s->WaitForText(10, 46, "\u2192\u203c\u25c4\u25ac\u263c "));
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 52));
  // Still reading keys, and still drawing.
  s->Send("\x1b[H");
  EXPECT_TRUE(WaitForCursorAt(*s, 10, 46));
  EXPECT_TRUE(s->Running());
}

TEST(EntryE2eTest, CtrlTShowsTheKeyLabelsOnRow25AndTheNextClearKeepsThem) {
  std::string labels;
  for (int k = 1; k <= 10; ++k) {
    std::string number = std::to_string(k);
    labels += number + std::string(8 - number.size(), ' ');
  }
  auto s = AtAnswerEntry();
  s->Send("ab\x14");
  ASSERT_TRUE(s->WaitForText(25, 1, labels));
  EXPECT_EQ(s->CellAt(25, 1).PcAttribute(), 0x21);
  EXPECT_EQ(s->CellAt(25, 80).PcAttribute(), 0x21);
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 48));
  s->Send("\x14");
  ASSERT_TRUE(s->WaitForText(25, 1, kBlankRow));
  s->Send("\x14\r");
  ASSERT_TRUE(WaitForCursorAt(*s, 22, 49));
  s->Send("y\r");
  // The next question's clear draws the labels again.
  ASSERT_TRUE(s->WaitFor([&] { return s->RowText(22) == kBlankRow; }, "the next question"));
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 46));
  EXPECT_EQ(s->RowText(25), labels);
}

TEST(EntryE2eTest, CtrlCBreaksAfterTheTextAndOneKeyEndsTheWait) {
  auto s = AtAnswerEntry();
  s->Send("abc");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 49));
  s->Send("\x1b[D\x1b[D");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 47));
  // The break moves to the end of the text first. The two keys typed with
  // it are discarded and do not end the wait.
  s->Send("\x03zz");
  ASSERT_TRUE(s->WaitForText(11, 1, kHitAnyKey));
  EXPECT_EQ(s->Text(10, 25, 32), kAnswerPrompt + "abc*Break* ");
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  ASSERT_TRUE(s->Running());
  EXPECT_EQ(s->Text(11, 32, 10), std::string(10, ' '));

  s->Type(U'q');
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  // Not echoed; a line end follows.
  EXPECT_EQ(s->RowText(11), kHitAnyKey + std::string(49, ' '));
  EXPECT_EQ(s->RowText(12), kBlankRow);
  EXPECT_EQ(s->cursor().row, 12);
  EXPECT_EQ(s->cursor().col, 1);
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(EntryE2eTest, SigintFromOutsideActsAsTheBreakKey) {
  auto s = AtAnswerEntry();
  s->Send("abc");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 49));
  s->Kill(SIGINT);
  ASSERT_TRUE(s->WaitForText(11, 1, kHitAnyKey));
  EXPECT_EQ(s->Text(10, 46, 11), "abc*Break* ");
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  s->Send("\r");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_EQ(s->cursor().row, 12);
  EXPECT_TRUE(TerminalGivenBack(*s));
}

}  // namespace
}  // namespace e2e
