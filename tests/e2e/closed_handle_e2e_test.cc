// The real bookquiz started from a shell with a standard handle closed
// (`<&-`, `>&-`, `2>&-`): nothing of the program's own may take the
// closed descriptor's place.
//
// These runs go on the real clock: a preloaded library (the frozen clock's)
// opens files of its own before the program starts, and would take the
// closed descriptor itself.

#include <string>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

/// "<&-": sh -c 'exec "$0" <&-' bookquiz.
std::vector<std::string> FromShell(const std::string& redirections,
                                   const std::string& prelude = "") {
  return {"/bin/sh", "-c", prelude + "exec \"$0\" " + redirections, BookquizPath()};
}

/// Whether `text` holds a question of the quiz ("What is the N book of the
/// Bible?") followed by `after`.
bool HoldsQuestionThen(const std::string& text, const std::string& after) {
  const size_t at = text.find("What is the ");
  if (at == std::string::npos) return false;
  const size_t end = text.find(" book of the Bible?", at);
  return end != std::string::npos && end - at <= 15 &&
         text.compare(end + 19, after.size(), after) == 0;
}

TEST(ClosedHandleE2eTest, ClosedInputIsAnInputThatHasEnded) {
  // The wake-up pipe used to take descriptor 0 and be read as the
  // keyboard: the run waited for ever.
  PtyOptions o;
  o.argv = FromShell("<&-");
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForScreenText("Input past end of file in module BOOKQUIZ at address"));
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_TRUE(HoldsQuestionThen(s->RowText(8), "")) << s->Dump();
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(ClosedHandleE2eTest, ClosedInputWithOutputToAFileReportsTheEndThere) {
  // The terminal used to be opened as descriptor 0 and read, CR turned
  // into LF, as redirected input: no entry could end.
  TempDir dir("bookquiz-hostile");
  const std::string out = dir.path() + "/out";
  PtyOptions o;
  o.argv = {"/bin/sh", "-c", "exec \"$0\" <&- >\"$1\"", BookquizPath(), out};
  auto s = PtySession::Start(o);
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  const std::string bytes = ReadFile(out);
  EXPECT_TRUE(HoldsQuestionThen(bytes,
                                "\r\nPlease enter answer: \r\n"
                                "Input past end of file in module BOOKQUIZ at address "))
      << bytes;
  EXPECT_EQ(bytes.rfind("What is the ", 0), 0u) << bytes;
  EXPECT_TRUE(SameTerminalSettings(s->initialSettings(), s->CurrentSettings()));
}

TEST(ClosedHandleE2eTest, ClosedOutputIsAWriteErrorAtTheFirstWrite) {
  // The terminal used to be opened as descriptor 1, and the plain output
  // was written onto it between the frames, with status 0.
  PtyOptions o;
  o.argv = FromShell(">&-");
  auto s = PtySession::Start(o);
  EXPECT_TRUE(EndsWithStatus(*s, 1));
  EXPECT_NE(s->output().find("bookquiz: write error: Bad file descriptor"), std::string::npos)
      << s->output();
  EXPECT_EQ(s->output().find("What is the"), std::string::npos) << s->output();
  EXPECT_TRUE(SameTerminalSettings(s->initialSettings(), s->CurrentSettings()));
}

TEST(ClosedHandleE2eTest, ClosedErrorOutputTakesNothingOfTheProgramsOwn) {
  // With descriptor 2 closed the terminal or the wake-up pipe could have
  // taken it; the quiz must play as ever.
  PtyOptions o;
  o.argv = FromShell("2>&-");
  auto s = PtySession::Start(o);
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->Send("genesis\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  s->Send("n\r");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_TRUE(TerminalGivenBack(*s));
}
}  // namespace
}  // namespace e2e
