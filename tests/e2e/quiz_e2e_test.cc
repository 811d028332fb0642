// The whole quiz as a player sees it: the real bookquiz in a pseudo-terminal,
// the screen read back through libvterm, the clock frozen by libfaketime.
//
// Clock readings and the books they draw (from the generator's arithmetic):
// 13:45:27.38 first gives 36 (ZEPHANIAH); 13:45:41.09 second gives 2
// (EXODUS); midnight first gives 51 (COLOSSIANS).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

/// Every row not in `used` is blank, and every cell of the 80x25 screen is
/// blue on green (PC attribute 0x21) without bold or blink.
void ExpectBlankExceptAndBlueOnGreen(const PtySession& s, const std::vector<int>& used) {
  for (int row = 1; row <= 25; ++row) {
    bool isUsed = false;
    for (int u : used) isUsed |= u == row;
    if (!isUsed) {
      EXPECT_EQ(s.RowText(row), kBlankRow) << "row " << row;
    }
    for (int col = 1; col <= 80; ++col) {
      Cell cell = s.CellAt(row, col);
      ASSERT_EQ(cell.PcAttribute(), 0x21) << "row " << row << ", column " << col << "\n"
                                          << s.Dump();
      ASSERT_FALSE(cell.bold || cell.blink) << "row " << row << ", column " << col;
    }
  }
}

