/*
 * Drives the console against the fixture's platform and compares the cells, attributes, cursor and
 * standard output bytes it leaves behind. ConsoleTest cases cover the screen path, while
 * RedirectedConsoleTest turns the console flag off and looks at the byte stream. Many tests run a
 * table of cases and call ResetConsole or MoveCursor between rows, so that one row does not
 * influence the next. Refused calls are observed through EndingCodeOf, which gives 0 for a call
 * that went through.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace bookquiz {
namespace {

using std::nullopt;

// Foreground 1 on background 2 is 2 * 16 + 1 = 0x21. Row 25 is part of the check, since
// ClearScreen repaints it separately from the scroll area.
TEST_F(ConsoleTest, QuizColoursGiveBlueOnGreenAndClearPaintsEveryCell) {
  SetScreenColours(1, 2);
  EXPECT_EQ(state().attribute, 0x21);
  ClearScreen();
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(screen().at(row, column), (Cell{' ', 0x21})) << row << "," << column;
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  PrintText("Hi");
  EXPECT_EQ(screen().at(1, 2), (Cell{'i', 0x21}));
}

// The rows pin each part of the sum: 17 on 2 is 32 + 1 + 128 = 0xA1, and 4 on 9 drops the
// background's high bit to give 0x14.
TEST_F(ConsoleTest, AttributeFormula) {
  struct Case {
    Argument foreground, background;
    int attribute;
  } cases[] = {
      {7, 0, 0x07},   {1, 2, 0x21}, {15, 7, 0x7F}, {17, 2, 0xA1},
      {31, 15, 0xFF}, {4, 9, 0x14}, {16, 0, 0x80}, {nullopt, 3, 0x37},  // foreground kept at 7
  };
  for (const Case& c : cases) {
    // Without the reset the last row would inherit foreground 16 from the row before and give 0xB0
    // instead of 0x37.
    ResetConsole();
    SetScreenColours(c.foreground, c.background);
    EXPECT_EQ(state().attribute, c.attribute)
        << c.foreground.value_or(-1) << " on " << c.background.value_or(-1);
  }
}

// The values set first, 1 on 2, must survive each refusal, which shows that all checks come before
// the first store.
TEST_F(ConsoleTest, ColourArgumentsOutOfRangeAreIllegalAndChangeNothing) {
  SetScreenColours(1, 2);
  // The first two rows give nothing at all. 32, 16 and 16 exceed the limit of their own position,
  // -1, 256 and -5 lie outside 0..255, and {1, 2, 3, 4} has good values but one too many.
  std::vector<std::vector<Argument>> refused = {
      {},
      {nullopt, nullopt, nullopt},
      {32},
      {nullopt, 16},
      {nullopt, nullopt, 16},
      {-1},
      {1, 2, 3, 4},
      {256},
      {1, -5},
  };
  for (const auto& arguments : refused) {
    // Passing the vector picks the general form, the one that can take zero or four arguments.
    EXPECT_EQ(EndingCodeOf([&] { SetScreenColours(arguments); }), failure::kIllegalFunctionCall)
        << arguments.size();
    EXPECT_EQ(state().attribute, 0x21);
    EXPECT_EQ(state().foreground, 1);
    EXPECT_EQ(state().background, 2);
  }
  // The report stands on a line of its own, with the module and address.
  EXPECT_NE(RowText(screen(), 2).find("Illegal function call in module BOOKQUIZ at address "),
            std::string::npos);
}

// 14 on 4 is 4 * 16 + 14 = 0x4E. It shows on the B alone: the A and the untouched blank after it
// keep 0x21.
TEST_F(ConsoleTest, ChangingColoursKeepsCellsAlreadyWritten) {
  SetScreenColours(1, 2);
  ClearScreen();
  PrintText("A");
  SetScreenColours(14, 4);
  PrintText("B");
  EXPECT_EQ(screen().at(1, 1), (Cell{'A', 0x21}));
  EXPECT_EQ(screen().at(1, 2), (Cell{'B', 0x4E}));
  EXPECT_EQ(screen().at(1, 3), (Cell{' ', 0x21}));
}

TEST_F(ConsoleTest, KeyLabelLineOnRow25) {
  SetScreenColours(1, 2);
  // Setting the field draws nothing by itself; the labels appear when ClearScreen redraws the row.
  state().KeyLabelsShown = true;
  ClearScreen();
  std::string expected;
  // Each number is padded to eight columns, so ten fields make up the full 80.
  for (int key = 1; key <= 10; ++key) {
    std::string field = std::to_string(key);
    field.resize(8, ' ');
    expected += field;
  }
  EXPECT_EQ(RowText(screen(), 25), expected);
  // Column 73 holds the first digit of key 10; its attribute comes from the fill beneath the
  // labels.
  EXPECT_EQ(screen().at(25, 73).attr, 0x21);
  state().KeyLabelsShown = false;
  DrawKeyLabelLine();
  EXPECT_EQ(RowText(screen(), 25), std::string(80, ' '));
}

TEST_F(ConsoleTest, MoveCursorRanges) {
  // Row 25 is accepted without labels and refused with them, while row 24 is accepted either way.
  // Column 81 is refused as an argument, although the console itself reaches it when a row is
  // full.
  struct Case {
    Argument row, column;
    bool labels;
    bool accepted;
  } cases[] = {
      {1, 1, false, true},   {24, 80, false, true},  {25, 1, false, true},
      {25, 1, true, false},  {24, 1, true, true},    {26, 1, false, false},
      {0, 1, false, false},  {1, 0, false, false},   {1, 81, false, false},
      {-1, 1, false, false}, {256, 1, false, false}, {nullopt, 81, false, false},
  };
  for (const Case& c : cases) {
    ResetConsole();
    state().KeyLabelsShown = c.labels;
    // Also uses up the first-operation step, so the call under test does nothing but move.
    MoveCursor(3, 4);
    uint16_t code = EndingCodeOf([&] { MoveCursor(c.row, c.column); });
    if (c.accepted) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(cursor(), std::make_pair(*c.row, *c.column));
    } else {
      EXPECT_EQ(code, failure::kIllegalFunctionCall)
          << c.row.value_or(-1) << "," << c.column.value_or(-1);
    }
  }
}

// The final checks compare the display's own cursor as well, which has to follow the record and
// stay hidden.
TEST_F(ConsoleTest, MoveCursorWithOneArgumentKeepsTheOther) {
  MoveCursor(8, 15);
  MoveCursor(nullopt, 30);
  EXPECT_EQ(cursor(), std::make_pair(8, 30));
  MoveCursor(12, nullopt);
  EXPECT_EQ(cursor(), std::make_pair(12, 30));
  EXPECT_EQ(screen().cursorShape(), CursorShape::Hidden);
  EXPECT_EQ(screen().cursorRow(), 12);
  EXPECT_EQ(screen().cursorColumn(), 30);
}

// Ten digits from column 71 fill the row and leave the cursor at 81. Moving the row alone brings
// it back to 80, so the next character would land in that cell instead of starting a new row.
TEST_F(ConsoleTest, MoveCursorDropsPendingLineBreak) {
  MoveCursor(5, 71);
  PrintText("0123456789");
  EXPECT_EQ(cursor(), std::make_pair(5, 81));
  MoveCursor(6, nullopt);
  EXPECT_EQ(cursor(), std::make_pair(6, 80));
}

TEST_F(ConsoleTest, ControlCodes) {
  // Edges worth noting: a tab from column 80 stops at 81, the right arrow at 24,80 or 25,80 stays
  // put, the left arrow at 5,1 goes to 4,80, and a line end on row 24 or 25 leads to row 24.
  struct Case {
    uint8_t code;
    int row, column;  // cursor before
    int wantRow, wantColumn;
  } cases[] = {
      {7, 5, 5, 5, 5},      {9, 5, 1, 5, 9},    {9, 5, 8, 5, 9},    {9, 5, 9, 5, 17},
      {9, 5, 80, 5, 81},    {10, 5, 7, 6, 1},   {13, 5, 7, 6, 1},   {11, 5, 7, 1, 1},
      {12, 5, 7, 1, 1},     {28, 5, 7, 5, 8},   {28, 5, 80, 6, 1},  {28, 24, 80, 24, 80},
      {28, 25, 80, 25, 80}, {28, 25, 3, 25, 4}, {29, 5, 7, 5, 6},   {29, 5, 1, 4, 80},
      {29, 1, 1, 1, 1},     {29, 25, 1, 25, 1}, {30, 5, 7, 4, 7},   {30, 1, 7, 1, 7},
      {30, 25, 7, 25, 7},   {31, 5, 7, 6, 7},   {31, 24, 7, 24, 7}, {31, 25, 7, 25, 7},
      {10, 24, 7, 24, 1},   {13, 25, 7, 24, 1},
  };
  for (const Case& c : cases) {
    ResetConsole();
    MoveCursor(c.row, c.column);
    // The bell is judged by the difference, so rings from earlier cases do not matter.
    int bells = screen().bells();
    PutCharacter(c.code);
    EXPECT_EQ(cursor(), std::make_pair(c.wantRow, c.wantColumn))
        << "code " << int(c.code) << " from " << c.row << "," << c.column;
    EXPECT_EQ(screen().bells() - bells, c.code == 7 ? 1 : 0);
  }
}

TEST_F(ConsoleTest, TabWritesBlanksAndOtherControlCodesShowGlyphs) {
  MoveCursor(3, 1);
  // The tab blanks columns 3 to 8, which puts the c in column 9.
  WriteText("ab\tc");
  EXPECT_EQ(Cells(3, 1, 10), "ab      c ");
  MoveCursor(4, 1);
  // The explicit length keeps the zero byte, which would otherwise end the literal.
  WriteText(std::string("\x01\x1b\x00", 3));
  EXPECT_EQ(screen().at(4, 1).ch, 1);
  EXPECT_EQ(screen().at(4, 2).ch, 27);
  EXPECT_EQ(screen().at(4, 3).ch, 0);
  EXPECT_EQ(cursor(), std::make_pair(4, 4));
  // With the row full, a tab starts the next row.
  MoveCursor(6, 80);
  // The z fills column 80 and leaves the break pending. The tab's first blank then goes to row 7,
  // column 1, and the tab runs on to column 9.
  WriteText("z\t");
  EXPECT_EQ(cursor(), std::make_pair(7, 9));
}

// Code 12 clears with the colours in force at that moment, so the x written in 0x21 becomes a
// blank in 0x07.
TEST_F(ConsoleTest, FormFeedClearsInTheCurrentColours) {
  SetScreenColours(1, 2);
  MoveCursor(9, 9);
  PrintText("x");
  SetScreenColours(7, 0);
  PutCharacter(12);
  EXPECT_EQ(screen().at(9, 9), (Cell{' ', 0x07}));
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(ConsoleTest, TextEndingAtColumn80LeavesBreakPendingUntilNextCharacter) {
  MoveCursor(3, 1);
  PrintText(std::string(80, 'x'));
  EXPECT_EQ(cursor(), std::make_pair(3, 81));
  // The line end takes the place of the pending break instead of adding to it, so the cursor
  // reaches row 4, not row 5.
  EndLine();
  EXPECT_EQ(cursor(), std::make_pair(4, 1));

  // An item longer than the screen stays on an empty line and wraps: 80 characters on row 10 and
  // 20 on row 11, leaving the cursor at column 21.
  MoveCursor(10, 1);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
  PrintText(hundred);
  EXPECT_EQ(RowText(screen(), 10), hundred.substr(0, 80));
  EXPECT_EQ(Cells(11, 1, 20), hundred.substr(80));
  EXPECT_EQ(cursor(), std::make_pair(11, 21));
}

TEST_F(ConsoleTest, EnsureItemFits) {
  // Column 75 leaves 6 places, too few for 10, while column 71 leaves exactly 10. A length of 100
  // stays at column 1 because the line is empty, and a length of 0 never moves.
  struct Case {
    int column, length;
    int wantRow, wantColumn;
  } cases[] = {
      {75, 10, 6, 1}, {71, 10, 5, 71}, {1, 100, 5, 1},
      {80, 1, 5, 80}, {80, 2, 6, 1},   {40, 0, 5, 40},
  };
  for (const Case& c : cases) {
    MoveCursor(5, c.column);
    EnsureItemFits(c.length);
    EXPECT_EQ(cursor(), std::make_pair(c.wantRow, c.wantColumn)) << c.length << " at " << c.column;
  }
  MoveCursor(5, 75);
  PrintText("0123456789");
  EXPECT_EQ(Cells(6, 1, 10), "0123456789");
  // The item moved whole, so the end of the first row stays blank.
  EXPECT_EQ(Cells(5, 75, 80), "      ");
}

TEST_F(ConsoleTest, EndLineAtTheBottomScrollsRowsOneTo24Only) {
  SetScreenColours(1, 2);
  ClearScreen();
  for (int row = 1; row <= 25; ++row) {
    MoveCursor(row, 1);
    WriteText("row" + std::to_string(row));
  }
  SetScreenColours(14, 4);
  // One line end from row 24 and one from row 25 scroll the area twice. The old row 3 reaches the
  // top, row 24 reaches 22, and the two new rows are blank in 0x4E. Row 25 keeps both its text and
  // its 0x21.
  for (int bottom : {24, 25}) {
    MoveCursor(bottom, 10);
    EndLine();
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
  }
  EXPECT_EQ(Cells(1, 1, 4), "row3");
  EXPECT_EQ(Cells(22, 1, 5), "row24");
  EXPECT_EQ(RowText(screen(), 23), std::string(80, ' '));
  EXPECT_EQ(RowText(screen(), 24), std::string(80, ' '));
  EXPECT_EQ(screen().at(24, 1).attr, 0x4E);
  EXPECT_EQ(Cells(25, 1, 5), "row25");
  EXPECT_EQ(screen().at(25, 1).attr, 0x21);
}

// The a and b fill row 25. The c carries out the pending break, which scrolls rows 1 to 24 and
// goes on at row 24, leaving the bottom row as it is.
TEST_F(ConsoleTest, WritingPastRow25ContinuesOnRow24AfterAScroll) {
  MoveCursor(25, 79);
  WriteText("abcd");
  EXPECT_EQ(Cells(25, 79, 80), "ab");
  EXPECT_EQ(Cells(24, 1, 2), "cd");
  EXPECT_EQ(cursor(), std::make_pair(24, 3));
}

TEST_F(ConsoleTest, PrintNumberItemsAndQuestionLine) {
  // A number that is not negative starts with a blank where the minus sign would stand, and each
  // item ends with a blank. 1234567 keeps its digits, while 12345678 is rounded to seven digits
  // with an exponent.
  struct Case {
    float value;
    std::string item;
  } cases[] = {
      {5, " 5 "},
      {42, " 42 "},
      {0, " 0 "},
      {-3, "-3 "},
      {0.5f, " .5 "},
      {1234567, " 1234567 "},
      {12345678, " 1.234568E+07 "},
      {10000000, " 1E+07 "},
      {0.00000001f, " 1E-08 "},
  };
  for (const Case& c : cases) {
    MoveCursor(2, 1);
    PrintNumber(c.value);
    EXPECT_EQ(Cells(2, 1, static_cast<int>(c.item.size())), c.item) << c.value;
    EXPECT_EQ(cursor(), std::make_pair(2, 1 + static_cast<int>(c.item.size())));
  }
  // The number brings a blank on either side, so the texts around it carry none.
  for (float book : {5.0f, 42.0f}) {
    MoveCursor(8, 15);
    PrintText("What is the");
    PrintNumber(book);
    PrintText("book of the Bible?");
    EndLine();
    std::string expected =
        book == 5 ? "What is the 5 book of the Bible?" : "What is the 42 book of the Bible?";
    EXPECT_EQ(Cells(8, 15, 14 + static_cast<int>(expected.size())), expected);
    EXPECT_EQ(cursor(), std::make_pair(9, 1));
  }
}

// The item moves as a whole, so its leading blank becomes column 1 of row 4.
TEST_F(ConsoleTest, NumberItemThatDoesNotFitMovesToTheNextLine) {
  MoveCursor(3, 78);
  PrintNumber(42);  // " 42 " needs four columns, three are free
  EXPECT_EQ(Cells(4, 1, 4), " 42 ");
}

// The one-step copy of a text that fits must leave exactly what writing
// the characters one by one would.
TEST_F(ConsoleTest, OneStepCopyMatchesTheCharacterPath) {
  // The fixed seed repeats the same trials in each run, so a reported trial number can be found
  // again.
  std::mt19937 random(7);
  for (int trial = 0; trial < 400; ++trial) {
    // Any row and column with up to 89 characters gives texts that fit, texts that wrap and texts
    // that scroll from the bottom rows.
    int row = 1 + random() % 25, column = 1 + random() % 80;
    int foreground = random() % 32, background = random() % 16;
    std::string text(random() % 90, ' ');
    // Codes stay in 32..255, because a code below 32 would send the whole text down the character
    // path and leave nothing to compare.
    for (char& c : text) c = static_cast<char>(32 + random() % 224);

    auto write = [&](bool whole) {
      // Both runs need the same starting display, as all cells are compared, not just the ones
      // written.
      platform.screen.FillRows(1, 25, 7);
      // ResetConsole reads its cursor from the display; one left on row 25 would make the first
      // operation scroll.
      platform.screen.SetCursor(1, 1);
      ResetConsole();
      SetScreenColours(foreground, background);
      MoveCursor(row, column);
      if (whole) {
        WriteText(text);
      } else {
        for (char c : text) PutCharacter(static_cast<uint8_t>(c));
      }
      return std::make_pair(screen().cells(), cursor());
    };
    ASSERT_EQ(write(true), write(false)) << "trial " << trial;
  }
}

TEST_F(ConsoleTest, LineEntryModeShowsControlCodesAsGlyphs) {
  MoveCursor(5, 1);
  state().lineEntryMode = true;
  // Outside line entry several of these codes would ring, tab, clear or move the cursor; here each
  // takes one cell.
  for (uint8_t code : {1, 7, 9, 10, 11, 12, 27, 28, 31, 127}) PutCharacter(code);
  EXPECT_EQ(screen().bells(), 0);
  std::string want = {1, 7, 9, 10, 11, 12, 27, 28, 31, 127};
  EXPECT_EQ(Cells(5, 1, 10), want);
  // Code 13 is the exception and still ends the line.
  PutCharacter(13);
  EXPECT_EQ(cursor(), std::make_pair(6, 1));
}

TEST_F(ConsoleTest, LineEntryModeHeldBack255) {
  // A doubled 255 shows once, 255 with 8 takes back the b, and 255 with 9 or 29 tabs to 17 or
  // steps left to 9. An ordinary byte after 255 is swallowed. The literal before A is split
  // because A would otherwise be read as a further hex digit.
  struct Case {
    std::string bytes;
    std::string cells;  // columns 10..13 afterwards
    int column;
  } cases[] = {
      {"\xff\xff", "\xff   ", 11},
      {"ab\xff\x08", "a   ", 11},
      {"\xff"
       "A",
       "    ", 10},
      {"\xff\x09", "    ", 17},
      {"\xff\x1d", "    ", 9},
      {"\xff\xfe", "    ", 10},
  };
  for (const Case& c : cases) {
    // ResetConsole leaves the cells alone, so the previous case's characters have to be blanked
    // here.
    platform.screen.FillRows(1, 25, 7);
    ResetConsole();
    state().lineEntryMode = true;
    MoveCursor(5, 10);
    for (char byte : c.bytes) PutCharacter(static_cast<uint8_t>(byte));
    EXPECT_EQ(Cells(5, 10, 13), c.cells);
    EXPECT_EQ(cursor().second, c.column);
  }
  ResetConsole();
  state().lineEntryMode = true;
  MoveCursor(5, 1);
  PutCharacter(255);
  PutCharacter(8);  // nothing to take back at column 1
  EXPECT_EQ(cursor(), std::make_pair(5, 1));
  PutCharacter(255);
  // Behind a 255 the code acts as a control again and rings, where alone it would show a glyph.
  PutCharacter(7);
  EXPECT_EQ(screen().bells(), 1);
}

class RedirectedConsoleTest : public ConsoleTest {
 protected:
  void SetUp() override {
    // Set first, so it already holds when the shared set-up runs.
    platform.stdoutIsConsole = false;
    ConsoleTest::SetUp();
  }
};

TEST_F(RedirectedConsoleTest, ByteStream) {
  SetScreenColours(1, 2);
  ClearScreen();
  MoveCursor(8, 15);
  PrintText("What is the");
  PrintNumber(36);
  PrintText("book of the Bible?");
  EndLine();
  using namespace std::string_literals;
  // Line feed and carriage return each become a full CR LF pair and the zero byte is dropped,
  // while 7 and the tab pass unchanged. The `s` suffix keeps the zero inside the string.
  WriteText("a\nb\rc\0d\x07\t"s);
  EXPECT_EQ(platform.stdoutBytes, "What is the 36 book of the Bible?\r\na\r\nb\r\ncd\x07\t"s);
  // Colours, clearing and placing still act on the display; text does not.
  EXPECT_EQ(screen().at(8, 15), (Cell{' ', 0x21}));
  // The cursor is still where MoveCursor put it, because redirected text does not advance it.
  EXPECT_EQ(cursor(), std::make_pair(8, 15));
}

TEST_F(RedirectedConsoleTest, LineControlsAreFoundAtEveryPlaceOfALongText) {
  // Each control byte at each offset of a 21-byte text (words of eight and
  // a tail), beside bytes 1..13 and 128..255 that pass unchanged.
  using namespace std::string_literals;
  for (char control : {'\n', '\r', '\0'}) {
    for (size_t at = 0; at < 21; ++at) {
      std::string text =
          "ab\t\x0b\x07\xff\x80\x0e"
          "cdefghijklmno"s;
      // Replaces one byte, so the length stays 21 and the control meets each position in turn.
      text[at] = control;
      std::string expected =
          text.substr(0, at) + (control == '\0' ? "" : "\r\n") + text.substr(at + 1);
      platform.stdoutBytes.clear();
      WriteText(text);
      EXPECT_EQ(platform.stdoutBytes, expected) << "byte " << int(control) << " at " << at;
      // A dropped zero leaves 20 bytes on the line. After a line end at offset `at`, the remaining
      // 20 - at bytes count, so offset 5 gives 15.
      EXPECT_EQ(state().outputColumn, control == '\0' ? 20 : static_cast<int>(20 - at));
      // Brings outputColumn back to 0, so the next round counts from a fresh line.
      EndLine();
    }
  }
}

TEST_F(RedirectedConsoleTest, ALineControlAmongPlainBytesIsFoundInTheLastWord) {
  // The only byte below 14 stands last, where only the word read from the
  // end of the text holds it: "abcdefgh\n" (nine bytes) and the other
  // lengths around a word of eight.
  using namespace std::string_literals;
  for (char control : {'\n', '\r', '\0'}) {
    for (size_t length = 1; length <= 17; ++length) {
      // Length 1 is the control byte alone, and 17 puts it right behind sixteen letters.
      std::string text = std::string("abcdefghijklmnopq").substr(0, length - 1) + control;
      std::string expected = text.substr(0, length - 1) + (control == '\0' ? "" : "\r\n");
      platform.stdoutBytes.clear();
      WriteText(text);
      EXPECT_EQ(platform.stdoutBytes, expected) << "byte " << int(control) << ", length " << length;
      EndLine();
    }
  }
  platform.stdoutBytes.clear();
  WriteText("abcdefgh\n");
  EXPECT_EQ(platform.stdoutBytes, "abcdefgh\r\n");
  // The line end came last, so no bytes count towards the next line.
  EXPECT_EQ(state().outputColumn, 0);
}

TEST_F(RedirectedConsoleTest, ItemsFitAgainstTheLastLineEndWritten) {
  WriteText(std::string(75, '.'));
  // Only 5 columns are left after 75 dots, so the item is preceded by a line end.
  PrintText("0123456789");
  // The line feed inside the text restarts the count: 70 dots leave exactly 10 columns, and the
  // next item follows directly.
  WriteText("\n" + std::string(70, '.'));
  PrintText("0123456789");
  EXPECT_EQ(platform.stdoutBytes,
            std::string(75, '.') + "\r\n0123456789\r\n" + std::string(70, '.') + "0123456789");
}

TEST_F(RedirectedConsoleTest, LineEntryEchoStillGoesToTheScreen) {
  MoveCursor(10, 46);
  // Line entry sends the character to the screen even though standard output is redirected, and no
  // byte of it may show up there.
  state().lineEntryMode = true;
  PutCharacter('j');
  state().lineEntryMode = false;
  EXPECT_EQ(screen().at(10, 46).ch, 'j');
  EXPECT_EQ(platform.stdoutBytes, "");
}

TEST_F(ConsoleTest, CursorFoundOnBottomRowMovesIntoTheScrollArea) {
  platform.screen.SetCursor(25, 5);
  // A marker on row 2 that turns up on row 1 proves the scroll.
  platform.screen.at(2, 1).ch = 'x';
  ResetConsole();
  // ResetConsole merely reads the cursor; this first operation is what moves it to row 24, with
  // column 5 kept.
  SetScreenColours(1, 2);
  EXPECT_EQ(cursor(), std::make_pair(24, 5));
  EXPECT_EQ(screen().at(1, 1).ch, 'x');
}

TEST_F(ConsoleTest, ShowAndHideCursorShapes) {
  MoveCursor(10, 46);
  ShowCursor(CursorLook::underline);
  EXPECT_EQ(screen().cursorShape(), CursorShape::Underline);
  ShowCursor(CursorLook::halfBlock);
  EXPECT_EQ(screen().cursorShape(), CursorShape::HalfBlock);
  HideCursor();
  EXPECT_EQ(screen().cursorShape(), CursorShape::Hidden);
  ShowCursor(CursorLook::underline);
  // Placing the cursor hides it again, so code that waits for keys has to show it after each move.
  PlaceCursor(11, 1);
  EXPECT_EQ(screen().cursorShape(), CursorShape::Hidden);
  EXPECT_EQ(screen().cursorRow(), 11);
}

}  // namespace
}  // namespace bookquiz
