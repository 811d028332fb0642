/*
 * Checks the closing output of a run, first as plain strings and then through the whole program
 * frame. The frame tests pass a small body to StartProgram, which resets the program's records,
 * runs the body and performs the ending. What was written is then read back from the scripted
 * screen when output is a console, or from stdoutBytes when it is redirected. Keys for the closing
 * wait must be queued before Run, because the wait happens inside it.
 */
#include "frame/ending.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/fixture.h"
#include "base/message_table.h"
#include "frame/program.h"

namespace bookquiz {
namespace {

TEST(FailureReport, LineForm) {
  // Both halves print as four hex digits with leading zeros kept, so 0x00F3 appears as 00F3.
  FailureLocation at{0x1A2B, 0x00F3};
  struct Case {
    uint16_t code;
    std::string line;
  } cases[] = {
      {5, "\r\nIllegal function call in module BOOKQUIZ at address 1A2B:00F3\r\n"},
      {14, "\r\nOut of string space in module BOOKQUIZ at address 1A2B:00F3\r\n"},
      {62, "\r\nInput past end of file in module BOOKQUIZ at address 1A2B:00F3\r\n"},
      {7, "\r\nOut of memory in module BOOKQUIZ at address 1A2B:00F3\r\n"},
      {200, "\r\nUnprintable error in module BOOKQUIZ at address 1A2B:00F3\r\n"},
      {0x9007, "\r\nOut of stack space in module BOOKQUIZ at address 1A2B:00F3\r\n"},
      {0x9800, "\r\nRequires DOS 2.10 or later\r\n"},
      {0x9802, "\r\nOut of memory\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureReportText(c.code, at), c.line) << c.code;
}

TEST(FailureReport, MessageTableTexts) {
  EXPECT_EQ(MessageText(0x8000), "Redo from start");
  EXPECT_EQ(MessageText(0x8007), "Hit any key to return to system");
  EXPECT_EQ(MessageText(0x800D), "*Break*");
  EXPECT_EQ(FailureText(5), "Illegal function call");
  EXPECT_EQ(FailureText(14), "Out of string space");
  EXPECT_EQ(FailureText(62), "Input past end of file");
  EXPECT_EQ(FailureText(255), "Unprintable error");
  // An unknown message number gives an empty text, whereas an unknown failure code such as 255
  // falls back to a general wording.
  EXPECT_EQ(MessageText(0x1234), "");
}

// current() is evaluated inside the function, so it names this return statement and not the
// caller. Two calls of SiteA therefore give the same location, and SiteB, one line further down,
// gives another.
std::source_location SiteA() { return std::source_location::current(); }
std::source_location SiteB() { return std::source_location::current(); }

TEST(FailureReport, LocationIsStablePerCallSite) {
  FailureLocation a1 = FailureLocation::From(SiteA());
  FailureLocation a2 = FailureLocation::From(SiteA());
  FailureLocation b = FailureLocation::From(SiteB());
  EXPECT_EQ(a1.Text(), a2.Text());
  EXPECT_NE(a1.Text(), b.Text());
  EXPECT_EQ(a1.segment, b.segment);  // one source file, one segment
  ASSERT_EQ(a1.Text().size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    char c = a1.Text()[i];
    if (i == 4)
      EXPECT_EQ(c, ':');
    else
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a1.Text();
  }
}

/// Runs the program frame with a body of the test's own.
class FrameTest : public ConsoleTest {
 protected:
  int Run(void (*body)()) { return StartProgram(platform, body); }
};

TEST_F(FrameTest, DecliningEndsWithNoOutputAndStatusZero) {
  // With output redirected, anything the ending wrote would land in stdoutBytes, so the empty
  // string below shows that declining writes nothing.
  platform.stdoutIsConsole = false;
  int status = Run([] {
    MoveCursor(22, 15);
    EndProgram();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(platform.stdoutBytes, "");
  EXPECT_EQ(platform.keysRead, 0);
}

TEST_F(FrameTest, BreakWritesBehindTheTextThenWaitsForOneKey) {
  platform.TypeText("zz");  // typed ahead: discarded, never ends the wait
  platform.TypeSlowly({Key::Char('q')});
  int status = Run([] {
    SetScreenColours(1, 2);
    ClearScreen();
    MoveCursor(10, 25);
    WriteText("Please enter answer: abc");
    StopOnBreak();
  });
  EXPECT_EQ(status, 0);
  // The text has 24 characters and fills columns 25 to 48, so "*Break*" takes 49 to 55.
  EXPECT_EQ(Cells(10, 25, 55), "Please enter answer: abc*Break*");
  EXPECT_EQ(Cells(11, 1, 31), "Hit any key to return to system");
  // Colour 1 on 2 is stored as 2 * 16 + 1 = 0x21.
  EXPECT_EQ(screen().at(11, 1).attr, 0x21);  // teletype output keeps the cells' colours
  EXPECT_EQ(platform.keysRead, 1);
  EXPECT_EQ(platform.pauses.size(), 1u);
  // One discard comes before "*Break*" is written and another after the closing pause.
  EXPECT_GE(platform.discards, 2);
  EXPECT_TRUE(platform.keys.empty());
  // The line end after the key.
  EXPECT_EQ(cursor(), std::make_pair(12, 1));
}

TEST_F(FrameTest, BreakAfterTextEndingInColumn75GoesOnAtTheNextRow) {
  platform.TypeSlowly({Key::Char('q')});
  Run([] {
    MoveCursor(10, 25);
    WriteText("Please enter answer: " + std::string(30, 'x'));  // to column 75
    StopOnBreak();
  });
  // The prompt's 21 characters and 30 x's run from column 25 to 75. Five columns remain, so
  // "*Brea" ends the row and "k*" wraps to row 11, which pushes the key prompt to row 12 and the
  // final cursor to row 13.
  EXPECT_EQ(Cells(10, 71, 80), "xxxxx*Brea");
  EXPECT_EQ(Cells(11, 1, 3), "k* ");
  EXPECT_EQ(Cells(12, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(cursor(), std::make_pair(13, 1));
}

TEST_F(FrameTest, KeyPressedDuringTheClosingPauseIsDiscarded) {
  // The 'p' arrives while the pause is running, so it is dropped only because the discard follows
  // the pause. With the two swapped, 'p' would end the wait and 'q' would be left over.
  platform.keysDuringPause.push_back(Key::Char('p'));
  platform.TypeSlowly({Key::Char('q')});
  Run([] { StopOnBreak(); });
  EXPECT_EQ(platform.pauses.size(), 1u);
  EXPECT_EQ(platform.keysRead, 1);
  // The key read was the one after the pause.
  EXPECT_TRUE(platform.bursts.empty());
  EXPECT_TRUE(platform.keys.empty());
}

TEST_F(FrameTest, RedirectedHandlesGetNoKeyWait) {
  // Both handles must be consoles for the wait to happen, so the three other combinations are
  // tried. The same platform serves each pass, hence the records cleared by hand.
  for (auto [in, out] : {std::pair{false, true}, {true, false}, {false, false}}) {
    platform.stdinIsConsole = in;
    platform.stdoutIsConsole = out;
    platform.stdoutBytes.clear();
    platform.keysRead = 0;
    Run([] { StopOnBreak(); });
    EXPECT_EQ(platform.keysRead, 0);
    // With a console as output the text goes to the screen and stdoutBytes stays empty.
    // Redirected, it is the bare "*Break*", since the line ends around it belong to the skipped
    // wait.
    EXPECT_EQ(platform.stdoutBytes, out ? "" : "*Break*");
  }
}

TEST_F(FrameTest, FailureReportStartsWithALineEnd) {
  platform.stdoutIsConsole = false;
  platform.stdinIsConsole = false;
  Run([] { ReportFailure(failure::kInputPastEndOfFile); });
  std::string prefix = "\r\nInput past end of file in module BOOKQUIZ at address ";
  ASSERT_EQ(platform.stdoutBytes.substr(0, prefix.size()), prefix);
  // After the prefix come the 9 characters of the location, such as 1A2B:00F3, and the 2 of the
  // line end.
  EXPECT_EQ(platform.stdoutBytes.size(), prefix.size() + 9 + 2);
  EXPECT_EQ(platform.stdoutBytes.substr(platform.stdoutBytes.size() - 2), "\r\n");
}

TEST_F(FrameTest, ReportOnTheConsoleAppearsAtTheCursorThenWaits) {
  platform.TypeSlowly({Key::Named(KeyId::Left)});
  Run([] {
    MoveCursor(3, 1);
    MoveCursor(0, 1);  // refused: error 5
  });
  // The refused move leaves the cursor at row 3, so the report's leading line end leaves that row
  // blank and its text falls on row 4.
  EXPECT_EQ(RowText(screen(), 3).substr(0, 1), " ");  // empty line first
  EXPECT_EQ(RowText(screen(), 4).substr(0, 47), "Illegal function call in module BOOKQUIZ at add");
  // The report's own line end, then the key wait's.
  EXPECT_EQ(RowText(screen(), 5), std::string(80, ' '));
  EXPECT_EQ(Cells(6, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(platform.keysRead, 1);
}

TEST_F(FrameTest, TeletypeOutputScrollsTheWholeScreenAtTheBottom) {
  platform.TypeSlowly({Key::Char(' ')});
  Run([] {
    SetScreenColours(1, 2);
    ClearScreen();
    MoveCursor(1, 1);
    WriteText("top");
    MoveCursor(25, 1);
    WriteText("bottom");
    StopOnBreak();
  });
  // "*Break*" behind "bottom" on row 25, then two line ends scroll rows 1..25.
  EXPECT_EQ(Cells(23, 1, 13), "bottom*Break*");
  // The line end before the prompt scrolls "bottom*Break*" from row 25 to 24, and the one after
  // the key moves it to 23 and the prompt to 24. Row 1 loses "top" on the way.
  EXPECT_EQ(Cells(24, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(RowText(screen(), 1).substr(0, 3), "   ");
}

TEST_F(FrameTest, EndingSwitchesTheKeyLabelLineOff) {
  Run([] {
    SetScreenColours(1, 2);
    Console().KeyLabelsShown = true;
    ClearScreen();
    SetScreenColours(14, 4);
    EndProgram();
  });
  EXPECT_FALSE(state().KeyLabelsShown);
  EXPECT_EQ(RowText(screen(), 25), std::string(80, ' '));
  // The cleared label row takes the colours in force at the end, 14 on 4, which is 4 * 16 + 14 =
  // 0x4E, and not the 0x21 of the earlier ClearScreen.
  EXPECT_EQ(screen().at(25, 1).attr, 0x4E);
}

TEST_F(FrameTest, AnAllocationFailureIsReportedAsOutOfMemory) {
  platform.stdoutIsConsole = false;
  // The frame turns the exception into an ordinary failure report with a location, and the status
  // stays 0 as after any other ending.
  int status = Run([] { throw std::bad_alloc(); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(platform.stdoutBytes.substr(0, 26), "\r\nOut of memory in module ");
}

}  // namespace
}  // namespace bookquiz
