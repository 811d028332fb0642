/*
 * Checks line entry from the key to the screen: a test places the cursor, queues scripted keys and
 * then calls EditLine, or ReadTextItem, which adds the prompt and the asking again. The keys have
 * to be queued before the call, because the editor keeps reading until Enter, a break key or the
 * end of input. Afterwards the tests compare the returned line and cursor index with the cells,
 * the console's cursor, the bell count and the recorded waits, one for each key read. Two tables
 * drive the bulk of the cases, one for the keys and one for redirected input and output. The last
 * tests swap in a platform that notes what ShowEntry is told.
 */
#include "console/line_editor.h"
#include "console/text_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "support/line_entry_fixture.h"
#include "base/message_table.h"

namespace bookquiz {
namespace {

// 21 characters, the closing blank included: printed from column 25 it ends in column 45, so the
// answer starts in column 46. The tests that place the cursor at (10, 46) without a prompt rely on
// this sum.
constexpr std::string_view kAnswerPrompt = "Please enter answer: ";
constexpr std::string_view kAgainPrompt = "Would you like to go again (y/n)? ";

// ---------------------------------------------------------------------------
// The key table, one row at a time: keys typed at row 10, column 46 (where
// the quiz's answer starts), then Enter.

struct KeyCase {
  // Key script: plain characters stand for themselves, <#n> is the character with decimal code n,
  // <^X> is Ctrl+X, and other names in angle brackets are special keys. The closing Enter is left
  // out, since the test adds it.
  const char* keys;
  std::string line;
  // Index in the line at Enter, counted from 0, so it equals the line's length when the cursor
  // stands after the last character.
  int cursor;
  /// Row 10 from column 46 on; the cells after the text show what was
  /// blanked.
  std::string cells;
  // Left at 0, a row also asserts that its keys are silent.
  int bells = 0;
};

// The strings hold raw bytes. "\x82" is kept apart from the "c" after it because a hex escape
// takes in every hex digit that follows. Tab rows follow 8 - cursor % 8: after "ab" 6 blanks go in
// and c lands at index 8, leaving the cursor at 9; after "abcdefgh" a full 8 go in. In overtype
// those blanks replace text, so Tab at the start of "abc" leaves 8 blanks and no letters.
const KeyCase kKeyCases[] = {
    // Characters 32..252, space included.
    {"abc", "abc", 3, "abc "},
    {"a b~<#128><#252>", "a b~\x80\xfc", 6, "a b~\x80\xfc "},
    // 253, and 254 and 255 from the keyboard: nothing, silently.
    {"a<#253>b", "ab", 2, "ab "},
    {"a<#254><#255>b", "ab", 2, "ab "},
    // The Ctrl keys that put their code in, shown as glyphs.
    {"<^A><^D><^O><^P><^Q><^S><^V><^W><^X><^Y><^Z>", "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a",
     11, "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a "},
    // Ctrl+Backspace.
    {"x<#127>y", "x\x7fy", 3, "x\x7fy "},
    // Backspace and Ctrl+H.
    {"abc<BS>", "ab", 2, "ab  "},
    {"abc<Left><^H>", "ac", 1, "ac  "},
    {"abc<Home><BS>", "bc", 0, "bc  "},
    {"<BS>", "", 0, "  "},
    // Del.
    {"abc<Home><Del>", "bc", 0, "bc  "},
    {"abc<Left><Del>", "ab", 2, "ab  "},
    {"abc<Del>", "abc", 3, "abc "},
    // Left and Ctrl+].
    {"abc<Left>x", "abx", 3, "abx "},
    {"abc<^]><^]>x", "axc", 2, "axc "},
    {"<Left>x", "x", 1, "x "},
    // Right and Ctrl+backslash; at the end a blank goes in.
    {"abc<Home><Right>x", "axc", 2, "axc "},
    {"abc<Right>", "abc ", 4, "abc  "},
    {"abc<^\\>x", "abc x", 5, "abc x "},
    // Home and Ctrl+K, End and Ctrl+N.
    {"abc<Home>x", "xbc", 1, "xbc "},
    {"abc<^K>x", "xbc", 1, "xbc "},
    {"abc<Home><End>x", "abcx", 4, "abcx "},
    {"abc<Home><^N>x", "abcx", 4, "abcx "},
    // Ctrl+Left and Ctrl+B: back over non-word characters, then the word.
    {"one two<CtrlLeft>", "one two", 4, "one two "},
    {"one two  <CtrlLeft>", "one two  ", 4, "one two   "},
    {"one two<CtrlLeft><CtrlLeft>", "one two", 0, "one two "},
    {"  one<^B><^B>", "  one", 0, "  one "},
    {"ab-cd<CtrlLeft>x", "ab-xd", 4, "ab-xd "},
    // Ctrl+Right and Ctrl+F: on over the word, then the non-word characters.
    {"one two<Home><CtrlRight>", "one two", 4, "one two "},
    {"one two<Home><CtrlRight><CtrlRight>", "one two", 7, "one two "},
    {"one--two<Home><^F>x", "one--xwo", 6, "one--xwo "},
    {"a  <Home><CtrlRight>", "a  ", 3, "a   "},
    // Characters of 128 and above are not word characters (130 is e acute).
    {"ab <#130>c<CtrlLeft>",
     "ab \x82"
     "c",
     4,
     "ab \x82"
     "c "},
    {"<#130>c<Home><CtrlRight>",
     "\x82"
     "c",
     1,
     "\x82"
     "c "},
    // Ctrl+End and Ctrl+E.
    {"abcdef<Left><Left><Left><CtrlEnd>", "abc", 3, "abc    "},
    {"abc<Home><^E>", "", 0, "    "},
    // Esc, Ctrl+U, Ctrl+[.
    {"abc<Esc>", "", 0, "    "},
    {"abc<^U>x", "x", 1, "x   "},
    {"abc<^[>", "", 0, "    "},
    // Ins and Ctrl+R.
    {"abc<Home><Ins>x", "xabc", 1, "xabc "},
    {"abc<Home><^R>x<^R>y", "xybc", 2, "xybc "},
    // Tab and Ctrl+I: stops every 8 characters from the start of the line.
    {"ab<Tab>c", "ab      c", 9, "ab      c "},
    {"<^I>", "        ", 8, "         "},
    {"abcdefgh<Tab>|", "abcdefgh        |", 17, "abcdefgh        | "},
    {"abc<Home><Tab>", "        ", 8, "         "},
    {"abc<Home><Ins><Tab>", "        abc", 8, "        abc "},
    // Ctrl+J and Ctrl+Enter: nothing but insert mode off.
    {"ab<^J>c", "abc", 3, "abc "},
    {"abc<Home><Ins><^J>x", "xbc", 1, "xbc "},
    // F1 to F12: nothing.
    {"ab<F1><F5><F12>c", "abc", 3, "abc "},
    // The keys that only sound the bell.
    {"ab<Up><Down>c", "abc", 3, "abc ", 2},
    {"ab<PgUp><PgDn><CtrlHome><CtrlPgUp><CtrlPgDn>c", "abc", 3, "abc ", 5},
    {"ab<ShiftTab><CtrlPrtSc><^@><^G><^L><^^><^_>c", "abc", 3, "abc ", 7},
    {"ab<AltA><AltZ><Alt1><Alt0><Alt-><Alt=>c", "abc", 3, "abc ", 6},
    {"ab<ShiftF1><CtrlF6><AltF12>c", "abc", 3, "abc ", 3},
    // Any other key: nothing, silently.
    {"ab<Unknown><Alt!><F13>c", "abc", 3, "abc "},
};

// The parameter tells whether the keys are typed ahead (true) or one at a time (false).
class KeyTableTest : public LineEntryTest, public ::testing::WithParamInterface<bool> {};

// Both ways of typing must give the same result. Typed slowly, a character goes into the line
// before the next key is read; typed ahead, it stays pending until another kind of key pushes the
// group in. A table row with the wrong Before value can therefore pass one run and fail the other.
TEST_P(KeyTableTest, EachKeyEditsTheLineAndTheScreen) {
  bool typedAhead = GetParam();
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.keys);
    // The cases share one fixture object, so cells and bells left over from one case would be
    // counted in the next.
    Restart();
    MoveCursor(10, 46);
    std::string keys = std::string(c.keys) + "\r";
    if (typedAhead)
      TypeAhead(keys);
    else
      TypeSlowly(keys);
    EntryLine line = EditLine();
    EXPECT_EQ(line.characters, c.line);
    EXPECT_EQ(line.cursor, c.cursor);
    // Cells takes 1-based columns with both ends included: "abc " has 4 cells and is read from
    // columns 46 to 49.
    EXPECT_EQ(Cells(10, 46, 45 + static_cast<int>(c.cells.size())), c.cells);
    // A redraw that began too far left, for instance a Backspace at index 0 stepping back a cell,
    // would show up here.
    EXPECT_EQ(Cells(10, 1, 45), std::string(45, ' '));
    // No case reaches column 80, so the cursor's column is simply the line's first column plus the
    // index.
    EXPECT_EQ(cursor(), std::make_pair(10, 46 + c.cursor));
    EXPECT_EQ(platform.screen.bells(), c.bells);
    EXPECT_EQ(platform.screen.cursorShape(), CursorShape::Hidden);
    // The mode is taken off by the scope object's destructor when EditLine returns; left on, it
    // would hold back a lone 255 in later output.
    EXPECT_FALSE(Console().lineEntryMode);
    // Blanks written over given-up cells must carry the same attribute as the text, so they are
    // checked along with it.
    for (int column = 46; column < 46 + static_cast<int>(c.cells.size()); ++column)
      EXPECT_EQ(platform.screen.at(10, column).attr, 0x21) << column;
  }
}

