#include "platform/display.h"

#include <gtest/gtest.h>

namespace bookquiz {
namespace {

bool RowIsBlank(const Display& display, int row, uint8_t attr) {
  for (int column = 1; column <= display.width(); ++column)
    if (display.at(row, column) != Cell{' ', attr}) return false;
  return true;
}

// A fill leaves rows that are already blank alone; every way a row can be
// written in between must still get it filled again.
TEST(DisplayFill, RowsWrittenSinceTheLastFillAreFilledAgain) {
  Display display;
  display.FillRows(1, 25, 0x21);
  display.at(8, 15) = Cell{'W', 0x21};
  display.at(25, 80).ch = '9';
  display.FillRows(1, 25, 0x21);
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(RowIsBlank(display, row, 0x21)) << row;

  // Other colours: every row is filled.
  display.FillRows(1, 24, 0x07);
  for (int row = 1; row <= 24; ++row) EXPECT_TRUE(RowIsBlank(display, row, 0x07)) << row;
  display.FillRows(25, 25, 0x21);
  display.FillRows(1, 25, 0x21);
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(RowIsBlank(display, row, 0x21)) << row;
}

TEST(DisplayFill, ScrollingMovesWhatRowsHoldAndWhetherTheyAreBlank) {
  Display display;
  display.FillRows(1, 25, 0x21);
  display.at(24, 1) = Cell{'x', 0x21};
  display.ScrollUp(1, 24, 0x21);  // the written row moves up to 23
  EXPECT_EQ(display.at(23, 1), (Cell{'x', 0x21}));
  EXPECT_TRUE(RowIsBlank(display, 24, 0x21));
  display.FillRows(1, 24, 0x21);
  EXPECT_TRUE(RowIsBlank(display, 23, 0x21));

  display.at(5, 3) = Cell{'y', 0x21};
  display.ScrollUp(1, 24, 0x21);
  display.ScrollUp(1, 24, 0x21);  // row 5 is now on row 3
  display.FillRows(3, 3, 0x21);
  EXPECT_TRUE(RowIsBlank(display, 3, 0x21));
  // A scroll in other colours leaves a row that needs filling.
  display.ScrollUp(1, 24, 0x40);
  display.FillRows(1, 24, 0x21);
  EXPECT_TRUE(RowIsBlank(display, 24, 0x21));
}

// The platform sounds the bells when it shows the display: each bell rung
// counts until it takes them, and a copy of the screen is a screen of its
// own.
TEST(DisplayValue, BellsCountUntilTakenAndACopyIsAScreenOfItsOwn) {
  Display display;
  display.Bell();
  display.Bell();
  EXPECT_EQ(display.bells(), 2);
  Display copy = display;
  EXPECT_EQ(display.TakeBells(), 2);
  EXPECT_EQ(display.TakeBells(), 0) << "taken once";
  display.Bell();
  EXPECT_EQ(display.bells(), 1);

  display.FillRows(1, 25, 0x21);
  copy = display;
  copy.at(3, 4) = Cell{'c', 0x21};
  copy.SetCursor(3, 5);
  EXPECT_TRUE(RowIsBlank(display, 3, 0x21));
  EXPECT_EQ(display.cursorColumn(), 1);
  copy.FillRows(1, 25, 0x21);
  EXPECT_TRUE(RowIsBlank(copy, 3, 0x21)) << "the copy's written row is filled again";
}

}  // namespace
}  // namespace bookquiz
