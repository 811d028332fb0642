// The real bookquiz with its standard handles redirected: exact bytes on
// standard output, the end of input and the break byte; and the mixed
// cases, where one handle is a terminal and the screen shows its share.
//
// With the clock frozen at 13:45:27.38 the first question asks book 36 and
// the second, from the same seed but the generator's kept low byte, book 30.

#include <termios.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

const std::string kQuestion36 = "What is the 36 book of the Bible?\r\n";

RedirectedRun RunQuiz(const std::string& input) {
  RedirectOptions o;
  o.stdinBytes = input;
  o.faketime = FrozenClock(13, 45, 27, 38);
  return RunRedirected(o);
}

TEST(RedirectedE2eTest, WholeSessionBytes) {
  // A refused line, editing bytes (8 Backspace, 27 Esc), blanks around the
  // reply, a wrong answer and a capital N.
  RedirectedRun run = RunQuiz("a,b\rzepx\bhaniah\r y \rjunk\x1bgenesis\rN\rnever read\r");
  EXPECT_TRUE(run.status.ExitedWith(0)) << run.status.Describe();
  EXPECT_EQ(run.stdoutBytes,
            kQuestion36 +  //
                kAnswerPrompt +
                "a,b\r\n"                //
                "\r\n"                   //
                "Redo from start\r\n" +  //
                kAnswerPrompt +
                "zephaniah\r\n"    //
                "GOOD JOB!\r\n" +  //
                kAgainPrompt +
                " y \r\n"                                  //
                "What is the 30 book of the Bible?\r\n" +  //
                kAnswerPrompt +
                "genesis\r\n"            //
                "SORRY TRY AGAIN\r\n" +  //
                kAgainPrompt +
                "N\r\n");
  EXPECT_EQ(run.stderrBytes, "");
}

struct EndOfInputCase {
  const char* name;
  std::string input;
  std::string beforeReport;  ///< everything written before the report
};

void PrintTo(const EndOfInputCase& c, std::ostream* os) { *os << c.name; }

class EndOfInputTest : public ::testing::TestWithParam<EndOfInputCase> {};