INSTANTIATE_TEST_SUITE_P(SlowAndTypedAhead, KeyTableTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's test name.
                           return std::string(info.param ? "typedAhead" : "typedSlowly");
                         });

/// The insert mode column of the key table, read off the cursor shape at
/// the wait after the key: insert mode shows the half block.
TEST_F(LineEntryTest, InsertModeColumnOfTheKeyTable) {
  // insertAfter is the mode expected once the key has acted, with insert mode on before it. Ins
  // and Ctrl+R are false because they toggle it off; the other false rows are keys whose table
  // entry is marked kOvertype.
  struct Case {
    const char* key;
    bool insertAfter;
  } cases[] = {
      {"x", true},           {"<#253>", true}, {"<^A>", true},         {"<#127>", true},
      {"<BS>", true},        {"<^H>", true},   {"<Del>", true},        {"<Tab>", true},
      {"<^I>", true},        {"<^T>", true},   {"<F1>", true},         {"<F12>", true},
      {"<Up>", true},        {"<AltQ>", true}, {"<ShiftF3>", true},    {"<Unknown>", true},
      {"<Left>", false},     {"<^]>", false},  {"<Right>", false},     {"<^\\>", false},
      {"<Home>", false},     {"<^K>", false},  {"<End>", false},       {"<^N>", false},
      {"<CtrlLeft>", false}, {"<^B>", false},  {"<CtrlRight>", false}, {"<^F>", false},
      {"<CtrlEnd>", false},  {"<^E>", false},  {"<Esc>", false},       {"<^U>", false},
      {"<^J>", false},       {"<Ins>", false}, {"<^R>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Restart();
    MoveCursor(10, 46);
    // The two Rights put the cursor on index 2 of "abcd", so there is text on both sides and each
    // movement or erasing key has something to act on. Counted from the end, the last wait is the
    // one for Enter, the second last the one for the tested key, and the third last the one for
    // Ins.
    TypeSlowly(std::string("abcd<Home><Right><Right><Ins>") + c.key + "\r");
    EditLine();
    ASSERT_GE(platform.waits.size(), 2u);
    // The wait before Ins shows overtype, the one after it insert.
    EXPECT_EQ(platform.waits[platform.waits.size() - 3].shape, CursorShape::Underline);
    EXPECT_EQ(platform.waits[platform.waits.size() - 2].shape, CursorShape::HalfBlock);
    EXPECT_EQ(platform.waits.back().shape,
              c.insertAfter ? CursorShape::HalfBlock : CursorShape::Underline);
  }
}

TEST_F(LineEntryTest, CursorIsShownAtItsCellOnlyWhileWaiting) {
  MoveCursor(10, 46);
  TypeSlowly("ab<Left><Ins>\r");
  EntryLine line = EditLine();
  ASSERT_EQ(platform.waits.size(), 5u);
  // One position for each of a, b, Left, Ins and Enter, taken before the key acts: the third entry
  // is column 48, after "ab", and Left shows its effect in the fourth. Ins does not move the
  // cursor.
  const std::pair<int, int> expected[] = {{10, 46}, {10, 47}, {10, 48}, {10, 47}, {10, 47}};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(std::make_pair(platform.waits[i].row, platform.waits[i].column), expected[i]) << i;
  // This is the wait for Ins itself, so the shape is still overtype; the change shows at the wait
  // for Enter.
  EXPECT_EQ(platform.waits[3].shape, CursorShape::Underline);
  EXPECT_EQ(platform.waits[4].shape, CursorShape::HalfBlock);
  EXPECT_EQ(platform.screen.cursorShape(), CursorShape::Hidden);
  EXPECT_EQ(line.cursor, 1);
}

// ---------------------------------------------------------------------------
// Groups of typed-ahead characters

TEST_F(LineEntryTest, PasteGoesInAsGroupsOfSixteenWithOneRewriteEach) {
  MoveCursor(10, 46);
  // Enter is typed slowly, so no key is waiting once the 20 letters are read. The editor then puts
  // in the last 4 before it waits, which gives the final count of 20.
  TypeAhead("abcdefghijklmnopqrst");
  TypeSlowly("\r");
  EntryLine line = EditLine();
  EXPECT_EQ(line.characters, "abcdefghijklmnopqrst");
  // How much of the paste the screen shows at each wait: nothing while the
  // first 16 are pending, 16 once the 17th came, 20 when nothing is left.
  std::vector<int> shown;
  for (const Wait& wait : platform.waits) {
    std::string cells = wait.Text(10, 46, 80);
    shown.push_back(static_cast<int>(
        std::count_if(cells.begin(), cells.end(), [](char c) { return c != ' '; })));
  }
  // 21 keys are read, so there are 21 waits. The first 17 show nothing, since the 17th letter is
  // read while 16 are still pending. Typing it pushes those 16 in, and the reads of letters 18, 19
  // and 20 show 16 cells. The wait for Enter shows 20.
  std::vector<int> expected(17, 0);
  expected.insert(expected.end(), {16, 16, 16, 20});
  EXPECT_EQ(shown, expected);
}

TEST_F(LineEntryTest, PendingCharactersGoInBeforeAnyOtherKey) {
  MoveCursor(10, 46);
  // Left puts "abc" in and then moves to index 2; Home puts d over c, giving "abd", and then moves
  // to 0; after Ins, "xy" is inserted in front. If a key acted before the pending group, d would
  // land at the start instead.
  TypeAhead("abc<Left>d<Home><Ins>xy");
  TypeSlowly("\r");
  EXPECT_EQ(EditLine().characters, "xyabd");
}

TEST_F(LineEntryTest, BellKeyEndsTheGroupBeforeIt) {
  MoveCursor(10, 46);
  // 240 go in as groups; "abc" joins the last 10 and goes in at Ctrl+G
  // (253); "def" alone would make 256 and is refused.  One group across the
  // bell would make 256 and lose all 13.
  TypeAhead(std::string(250, 'x') + "abc<^G>def\r");
  EntryLine line = EditLine();
  EXPECT_EQ(line.characters, std::string(250, 'x') + "abc");
  EXPECT_EQ(line.cursor, 253);
  // One bell is Ctrl+G's own, the other is the refusal of "def".
  EXPECT_EQ(platform.screen.bells(), 2);
}

TEST_F(LineEntryTest, GroupPastTheLimitIsRefusedWholeWithOneBell) {
  MoveCursor(10, 46);
  // The three bursts are separate: the keyboard is empty between them, so what is pending goes in
  // before the next burst starts. Run together, the last 10 a's would share a group with the first
  // b's and be refused with them.
  TypeAhead(std::string(250, 'a'));  // 15 groups of 16 and one of 10
  TypeAhead(std::string(10, 'b'));   // would make 260
  TypeAhead(std::string(5, 'c'));    // makes 255
  TypeSlowly("d");                   // the 256th
  TypeSlowly("<Home>x");             // overtype at 255 is taken
  TypeSlowly("<Ins>y");              // insert at 255 is not
  TypeSlowly("\r");
  EntryLine line = EditLine();
  EXPECT_EQ(line.characters, std::string("x") + std::string(249, 'a') + "ccccc");
  // One bell each for the b's, the d and the inserted y. The x rings none, because overtyping
  // index 0 leaves the length at 255.
  EXPECT_EQ(platform.screen.bells(), 3);
  // The x moved the cursor to 1, and the refused y must not move it further.
  EXPECT_EQ(line.cursor, 1);
  // 35 cells on row 10, 80 on each of rows 11 and 12, the last 60 on row 13.
  EXPECT_EQ(Cells(10, 46, 80), std::string("x") + std::string(34, 'a'));
  EXPECT_EQ(Cells(12, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(Cells(13, 1, 61), std::string(55, 'a') + "ccccc ");
}

TEST_F(LineEntryTest, TabIsAllOrNothingAtTheLimit) {
  MoveCursor(1, 1);
  TypeAhead(std::string(250, 'a'));
  // At index 250 the next tab stop is 8 - 250 % 8 = 6 blanks away, which would make 256. Five
  // would still fit, but the group is refused whole.
  TypeSlowly("<Tab>\r");
  EntryLine line = EditLine();
  EXPECT_EQ(line.length(), 250);
  EXPECT_EQ(platform.screen.bells(), 1);
}

// ---------------------------------------------------------------------------
// The line across rows

TEST_F(LineEntryTest, TextEndingInColumn80PutsTheCursorOnABlankOnTheNextRow) {
  MoveCursor(11, 1);
  // Filling the row below with Z shows exactly which of its cells the editor writes.
  PrintText(std::string(80, 'Z'));
  MoveCursor(10, 46);
  TypeAhead(std::string(35, 'x'));
  TypeSlowly("<Left><End>\r");
  EntryLine line = EditLine();
  EXPECT_EQ(line.cursor, 35);
  ASSERT_GE(platform.waits.size(), 3u);
  // Counts waits back from the last: 1 is the wait for Enter, 2 the one for End, 3 the one for
  // Left.
  auto at = [&](size_t fromEnd) {
    const Wait& wait = platform.waits[platform.waits.size() - fromEnd];
    return std::make_pair(wait.row, wait.column);
  };
  EXPECT_EQ(at(3), std::make_pair(11, 1));
  // Left from column 1 goes to column 80 of the row above.
  EXPECT_EQ(at(2), std::make_pair(10, 80));
  EXPECT_EQ(at(1), std::make_pair(11, 1));
  // Only the first cell of the row was blanked, to give the cursor a place to stand. End comes
  // back to the row already reached and writes nothing more.
  EXPECT_EQ(Cells(11, 1, 2), " Z");
  EXPECT_EQ(cursor(), std::make_pair(11, 1));
}

TEST_F(LineEntryTest, TextEndingInColumn80OfRow24ScrollsForTheBlank) {
  MoveCursor(24, 46);
  // The 35 characters end exactly in column 80, so it is the blank for the cursor that scrolls the
  // screen. The line's first row must then be remembered as 23, or Y would be written on row 24.
  TypeAhead(std::string(35, 'x'));
  TypeSlowly("<Home>Y<End>\r");
  EditLine();
  EXPECT_EQ(Cells(23, 46, 80), std::string("Y") + std::string(34, 'x'));
  EXPECT_EQ(RowText(platform.screen, 24), std::string(80, ' '));
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
  EXPECT_EQ(std::make_pair(platform.waits.back().row, platform.waits.back().column),
            std::make_pair(24, 1));
}

TEST_F(LineEntryTest, LineFollowsTheScrollingAtTheBottom) {
  MoveCursor(24, 46);
  // 35 characters fill row 24 from column 46; the 36th scrolls, which moves them to row 23, and
  // the last 5 stand on the new row 24.
  TypeAhead(std::string(40, 'x'));
  TypeSlowly("<Home>Y<Esc>\r");
  EntryLine line = EditLine();
  EXPECT_EQ(line.characters, "");
  // After the scroll the line started on row 23; Y went there and Esc
  // blanked both rows again.
  ASSERT_GE(platform.waits.size(), 4u);
  // The second last wait is the one for Esc, so it shows the screen after Y and before the
  // erasing.
  const Wait& afterY = platform.waits[platform.waits.size() - 2];
  EXPECT_EQ(afterY.Text(23, 46, 46), "Y");
  EXPECT_EQ(afterY.Text(24, 5, 5), "x");
  EXPECT_EQ(Cells(23, 46, 80), std::string(35, ' '));
  EXPECT_EQ(Cells(24, 1, 5), std::string(5, ' '));
  EXPECT_EQ(cursor(), std::make_pair(23, 46));
}

TEST_F(LineEntryTest, LineStartedOnRow25ContinuesOnRow24AndIsRewrittenInPlace) {
  MoveCursor(24, 1);
  // The mark makes scrolling countable, as it moves up one row for each scroll.
  PrintText("MARK");
  MoveCursor(25, 70);
  // Columns 70 to 80 take the 11 letters a to k, and "lmno" wraps. The scroll moves rows up to 24
  // but leaves row 25 in place, so the line's rows are 25 and then 24, and X must still find row
  // 25.
  TypeAhead("abcdefghijklmno");
  TypeSlowly("<Home>X<End>\r");
  EditLine();
  EXPECT_EQ(Cells(25, 70, 80), "Xbcdefghijk");
  EXPECT_EQ(Cells(24, 1, 5), "lmno ");
  EXPECT_EQ(Cells(23, 1, 4), "MARK");  // scrolled once, not again
  EXPECT_EQ(cursor(), std::make_pair(24, 5));
}

TEST_F(LineEntryTest, EscAfterALongLineBlanksItsCellsAndReturnsToTheStart) {
  MoveCursor(12, 1);
  PrintText("below");
  MoveCursor(10, 46);
  // 35 characters stand on row 10 and 65 on row 11. Esc has to blank up to the old length of 100,
  // not the new length of 0, to clear both rows.
  TypeAhead(std::string(100, 'x'));
  TypeSlowly("<Esc>\r");
  EntryLine line = EditLine();
  EXPECT_EQ(line.characters, "");
  EXPECT_EQ(Cells(10, 46, 80), std::string(35, ' '));
  EXPECT_EQ(RowText(platform.screen, 11), std::string(80, ' '));
  EXPECT_EQ(Cells(12, 1, 5), "below");
  EXPECT_EQ(cursor(), std::make_pair(10, 46));
}

TEST_F(LineEntryTest, TabAtIndex3OfTwentyOverwritesFiveCharacters) {
  MoveCursor(10, 46);
  TypeAhead("abcdefghijklmnopqrst");
  // From index 3 the next stop is 8, so 5 blanks replace "defgh". In insert mode they would push
  // the rest along instead.
  TypeSlowly("<Home><Right><Right><Right><Tab>\r");
  EntryLine line = EditLine();
  EXPECT_EQ(line.characters, "abc     ijklmnopqrst");
  EXPECT_EQ(line.cursor, 8);
  EXPECT_EQ(Cells(10, 46, 66), "abc     ijklmnopqrst ");
}

TEST_F(LineEntryTest, KeyLabelLineSwitchesWithCtrlT) {
  std::string labels;
  // Ten fields of 8 cells fill the 80 columns exactly; the padding shrinks by one for the
  // two-digit 10.
  for (int key = 1; key <= 10; ++key) {
    std::string field = std::to_string(key);
    labels += field + std::string(8 - field.size(), ' ');
  }
  // Twice leaves row 25 blank; in between it shows the ten key numbers.
  MoveCursor(10, 46);
  TypeSlowly("a<^T>b<^T>c\r");
  EntryLine line = EditLine();
  EXPECT_EQ(line.characters, "abc");
  EXPECT_EQ(line.cursor, 3);
  ASSERT_EQ(platform.waits.size(), 6u);
  // Wait 2 is the one for b, just after the first Ctrl+T. The editing cursor must still be behind
  // the a although row 25 was rewritten.
  EXPECT_EQ(platform.waits[2].Text(25, 1, 80), labels);
  EXPECT_EQ(std::make_pair(platform.waits[2].row, platform.waits[2].column),
            std::make_pair(10, 47));
  EXPECT_EQ(RowText(platform.screen, 25), std::string(80, ' '));
  EXPECT_FALSE(Console().KeyLabelsShown);

  // Once: the labels stay after the entry, in the current colours.
  MoveCursor(12, 1);
  // A fresh entry that switches the labels just once, to show that the state belongs to the
  // console and not to the entry: the labels outlive EditLine, and the next entry can switch them
  // off.
  TypeSlowly("<^T>\r");
  EditLine();
  EXPECT_TRUE(Console().KeyLabelsShown);
  EXPECT_EQ(RowText(platform.screen, 25), labels);
  EXPECT_EQ(platform.screen.at(25, 1).attr, 0x21);
  EXPECT_EQ(cursor(), std::make_pair(12, 1));

  MoveCursor(13, 1);
  TypeSlowly("<^T>\r");
  EditLine();
  EXPECT_FALSE(Console().KeyLabelsShown);
  EXPECT_EQ(RowText(platform.screen, 25), std::string(80, ' '));
}

// ---------------------------------------------------------------------------
// Break and the end of input

TEST_F(LineEntryTest, BreakWritesBreakDirectlyAfterTheText) {
  struct Case {
    const char* keys;
    bool typedAhead;
  } cases[] = {{"abc<^C>", false}, {"abc<Home><^C>", false}, {"abc<Left><CtrlBreak>", true}};
  // The break action moves to the end of the line before it stops the run. Without that move the
  // second and third case would write "*Break*" over the text. The third also needs the pending
  // "abc" put in before Left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Restart();
    MoveCursor(10, 46);
    if (c.typedAhead)
      TypeAhead(c.keys);
    else
      TypeSlowly(c.keys);
    EXPECT_EQ(EndingCodeOf([] { EditLine(); }), failure::kBreak);
    EXPECT_EQ(Cells(10, 46, 56), "abc*Break* ");
    // The editor hides the cursor as soon as a key has been read, before the key's action runs, so
    // an ending raised by the action finds it hidden.
    EXPECT_EQ(platform.shapeAtDiscard, CursorShape::Hidden);
    // No return is reached here: the mode is reset while the exception unwinds through EditLine.
    EXPECT_FALSE(Console().lineEntryMode);
  }
}

TEST_F(LineEntryTest, BreakAfterTextEndingInColumn80WritesOnTheNextRow) {
  MoveCursor(10, 46);
  TypeAhead(std::string(35, 'x') + "<^C>");
  EXPECT_EQ(EndingCodeOf([] { EditLine(); }), failure::kBreak);
  // The text ends in column 80, so the cursor had already been given a blank at the start of row
  // 11, and "*Break*" starts on that cell.
  EXPECT_EQ(Cells(11, 1, 8), "*Break* ");
}

TEST_F(LineEntryTest, BreakLeavesTheCallersVariableAsItWas) {
  TextValue answer("old");
  MoveCursor(10, 25);
  TypeSlowly("a,b\rjohn<^C>");
  // The ending leaves ReadTextItem as an exception, so the assignment to answer does not happen,
  // even though one line had already been refused and a second begun.
  EXPECT_EQ(EndingCodeOf([&] { answer = ReadTextItem(kAnswerPrompt); }), failure::kBreak);
  EXPECT_EQ(answer.bytes(), "old");
  // The repeated prompt stands on row 13 from column 1, and its 21 characters put the answer in
  // column 22.
  EXPECT_EQ(Cells(13, 22, 32), "john*Break*");
}

// ---------------------------------------------------------------------------
// ReadTextItem

TEST_F(LineEntryTest, PromptsStandWhereTheQuizPutsThem) {
  struct Case {
    int row, column;
    std::string_view prompt;
    // The starting column plus the prompt's length: 25 + 21 = 46 and 15 + 34 = 49.
    int firstColumn;
  } cases[] = {{10, 25, kAnswerPrompt, 46}, {22, 15, kAgainPrompt, 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    Restart();
    MoveCursor(c.row, c.column);
    TypeSlowly("John\r");
    TextValue item = ReadTextItem(c.prompt);
    EXPECT_EQ(item.bytes(), "John");
    // The range covers the prompt, the 4 letters and one blank after them.
    EXPECT_EQ(Cells(c.row, c.column, c.firstColumn + 4), std::string(c.prompt) + "John ");
    EXPECT_EQ(std::make_pair(platform.waits[0].row, platform.waits[0].column),
              std::make_pair(c.row, c.firstColumn));
    EXPECT_EQ(cursor(), std::make_pair(c.row + 1, 1));
    EXPECT_EQ(platform.screen.cursorShape(), CursorShape::Hidden);
  }
}

TEST_F(LineEntryTest, RefusedLineIsAnsweredWithRedoFromStartOnTheRowAfterNext) {
  MoveCursor(11, 1);
  PrintText("untouched");
  MoveCursor(10, 25);
  // Ins leaves insert mode on when the first line is refused, so that the check at the end can
  // tell whether the mode carries over.
  TypeSlowly("a<Ins>,b\rjohn\r");
  TextValue item = ReadTextItem(kAnswerPrompt);
  EXPECT_EQ(item.bytes(), "john");
  EXPECT_EQ(Cells(10, 46, 49), "a,b ");
  EXPECT_EQ(Cells(11, 1, 10), "untouched ");
  EXPECT_EQ(Cells(12, 1, 16), "Redo from start ");
  EXPECT_EQ(Cells(13, 1, 26), std::string(kAnswerPrompt) + "john ");
  EXPECT_EQ(cursor(), std::make_pair(14, 1));
  // The repeated entry starts empty, in overtype mode.
  const Wait& firstOfSecond = platform.waits[platform.waits.size() - 5];
  EXPECT_EQ(std::make_pair(firstOfSecond.row, firstOfSecond.column), std::make_pair(13, 22));
  EXPECT_EQ(firstOfSecond.shape, CursorShape::Underline);
}

TEST_F(LineEntryTest, EnterOnTheFirstRowOfTwoEndsTheLineAfterThatRow) {
  MoveCursor(10, 25);
  // With the answer starting in column 46, 35 a's fill row 10 and the other 5 a's and the 10 b's
  // stand on row 11.
  std::string text = std::string(40, 'a') + std::string(10, 'b');
  TypeAhead(text);
  TypeSlowly("<Home>\r");
  TextValue item = ReadTextItem(kAnswerPrompt);
  EXPECT_EQ(item.bytes(), text);
  // The line end is taken from the cursor's row, not from the last row of the text, so whatever is
  // printed next starts on top of the second row. The item still holds all 50 characters.
  EXPECT_EQ(cursor(), std::make_pair(11, 1));
  EXPECT_EQ(Cells(11, 1, 16), std::string(5, 'a') + std::string(10, 'b') + " ");
}

TEST_F(LineEntryTest, PromptEndingInColumn80StartsTheLineOnTheNextRow) {
  MoveCursor(11, 1);
  PrintText(std::string(80, 'Z'));
  MoveCursor(10, 70);
  TypeSlowly("hi\r");
  // 11 characters from column 70 end in column 80, which leaves the console's cursor past the
  // edge. The line then has no row yet, and gets row 11 when its first cell is placed.
  TextValue item = ReadTextItem("0123456789A");
  EXPECT_EQ(item.bytes(), "hi");
  EXPECT_EQ(Cells(10, 70, 80), "0123456789A");
  // The Z in column 3 stays: the cursor stands on it after "hi", but moving to a cell on a row
  // already reached writes nothing.
  EXPECT_EQ(Cells(11, 1, 3), "hiZ");
  EXPECT_EQ(std::make_pair(platform.waits[0].row, platform.waits[0].column), std::make_pair(11, 1));
  EXPECT_EQ(cursor(), std::make_pair(12, 1));
}

TEST_F(LineEntryTest, PromptIsWrittenAsItStandsAndWrapsWhereItIs) {
  MoveCursor(10, 75);
  TypeSlowly("\r");
  TextValue item = ReadTextItem("1234567890");
  EXPECT_TRUE(item.empty());
  // Columns 75 to 80 hold 6 characters, and the other 4 wrap to the next row instead of the whole
  // prompt moving there.
  EXPECT_EQ(Cells(10, 75, 80), "123456");
  EXPECT_EQ(Cells(11, 1, 4), "7890");
  EXPECT_EQ(cursor(), std::make_pair(12, 1));
}

TEST_F(LineEntryTest, OutOfStringSpaceAsksAgainAndKeepsTheVariable) {
  TextValue answer("old");
  // Measured after "old" is stored, so 3 bytes are free besides it: "john" with 4 does not fit,
  // "abc" does. The old value keeps its space while the new one is read.
  TextStore::SetCapacity(TextStore::used() + 3);
  MoveCursor(10, 25);
  TypeSlowly("john\rabc\r");
  answer = ReadTextItem(kAnswerPrompt);
  EXPECT_EQ(answer.bytes(), "abc");
  EXPECT_EQ(RowText(platform.screen, 11), std::string(80, ' '));
  EXPECT_EQ(Cells(12, 1, 20), "Out of string space ");
  EXPECT_EQ(Cells(13, 1, 16), "Redo from start ");
  EXPECT_EQ(Cells(14, 1, 25), std::string(kAnswerPrompt) + "abc ");
  EXPECT_EQ(cursor(), std::make_pair(15, 1));
}

TEST_F(LineEntryTest, OutOfStringSpaceThenBreakLeavesTheOldValue) {
  TextValue answer("old");
  // No room is left at all, so "john" is refused and the break arrives at the repeated prompt.
  TextStore::SetCapacity(TextStore::used());
  MoveCursor(10, 25);
  TypeSlowly("john\r<^C>");
  EXPECT_EQ(EndingCodeOf([&] { answer = ReadTextItem(kAnswerPrompt); }), failure::kBreak);
  EXPECT_EQ(answer.bytes(), "old");
}

// ---------------------------------------------------------------------------
// Standard input or output that is not a terminal

struct RedirectedCase {
  // Also the source of the test's name, so two rows must still differ after everything but letters
  // and digits has become an underscore.
  const char* name;
  bool stdinIsConsole;
  bool stdoutIsConsole;
  /// Bytes for redirected input, a key script for the keyboard.
  std::string input;
  /// The item, or the failure code the run ended with.
  std::string item;
  // 0 when the item was returned; otherwise item stays empty.
  uint16_t ending;
  /// Standard output; for an ending with a report, the report follows.
  std::string stdoutBytes;
  /// Row 10 from column 25.
  std::string row10;
  int bells = 0;
};

// GoogleTest finds this by the parameter's type and prints the name in its messages instead of the
// bytes of the struct.
void PrintTo(const RedirectedCase& c, std::ostream* os) { *os << c.name; }

// The table below is built from these two strings when the program starts. Such objects are
// initialized in the order they are defined within a source file, so both have to stay above the
// table.
const std::string kP(kAnswerPrompt);
// Columns 25 to 80 are 56 cells.
const std::string kBlankRow10(56, ' ');

// In "editing bytes", backspace takes the x, Esc clears "abc" and then "xyz", and the tab after
// "ab" adds 6 blanks before c. A line feed is Ctrl+J and does not end a line, so input with line
// feeds alone runs out without an item. Of 256 characters the sixteenth group of 16 would pass
// 255, so 240 remain and one bell sounds. With neither side a terminal the text reaches standard
// output only at Enter, hence "*Break*" directly after the prompt.
const RedirectedCase kRedirectedCases[] = {
    {"neither: refused line, then an item", false, false, "a,b\r  john  \r", "john", 0,
     kP + "a,b\r\n\r\nRedo from start\r\n" + kP + "  john  \r\n", kBlankRow10},
    {"neither: editing bytes", false, false,
     "abx\bc\x1bxyz\x1b"
     "ab\tc\r",
     "ab      c", 0, kP + "ab      c\r\n", kBlankRow10},
    {"neither: line feed is Ctrl+J", false, false, "jo\nhn\r", "john", 0, kP + "john\r\n",
     kBlankRow10},
    {"neither: 254 and 255 are characters, 253 is not", false, false, "\xfe\xff\xfd!\r",
     "\xfe\xff!", 0, kP + "\xfe\xff!\r\n", kBlankRow10},
    {"neither: bell byte", false, false, "a\ab\r", "ab", 0, kP + "ab\r\n", kBlankRow10, 1},
    {"neither: break byte", false, false, "jo\x03hn\r", "", failure::kBreak, kP + "*Break*",
     kBlankRow10},
    {"neither: end of input", false, false, "jo", "", failure::kInputPastEndOfFile, kP,
     kBlankRow10},
    {"neither: lines ended by line feed alone", false, false, "john\nn\n", "",
     failure::kInputPastEndOfFile, kP, kBlankRow10},
    {"neither: 256 characters lose their last group", false, false, std::string(256, 'a') + "\r",
     std::string(240, 'a'), 0, kP + std::string(240, 'a') + "\r\n", kBlankRow10, 1},
    {"input redirected: echo on the screen", false, true,
     "jo\x1b"
     "john\r",
     "john", 0, "", kP + "john "},
    {"input redirected: 255 shown as its glyph", false, true, "\xff\xfe\r", "\xff\xfe", 0, "",
     kP + "\xff\xfe "},
    {"input redirected: end of input", false, true, "jo", "", failure::kInputPastEndOfFile, "",
     kP + "jo "},
    {"input redirected: break", false, true, "john\x03", "", failure::kBreak, "",
     kP + "john*Break* "},
    {"output redirected: echo on the screen, line at Enter", true, false, "jo<Left><Left>J\r", "Jo",
     0, kP + "Jo\r\n", "Jo "},
    {"output redirected: break", true, false, "ab<^C>", "", failure::kBreak, kP + "*Break*", "ab "},
};

class RedirectedTest : public LineEntryTest,
                       public ::testing::WithParamInterface<RedirectedCase> {};

TEST_P(RedirectedTest, StandardOutputAndScreenGetExactlyTheirShare) {
  const RedirectedCase& c = GetParam();
  // EditLine reads both flags when it starts, so they must be set before the item is asked for.
  platform.stdinIsConsole = c.stdinIsConsole;
  platform.stdoutIsConsole = c.stdoutIsConsole;
  MoveCursor(10, 25);
  if (c.stdinIsConsole)
    TypeSlowly(c.input);
  else
    platform.TypeBytes(c.input);
  // Passed on explicitly so that the expected report can be built from the same location; the
  // default argument would name the line of the call.
  auto here = std::source_location::current();
  std::string item;
  uint16_t ending =
      EndingCodeOf([&] { item = std::string(ReadTextItem(kAnswerPrompt, here).bytes()); });
  EXPECT_EQ(ending, c.ending);
  EXPECT_EQ(item, c.item);
  std::string expectedStdout = c.stdoutBytes;
  // The report names a source location, so its text is built here rather than kept in the table.
  // On standard output it is compared whole; on the screen it is looked for from column 1 of row
  // 11, without its first two and last two characters.
  if (c.ending == failure::kInputPastEndOfFile) {
    std::string report = FailureReportText(c.ending, FailureLocation::From(here));
    if (c.stdoutIsConsole)
      EXPECT_EQ(Cells(11, 1, static_cast<int>(report.size()) - 4),
                report.substr(2, report.size() - 4));
    else
      expectedStdout += report;
  }
  EXPECT_EQ(platform.stdoutBytes, expectedStdout);
  EXPECT_EQ(Cells(10, 25, 24 + static_cast<int>(c.row10.size())), c.row10);
  EXPECT_EQ(platform.screen.bells(), c.bells);
}

INSTANTIATE_TEST_SUITE_P(AllFourCombinations, RedirectedTest, ::testing::ValuesIn(kRedirectedCases),
                         [](const ::testing::TestParamInfo<RedirectedCase>& info) {
                           std::string name;
                           // A run of other characters becomes a single underscore: "neither:
                           // break byte" gives neither_break_byte. GoogleTest rejects other
                           // characters and repeated names.
                           for (const char* p = info.param.name; *p; ++p) {
                             // The cast matters because isalnum is undefined for negative values
                             // other than EOF, which a plain char can hold.
                             if (std::isalnum(static_cast<unsigned char>(*p)))
                               name += *p;
                             else if (!name.ends_with('_'))
                               name += '_';
                           }
                           return name;
                         });

TEST_F(LineEntryTest, EndOfInputPutsPendingCharactersInAndReportsAfterThem) {
  platform.stdinIsConsole = false;
  MoveCursor(10, 46);
  // Ten characters are fewer than a group of 16, so they are still pending when the input runs
  // out; they would be lost if the end of input did not put them in first.
  platform.TypeBytes("abcdefghij");
  EXPECT_EQ(EndingCodeOf([] { EditLine(); }), failure::kInputPastEndOfFile);
  EXPECT_EQ(Cells(10, 46, 56), "abcdefghij ");
  EXPECT_EQ(Cells(11, 1, 22), "Input past end of file");
}

TEST_F(LineEntryTest, EndOfInputAfterMovingBackReportsBelowTheWholeLine) {
  platform.stdinIsConsole = false;
  MoveCursor(10, 46);
  // 35 characters on row 10, 65 on row 11; Ctrl+K takes the cursor back to
  // row 10 before the input runs out.
  platform.TypeBytes(std::string(100, 'x') + "\x0b");
  // The action moves to index 100, column 66 of row 11, before it reports. From row 10 the report
  // would start on row 11, over the rest of the text.
  EXPECT_EQ(EndingCodeOf([] { EditLine(); }), failure::kInputPastEndOfFile);
  EXPECT_EQ(Cells(10, 46, 80), std::string(35, 'x'));
  EXPECT_EQ(Cells(11, 1, 66), std::string(65, 'x') + " ");
  EXPECT_EQ(Cells(12, 1, 22), "Input past end of file");
}

TEST_F(LineEntryTest, EchoWithRedirectedOutputGetsItsOwnScreenLineEnd) {
  platform.stdoutIsConsole = false;
  MoveCursor(10, 25);
  TypeSlowly("a,b\rok\r");
  TextValue item = ReadTextItem(kAnswerPrompt);
  EXPECT_EQ(item.bytes(), "ok");
  // Standard output gets the prompts, the message and the finished lines; the keys typed are
  // echoed on the screen alone.
  EXPECT_EQ(platform.stdoutBytes, kP + "a,b\r\n\r\nRedo from start\r\n" + kP + "ok\r\n");
  // The screen shows only the echo: each line on a row of its own.
  EXPECT_EQ(Cells(10, 25, 28), "a,b ");
  // The prompt does not move the screen's cursor here, so the second echo starts in column 1,
  // where Enter left it.
  EXPECT_EQ(Cells(11, 1, 3), "ok ");
  EXPECT_EQ(cursor(), std::make_pair(12, 1));
}

// ---------------------------------------------------------------------------
// The line told to the platform

/// Keeps what the editor tells the platform of its line at each wait.
class EntryMirrorPlatform : public ScriptedPlatform {
 public:
  struct Shown {
    std::string line;
    int cursor;
    bool fresh;
    // Lets EXPECT_EQ compare whole vectors of these.
    bool operator==(const Shown&) const = default;
  };
  void ShowEntry(std::string_view line, int cursor, bool fresh) override {
    // The text is copied because the view points into the line being edited, which changes with
    // the next key.
    shown.push_back({std::string(line), cursor, fresh});
  }
  std::vector<Shown> shown;
};

// Used by GoogleTest to show the entries when the comparison fails.
std::ostream& operator<<(std::ostream& out, const EntryMirrorPlatform::Shown& s) {
  return out << '"' << s.line << "\" at " << s.cursor << (s.fresh ? " fresh" : "");
}

// Built on ProgramTest directly because the platform has to be of the type that records ShowEntry.
class EntryMirrorTest : public ProgramTest<EntryMirrorPlatform> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ClearScreen();
  }
};

TEST_F(EntryMirrorTest, ThePlatformIsToldTheLineAndItsCursorAtEachWait) {
  MoveCursor(10, 46);
  platform.TypeSlowly(Keys("ab<Left>"));
  // Typed ahead: told once, when the group has gone in.
  platform.TypeBurst(Keys("xyz"));
  platform.TypeSlowly(Keys("<Home><Del>\r"));
  EditLine();
  using S = EntryMirrorPlatform::Shown;
  // Nine keys but seven entries: while y and z are waiting the editor skips the call, so the burst
  // shows up once, as "axyz". It overtypes the b, since Left had put the cursor on index 1. Only
  // the first entry is fresh.
  const std::vector<S> expected{{"", 0, true},    {"a", 1, false},    {"ab", 2, false},
                                {"ab", 1, false}, {"axyz", 4, false}, {"axyz", 0, false},
                                {"xyz", 0, false}};
  EXPECT_EQ(platform.shown, expected);

  // The next entry starts fresh.
  platform.TypeSlowly(Keys("\r"));
  EditLine();
  ASSERT_EQ(platform.shown.size(), expected.size() + 1);
  // The fresh flag belongs to one call of EditLine, so it is set again here. The outer parentheses
  // keep the macro from splitting the braces at their commas.
  EXPECT_EQ(platform.shown.back(), (S{"", 0, true}));
}

}  // namespace
}  // namespace bookquiz
