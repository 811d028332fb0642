/*
 * Plays whole quiz sessions through StartProgram with the real QuizLoop, scripted input and a
 * scripted clock. The clock reading decides which book is asked, so each test sets platform.times
 * before playing. Console sessions are checked against the final screen, or against the snapshots
 * in platform.waits for moments that a later screen clear wipes out. Redirected sessions feed raw
 * bytes and compare the output stream instead.
 */
#include "quiz/quiz_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/line_entry_fixture.h"
#include "frame/program.h"
#include "quiz/catalogue.h"

namespace bookquiz {
namespace {

/// A scripted platform whose clock reads a list of times, one a question.
class QuizPlatform : public ScriptedPlatform {
 public:
  // Readings are used up in order until one is left, and that one then repeats: with two times,
  // three calls give the first, the second and the second again. An empty list gives a default
  // TimeOfDay.
  TimeOfDay LocalTimeOfDay() override {
    ++clockReads;
    if (times.size() > 1) {
      TimeOfDay now = times.front();
      times.pop_front();
      return now;
    }
    return times.empty() ? TimeOfDay{} : times.front();
  }
  std::deque<TimeOfDay> times;
  int clockReads = 0;
};

class QuizLoopTest : public ProgramTest<QuizPlatform> {
 protected:
  /// Plays the quiz with `script` typed key by key; gives the exit status.
  int Play(std::string_view script) {
    platform.TypeSlowly(Keys(script));
    return StartProgram(platform, &QuizLoop);
  }
};

TEST_F(QuizLoopTest, WorkedExampleRightAnswerScreen) {
  platform.times = {{13, 45, 27, 38}};
  EXPECT_EQ(Play("Zephaniah\rn\r"), 0);
  const Display& s = platform.screen;
  EXPECT_EQ(Cells(8, 15, 47), "What is the 36 book of the Bible?");
  EXPECT_EQ(Cells(10, 25, 54), "Please enter answer: Zephaniah");
  EXPECT_EQ(Cells(20, 29, 37), "GOOD JOB!");
  // The prompt with its trailing blank is 34 characters long, from column 15 to 48, so the reply
  // shows at 49.
  EXPECT_EQ(Cells(22, 15, 49), "Would you like to go again (y/n)? n");
  // Everything else is a blank on green; the text is blue on green.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(s.at(row, column).attr, 0x21);
  EXPECT_EQ(RowText(s, 9), std::string(80, ' '));
  EXPECT_EQ(RowText(s, 21), std::string(80, ' '));
  EXPECT_EQ(Cells(20, 1, 28), std::string(28, ' '));
  // The run ends with the cursor at the start of the row below the reply.
  EXPECT_EQ(s.cursorRow(), 23);
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_EQ(platform.clockReads, 1);
}

TEST_F(QuizLoopTest, WrongAnswerThenTheNextQuestionOnAClearedScreen) {
  // The worked example's two clock readings: books 36, then 2.
  platform.times = {{13, 45, 27, 38}, {13, 45, 41, 9}};
  // The first answer is wrong for book 36 and the second right for book 2, so both verdicts occur
  // in one session.
  EXPECT_EQ(Play("genesis\ry\rEXODUS\r N \r"), 0);
  ASSERT_EQ(platform.clockReads, 2);
  // The go-again wait of the first question: the verdict stays meanwhile.
  // Keys: 8 for the answer, then "y" is typed at wait 8.
  const Wait& replyWait = platform.waits.at(8);
  EXPECT_EQ(replyWait.Text(20, 30, 44), "SORRY TRY AGAIN");
  // This verdict begins one column to the right of "GOOD JOB!", so column 29 must be blank.
  EXPECT_EQ(replyWait.Text(20, 29, 29), " ");
  EXPECT_EQ(replyWait.Text(22, 15, 48), "Would you like to go again (y/n)? ");
  EXPECT_EQ(replyWait.row, 22);
  EXPECT_EQ(replyWait.column, 49);
  // The answer wait of the second question: a fresh screen with book 2.
  const Wait& secondAnswer = platform.waits.at(10);
  // Wait 8 took the "y" and wait 9 its Enter, so wait 10 is the first key of the second answer.
  // Its snapshot shows the screen before anything is typed there.
  EXPECT_EQ(secondAnswer.Text(8, 15, 46), "What is the 2 book of the Bible?");
  EXPECT_EQ(secondAnswer.Text(20, 1, 80), std::string(80, ' '));
  EXPECT_EQ(secondAnswer.Text(22, 1, 80), std::string(80, ' '));
  EXPECT_EQ(secondAnswer.row, 10);
  EXPECT_EQ(secondAnswer.column, 46);
  // And its verdict.
  EXPECT_EQ(Cells(20, 29, 37), "GOOD JOB!");
  // The blanks around the N stay on the screen as typed, though they do not keep the reply from
  // ending the run.
  EXPECT_EQ(Cells(22, 15, 51), "Would you like to go again (y/n)?  N ");
}

TEST_F(QuizLoopTest, GoAgainReplies) {
  struct Case {
    std::string reply;
    bool ends;
  } cases[] = {
      {"n", true},   {"N", true},  {"  n", true},  {"N   ", true}, {"\"N\"", true},   {"no", false},
      {"No", false}, {"y", false}, {"yes", false}, {"", false},    {"\"n \"", false}, {"nn", false},
  };
  // Only a lone N in either case ends the quiz, with blanks outside quotes ignored. Quotes keep
  // their blanks, so "n " in quotes counts as a different reply and the quiz goes on, as it does
  // for an empty one.
  for (const Case& c : cases) {
    // A reply that ends the quiz leaves the keys of the second round unread, and they would
    // otherwise leak into the next case.
    platform.bursts.clear();
    platform.waits.clear();
    platform.clockReads = 0;
    platform.times = {{10, 0, 0, 0}};
    Play("x\r" + c.reply + "\rx\rn\r");
    // The clock is read once a question, so the count tells whether a second question was asked.
    EXPECT_EQ(platform.clockReads, c.ends ? 1 : 2) << "reply '" << c.reply << "'";
  }
}

TEST_F(QuizLoopTest, EmptyAnswerIsWrong) {
  platform.times = {{0, 0, 0, 0}};  // midnight: book 51
  Play("\rn\r");
  EXPECT_EQ(Cells(8, 15, 47), "What is the 51 book of the Bible?");
  EXPECT_EQ(Cells(20, 30, 44), "SORRY TRY AGAIN");
}

TEST_F(QuizLoopTest, RefusedAnswerIsAskedAgainLowerDown) {
  platform.times = {{13, 45, 27, 38}};
  Play("a,b\rzephaniah\rn\r");
  EXPECT_EQ(Cells(10, 25, 48), "Please enter answer: a,b");
  EXPECT_EQ(RowText(platform.screen, 11), std::string(80, ' '));
  // The refused entry sends the cursor down and to column 1, so the repeated prompt starts at row
  // 13, column 1, and not at its first place, row 10, column 25. The verdict below still has its
  // fixed place on row 20.
  EXPECT_EQ(Cells(12, 1, 15), "Redo from start");
  EXPECT_EQ(Cells(13, 1, 30), "Please enter answer: zephaniah");
  EXPECT_EQ(Cells(20, 29, 37), "GOOD JOB!");
}

TEST_F(QuizLoopTest, EveryPassUpperCasesTheAnswerAndTheReply) {
  // Book 36, then book 45: small letters in both answers and in the
  // reply that ends the second pass.
  platform.times = {{13, 45, 27, 38}, {0, 0, 0, 0}};
  EXPECT_EQ(Play("zephaniah\ry\rromans\rn\r"), 0);
  // The second question has cleared the screen of the first, so these checks see the second pass
  // alone. That the first pass took the small "y" shows in the two clock reads.
  EXPECT_EQ(Cells(8, 15, 47), "What is the 45 book of the Bible?");
  EXPECT_EQ(Cells(20, 29, 37), "GOOD JOB!");
  EXPECT_EQ(platform.clockReads, 2);
}

TEST_F(QuizLoopTest, BreakDuringTheAnswerWaitsForAKey) {
  platform.times = {{13, 45, 27, 38}};
  // The break ends the answer without an Enter, and the "q" is then the key that the closing wait
  // reads.
  Play("abc<^C>q");
  EXPECT_EQ(Cells(10, 25, 55), "Please enter answer: abc*Break*");
  EXPECT_EQ(Cells(11, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(platform.screen.cursorRow(), 12);
}

class RedirectedQuizTest : public QuizLoopTest {
 protected:
  void SetUp() override {
    QuizLoopTest::SetUp();
    platform.stdinIsConsole = false;
    platform.stdoutIsConsole = false;
    platform.times = {{13, 45, 27, 38}, {13, 45, 41, 9}};
  }
  // Feeds the bytes and returns everything written. The result includes the completed entries,
  // which appear behind their prompts although nobody typed them at a console.
  std::string Run(std::string_view input) {
    platform.TypeBytes(input);
    EXPECT_EQ(StartProgram(platform, &QuizLoop), 0);
    return platform.stdoutBytes;
  }
};

TEST_F(RedirectedQuizTest, WholeSessionBytes) {
  // Redirected output has no cursor placement, so the prompts and verdicts simply follow one
  // another as lines, and no closing key prompt comes at the end.
  EXPECT_EQ(Run("zephaniah\ry\rgenesis\rn\r"),
            "What is the 36 book of the Bible?\r\n"
            "Please enter answer: zephaniah\r\n"
            "GOOD JOB!\r\n"
            "Would you like to go again (y/n)? y\r\n"
            "What is the 2 book of the Bible?\r\n"
            "Please enter answer: genesis\r\n"
            "SORRY TRY AGAIN\r\n"
            "Would you like to go again (y/n)? n\r\n");
}

TEST_F(RedirectedQuizTest, EndOfInputDuringTheReply) {
  std::string out = Run("zephaniah\r");
  std::string expected =
      "What is the 36 book of the Bible?\r\n"
      "Please enter answer: zephaniah\r\n"
      "GOOD JOB!\r\n"
      "Would you like to go again (y/n)? \r\n"
      "Input past end of file in module BOOKQUIZ at address ";
  ASSERT_EQ(out.substr(0, expected.size()), expected);
  EXPECT_EQ(out.size(), expected.size() + 9 + 2);
}

TEST_F(RedirectedQuizTest, LineFeedEndingsNeverCompleteAnEntry) {
  std::string out = Run("zephaniah\nn\n");
  // Entries end at a carriage return, so with line feeds alone the input runs out during the first
  // answer. The unfinished text is not written out, and the report follows the prompt directly.
  EXPECT_NE(out.find("Please enter answer: \r\nInput past end of file in module BOOKQUIZ"),
            std::string::npos)
      << out;
}

TEST_F(RedirectedQuizTest, BreakByte) {
  // Byte 3 acts as the break key in redirected input too. The "zeph" before it leaves no trace in
  // the output, and the "more" behind it is not taken as an answer. The escape stops at "m", which
  // is not a hex digit; a letter from a to f there would become part of it.
  EXPECT_EQ(Run("zeph\x03more\r"),
            "What is the 36 book of the Bible?\r\n"
            "Please enter answer: *Break*");
}

}  // namespace
}  // namespace bookquiz