TEST(QuizE2eTest, RightAnswerScreenTableAndTheRunsEnd) {
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  // Row 8: "What is the" in 15-25, the number from 26 as " 36 ", then
  // "book of the Bible?" in 30-47.
  EXPECT_EQ(s->RowText(8),
            std::string(14, ' ') + "What is the 36 book of the Bible?" + std::string(33, ' '));
  EXPECT_EQ(s->Text(8, 27, 2), "36");
  EXPECT_EQ(s->Text(8, 30, 18), "book of the Bible?");
  EXPECT_EQ(s->RowText(10), std::string(24, ' ') + kAnswerPrompt + std::string(35, ' '));
  ExpectBlankExceptAndBlueOnGreen(*s, {8, 10});
  EXPECT_EQ(s->cursor().shape, CursorShape::Underline);

  s->Send("Zephaniah\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  EXPECT_EQ(s->Text(10, 25, 31), kAnswerPrompt + "Zephaniah ");
  // The verdict stays on screen while the reply waits.
  EXPECT_EQ(s->RowText(20), std::string(28, ' ') + "GOOD JOB!" + std::string(43, ' '));
  EXPECT_EQ(s->RowText(22), std::string(14, ' ') + kAgainPrompt + std::string(32, ' '));
  ExpectBlankExceptAndBlueOnGreen(*s, {8, 10, 20, 22});

  s->Send("n\r");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  // The last question stays; the cursor shows again at the start of the
  // row below the reply, and nothing more is written.
  EXPECT_EQ(s->Text(22, 15, 36), kAgainPrompt + "n ");
  EXPECT_EQ(s->Text(20, 29, 9), "GOOD JOB!");
  EXPECT_EQ(s->RowText(23), kBlankRow);
  Cursor c = s->cursor();
  EXPECT_EQ(c.row, 23);
  EXPECT_EQ(c.col, 1);
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(QuizE2eTest, EmptyAnswerIsWrongAndTheVerdictStandsOneColumnRight) {
  auto s = PtySession::Start(QuizAt(0, 0, 0, 0));
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  EXPECT_EQ(s->Text(8, 14, 35), " What is the 51 book of the Bible? ");
  s->Send("\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  EXPECT_EQ(s->RowText(20), std::string(29, ' ') + "SORRY TRY AGAIN" + std::string(36, ' '));
  EXPECT_EQ(s->RowText(11), kBlankRow);
  ExpectBlankExceptAndBlueOnGreen(*s, {8, 10, 20, 22});
  s->Send("N\r");
  EXPECT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(QuizE2eTest, WorkedExampleFirstTwoQuestionsEachOnAClearedScreen) {
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  EXPECT_EQ(s->Text(8, 15, 33), "What is the 36 book of the Bible?");
  s->Send("genesis\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  EXPECT_EQ(s->Text(20, 29, 17), " SORRY TRY AGAIN ");

  // The second question reads the clock again.
  s->SetFakeTime(FrozenClock(13, 45, 41, 9));
  s->Send("y\r");
  ASSERT_TRUE(s->WaitForText(8, 15, "What is the 2 book of the Bible?"));
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  // One digit: the number in column 27, the text from column 29.
  EXPECT_EQ(s->RowText(8),
            std::string(14, ' ') + "What is the 2 book of the Bible?" + std::string(34, ' '));
  // The previous answer, verdict and reply are gone.
  EXPECT_EQ(s->RowText(10), std::string(24, ' ') + kAnswerPrompt + std::string(35, ' '));
  ExpectBlankExceptAndBlueOnGreen(*s, {8, 10});

  s->Send("exodus\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  EXPECT_EQ(s->Text(20, 28, 11), " GOOD JOB! ");
  ExpectBlankExceptAndBlueOnGreen(*s, {8, 10, 20, 22});
  s->Send(" N \r");
  EXPECT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_EQ(s->cursor().row, 23);
  EXPECT_EQ(s->cursor().col, 1);
}

TEST(QuizE2eTest, RefusedAnswerIsAskedAgainLowerDown) {
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->Send("a,b\r");
  ASSERT_TRUE(s->WaitForText(13, 1, kAnswerPrompt));
  ASSERT_TRUE(WaitForCursorAt(*s, 13, 22));
  EXPECT_EQ(s->RowText(10), std::string(24, ' ') + kAnswerPrompt + "a,b" + std::string(32, ' '));
  EXPECT_EQ(s->RowText(11), kBlankRow);
  EXPECT_EQ(s->RowText(12), "Redo from start" + std::string(65, ' '));
  EXPECT_EQ(s->RowText(13), kAnswerPrompt + std::string(59, ' '));
  ExpectBlankExceptAndBlueOnGreen(*s, {8, 10, 12, 13});

  // The accepted answer of the second try is the one judged.
  s->Send("zephaniah\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  EXPECT_EQ(s->Text(13, 1, 31), kAnswerPrompt + "zephaniah ");
  EXPECT_EQ(s->Text(20, 29, 9), "GOOD JOB!");
  EXPECT_EQ(s->RowText(14), kBlankRow);
}

struct ReplyCase {
  const char* name;
  const char* reply;
  bool ends;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class GoAgainReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(GoAgainReplyTest, OnlyAReplyOfNEndsTheRun) {
  const ReplyCase& c = GetParam();
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->Send("x\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  s->Send(std::string(c.reply) + "\r");
  if (c.ends) {
    ExitStatus status = s->WaitForExit();
    EXPECT_TRUE(status.ExitedWith(0)) << status.Describe() << "\n" << s->Dump();
    EXPECT_EQ(s->Text(22, 15, 34), kAgainPrompt);
    std::string reply = c.reply;
    EXPECT_EQ(s->Text(22, 49, 4), reply + std::string(4 - reply.size(), ' '));
    // Nothing of the quiz's own after the reply.
    EXPECT_EQ(s->RowText(23), kBlankRow);
    EXPECT_EQ(s->cursor().row, 23);
    EXPECT_EQ(s->cursor().col, 1);
  } else {
    // The next question, on a cleared screen.
    ASSERT_TRUE(
        s->WaitFor([&] { return s->RowText(22) == kBlankRow; }, "the go-again row cleared"));
    ASSERT_TRUE(WaitForAnswerEntry(*s));
    // Reseeded from the same clock reading, the generator's kept low byte
    // makes the second draw 30.
    EXPECT_EQ(s->Text(8, 15, 33), "What is the 30 book of the Bible?");
    EXPECT_EQ(s->RowText(20), kBlankRow);
    EXPECT_EQ(s->Text(10, 46, 35), std::string(35, ' '));
    EXPECT_TRUE(s->Running());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, GoAgainReplyTest,
    ::testing::Values(ReplyCase{"small_n", "n", true}, ReplyCase{"capital_N", "N", true},
                      ReplyCase{"n_between_blanks", " n ", true}, ReplyCase{"no", "no", false},
                      ReplyCase{"No", "No", false}, ReplyCase{"y", "y", false},
                      ReplyCase{"yes", "yes", false}, ReplyCase{"empty", "", false}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(QuizE2eTest, BreakTypedAheadIsQueuedAndEndsTheReplyWithAKeyWait) {
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  // One burst: the answer, then two reply characters and Ctrl+C, all typed
  // before the reply entry starts; the break waits behind the characters.
  s->Send("zephaniah\rxy\x03");
  ASSERT_TRUE(s->WaitForText(23, 1, kHitAnyKey));
  EXPECT_EQ(s->Text(22, 15, 44), kAgainPrompt + "xy*Break* ");
  EXPECT_EQ(s->Text(20, 29, 9), "GOOD JOB!");
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  EXPECT_TRUE(s->Running());
  s->Send(" ");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  // The key is not echoed; a line end follows the message.
  EXPECT_EQ(s->RowText(23), kHitAnyKey + std::string(49, ' '));
  EXPECT_EQ(s->cursor().row, 24);
  EXPECT_EQ(s->cursor().col, 1);
  EXPECT_TRUE(TerminalGivenBack(*s));
}

}  // namespace
}  // namespace e2e