TEST_P(EndOfInputTest, ReportsInputPastEndOfFileOnALineOfItsOwn) {
  const EndOfInputCase& c = GetParam();
  RedirectedRun run = RunQuiz(c.input);
  EXPECT_TRUE(run.status.ExitedWith(0)) << run.status.Describe();
  const std::string& out = run.stdoutBytes;
  ASSERT_EQ(out.substr(0, c.beforeReport.size()), c.beforeReport) << out;
  std::string report = out.substr(c.beforeReport.size());
  // Line end, the report, line end; no key wait, nothing else.
  EXPECT_EQ(report.size(), 2 + kInputPastEndLength + 2) << report;
  EXPECT_EQ(report.substr(0, 2), "\r\n") << report;
  EXPECT_EQ(FindInputPastEndReport(report), 2u) << report;
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n") << report;
  EXPECT_EQ(run.stderrBytes, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EndOfInputTest,
    ::testing::Values(
        EndOfInputCase{"empty", "", kQuestion36 + kAnswerPrompt},
        EndOfInputCase{"in_the_answer", "zeph", kQuestion36 + kAnswerPrompt},
        EndOfInputCase{"before_the_reply", "zephaniah\r",
                       kQuestion36 + kAnswerPrompt + "zephaniah\r\nGOOD JOB!\r\n" + kAgainPrompt},
        EndOfInputCase{"in_the_reply", "zephaniah\rye",
                       kQuestion36 + kAnswerPrompt + "zephaniah\r\nGOOD JOB!\r\n" + kAgainPrompt},
        // Only a carriage return ends a line.
        EndOfInputCase{"line_feed_endings", "zephaniah\nn\n", kQuestion36 + kAnswerPrompt}),
    [](const ::testing::TestParamInfo<EndOfInputCase>& info) {
      return std::string(info.param.name);
    });

TEST(RedirectedE2eTest, ReportLocationIsTheSameForTheSameEntry) {
  std::string first = RunQuiz("").stdoutBytes;
  std::string second = RunQuiz("zephaniah\ry\r").stdoutBytes;
  size_t firstAt = FindInputPastEndReport(first);
  size_t secondAt = FindInputPastEndReport(second);
  ASSERT_NE(firstAt, std::string::npos) << first;
  ASSERT_NE(secondAt, std::string::npos) << second;
  EXPECT_EQ(second.substr(secondAt, kInputPastEndLength),
            first.substr(firstAt, kInputPastEndLength));
  EXPECT_NE(second.find("What is the 30 book of the Bible?\r\n" + kAnswerPrompt +
                        "\r\nInput past end of file"),
            std::string::npos)
      << second;
}

TEST(RedirectedE2eTest, BreakByteEndsWithoutAKeyWait) {
  struct Case {
    std::string input, output;
  };
  for (const Case& c : std::vector<Case>{
           {"zeph\x03more\r", kQuestion36 + kAnswerPrompt + "*Break*"},
           {"zephaniah\rab\x03n\r",
            kQuestion36 + kAnswerPrompt + "zephaniah\r\nGOOD JOB!\r\n" + kAgainPrompt + "*Break*"},
       }) {
    RedirectedRun run = RunQuiz(c.input);
    EXPECT_TRUE(run.status.ExitedWith(0)) << run.status.Describe();
    EXPECT_EQ(run.stdoutBytes, c.output);
    EXPECT_EQ(run.stderrBytes, "");
  }
}

// Standard input from a pipe, standard output the terminal: the screen
// shows everything, the echo of the piped keys included.
PtyOptions PipedInput(const std::string& bytes) {
  PtyOptions o = WorkedExample();
  o.stdinBytes = bytes;
  return o;
}

TEST(RedirectedE2eTest, PipedInputIsEchoedOnTheScreen) {
  auto s = PtySession::Start(PipedInput("zepx\bhaniah\rn\r"));
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_EQ(s->Text(8, 15, 33), "What is the 36 book of the Bible?");
  EXPECT_EQ(s->Text(10, 25, 31), kAnswerPrompt + "zephaniah ");
  EXPECT_EQ(s->Text(20, 29, 9), "GOOD JOB!");
  EXPECT_EQ(s->Text(22, 15, 36), kAgainPrompt + "n ");
  EXPECT_EQ(s->CellAt(1, 1).PcAttribute(), 0x21);
  EXPECT_EQ(s->cursor().row, 23);
  EXPECT_EQ(s->cursor().col, 1);
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(RedirectedE2eTest, PipedInputEndingShowsTheReportOnTheScreen) {
  auto s = PtySession::Start(PipedInput("zeph"));
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_EQ(s->Text(10, 25, 26), kAnswerPrompt + "zeph ");
  std::string row11 = s->RowText(11);
  EXPECT_NE(FindInputPastEndReport(row11), std::string::npos) << s->Dump();
  EXPECT_EQ(row11.find("Input past end of file"), 0u) << row11;
  // No key wait: input is not the keyboard.
  EXPECT_EQ(s->ScreenText().find("Hit any key"), std::string::npos);
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(RedirectedE2eTest, PipedBreakByteShowsBreakWithoutAKeyWait) {
  auto s = PtySession::Start(PipedInput("abc\x03"));
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_EQ(s->Text(10, 25, 32), kAnswerPrompt + "abc*Break* ");
  EXPECT_EQ(s->RowText(11), kBlankRow);
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(RedirectedE2eTest, RedirectedOutputGetsTheLinesWhileTheScreenShowsTheEcho) {
  PtyOptions o = WorkedExample();
  o.stdoutPipe = true;
  auto s = PtySession::Start(o);
  // Colours, clearing and cursor placement still act on the terminal; the
  // texts go to standard output, so the editor waits at row 10, column 25.
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 25));
  EXPECT_EQ(s->CellAt(1, 1).PcAttribute(), 0x21);
  EXPECT_EQ(s->RowText(8), kBlankRow);
  // The keyboard is the same terminal that shows the screen (reached as
  // /dev/tty): it must be in raw mode all the same, or Enter arrives as a
  // line feed and Ctrl+C, Ctrl+Z and Ctrl+S act in the kernel.
  termios running = s->CurrentSettings();
  ASSERT_FALSE(running.c_iflag & (ICRNL | IXON)) << std::hex << running.c_iflag;
  ASSERT_FALSE(running.c_lflag & (ICANON | ECHO | ISIG)) << std::hex << running.c_lflag;
  s->Send("zepx");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 29));
  s->Send("\x7fhaniah");
  ASSERT_TRUE(s->WaitForText(10, 25, "zephaniah"));
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 34));
  // The line goes out only at Enter.
  EXPECT_EQ(s->stdoutBytes(), kQuestion36 + kAnswerPrompt);

  s->Send("\r");
  ASSERT_TRUE(WaitForCursorAt(*s, 22, 15));
  EXPECT_EQ(s->RowText(20), kBlankRow);
  s->Send("n\r");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_EQ(s->stdoutBytes(), kQuestion36 + kAnswerPrompt + "zephaniah\r\n" + "GOOD JOB!\r\n" +
                                  kAgainPrompt + "n\r\n");
  EXPECT_EQ(s->Text(10, 25, 10), "zephaniah ");
  EXPECT_EQ(s->Text(22, 15, 2), "n ");
  EXPECT_EQ(s->cursor().row, 23);
  EXPECT_EQ(s->cursor().col, 1);
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(RedirectedE2eTest, RedirectedOutputBreakHasNoKeyWait) {
  PtyOptions o = WorkedExample();
  o.stdoutPipe = true;
  auto s = PtySession::Start(o);
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 25));
  s->Send("ab");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 27));
  s->Send("\x03");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_EQ(s->stdoutBytes(), kQuestion36 + kAnswerPrompt + "*Break*");
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(RedirectedE2eTest, BothRedirectedBesideATerminalEchoNothing) {
  PtyOptions o = PipedInput("zephaniah\rn\r");
  o.stdoutPipe = true;
  auto s = PtySession::Start(o);
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_EQ(s->stdoutBytes(), kQuestion36 + kAnswerPrompt + "zephaniah\r\n" + "GOOD JOB!\r\n" +
                                  kAgainPrompt + "n\r\n");
  // The controlling terminal shows the cleared screen and nothing typed.
  EXPECT_EQ(s->CellAt(1, 1).PcAttribute(), 0x21);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s->RowText(row), kBlankRow) << "row " << row;
  }
  EXPECT_TRUE(TerminalGivenBack(*s));
}

}  // namespace
}  // namespace e2e
