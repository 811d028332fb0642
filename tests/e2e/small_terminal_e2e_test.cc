// The quiz on terminals smaller than its 80x25 screen: after every step of
// a question the cursor and the prompt it belongs to are on the terminal,
// the last row says what size is needed, the shell's prompt comes where
// the quiz's cursor was, and a resize to 80x25 shows every cell again.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

struct Size {
  int rows;
  int cols;
  const char* notice;
};

void PrintTo(const Size& size, std::ostream* os) { *os << size.cols << "x" << size.rows; }

class SmallTerminalTest : public ::testing::TestWithParam<Size> {};

/// Waits until the terminal's cursor is shown with `text` just left of it
/// on its row, and the notice on the last row.
::testing::AssertionResult WaitForPromptAtCursor(PtySession& s, const std::string& text,
                                                 const Size& size) {
  return s.WaitFor(
      [&] {
        Cursor c = s.cursor();
        if (!c.visible || c.row < 1 || c.row >= size.rows || c.col > size.cols) return false;
        const int from = c.col - static_cast<int>(text.size());
        return from >= 1 && s.Text(c.row, from, static_cast<int>(text.size())) == text &&
               s.Text(size.rows, 1, static_cast<int>(std::string(size.notice).size())) ==
                   size.notice;
      },
      "\"" + text + "\" left of the cursor");
}

/// The worked example on a terminal of `size`.
std::unique_ptr<PtySession> StartOn(const Size& size) {
  PtyOptions o = WorkedExample();
  o.rows = size.rows;
  o.cols = size.cols;
  return PtySession::Start(o);
}

TEST_P(SmallTerminalTest, ThePromptAndTheCursorStayInSight) {
  const Size size = GetParam();
  auto s = StartOn(size);

  // The question, waiting for the answer.
  ASSERT_TRUE(WaitForPromptAtCursor(*s, kAnswerPrompt, size)) << s->Dump();
  EXPECT_NE(s->ScreenText().find("book of the"), std::string::npos)
      << "the question shows with its prompt\n"
      << s->Dump();
  const Cell notice = s->CellAt(size.rows, 1);
  EXPECT_EQ(notice.PcAttribute(), 0x70) << "black on light grey";

  // Typing.
  s->Send("zeph");
  ASSERT_TRUE(WaitForPromptAtCursor(*s, "answer: zeph", size)) << s->Dump();

  // A wrong answer: "Redo from start" and the prompt again, lower down.
  s->Send(",\r");
  ASSERT_TRUE(WaitForPromptAtCursor(*s, kAnswerPrompt, size)) << s->Dump();
  EXPECT_EQ(s->cursor().col, 22) << "the new prompt stands at the screen's left edge";
  EXPECT_NE(s->ScreenText().find("Redo from start"), std::string::npos) << s->Dump();

  // The verdict and the go-again prompt.
  s->Send("zephaniah\r");
  ASSERT_TRUE(WaitForPromptAtCursor(*s, "(y/n)? ", size)) << s->Dump();
  EXPECT_NE(s->ScreenText().find("GOOD JOB!"), std::string::npos) << s->Dump();

  // The end: the terminal's cursor where the view shows the quiz's, on a
  // row of its own below the quiz's last text.
  s->Send("n\r");
  ASSERT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_TRUE(TerminalGivenBack(*s));
  const Cursor end = s->cursor();
  EXPECT_LT(end.row, size.rows);
  EXPECT_EQ(end.col, 1);
  EXPECT_EQ(s->Text(end.row, 1, size.cols), std::string(size.cols, ' '))
      << "the shell's prompt covers nothing\n"
      << s->Dump();
  EXPECT_NE(s->Text(end.row - 1, 1, size.cols).find("Would you like"), std::string::npos)
      << "the go-again prompt just above\n"
      << s->Dump();
}

TEST_P(SmallTerminalTest, AResizeTo80x25ShowsEveryCell) {
  const Size size = GetParam();
  auto s = StartOn(size);
  ASSERT_TRUE(WaitForPromptAtCursor(*s, kAnswerPrompt, size)) << s->Dump();
  s->Send("abc");
  ASSERT_TRUE(WaitForPromptAtCursor(*s, "answer: abc", size)) << s->Dump();
  s->Resize(25, 80);
  // Before the repaint, the emulator keeps what the smaller terminal
  // showed (the notice included) and blanks in its own colours around it.
  ASSERT_TRUE(s->WaitFor([&] { return bool(EveryCellIn(*s, 0x21)); }, "every cell blue on green"));
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 49));
  EXPECT_EQ(s->Text(8, 15, 33), "What is the 36 book of the Bible?");
  EXPECT_EQ(s->Text(10, 25, 24), kAnswerPrompt + "abc");
  EXPECT_EQ(s->RowText(size.rows), kBlankRow) << "no notice";
  EXPECT_EQ(s->RowText(25), kBlankRow);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallTerminalTest,
    ::testing::Values(Size{20, 60, "bookquiz needs 80x25; this terminal is 60x20"},
                      Size{12, 40, "bookquiz needs 80x25; this is 40x12"},
                      Size{24, 80, "bookquiz needs 80x25; this terminal is 80x24"}),
    [](const ::testing::TestParamInfo<Size>& info) {
      return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
    });

}  // namespace
}  // namespace e2e
