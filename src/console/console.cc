/*
 * Turns text, numbers, control codes and colour or cursor requests into cells on the display, or
 * into bytes when standard output is redirected. One record holds the geometry, cursor, colours
 * and modes, and the functions here work on it. The writing operations run Prepare, then
 * OutputToScreen picks the path: characters are stored as cells at the record's cursor, or handed
 * to WriteRedirected. The record's cursor leads and SyncDisplayCursor copies it to the display
 * afterwards. ResetConsole has to run before the first operation, so that the record matches the
 * display it writes to.
 */
#include "console/console.h"

#include <algorithm>
#include <array>

#include "base/failure.h"
#include "console/number_text.h"
#include "console/redirected_output.h"
#include "platform/platform.h"

namespace bookquiz {
namespace {

// Console() hands this out by reference, so callers can change a field without any check or
// redraw.
ConsoleState console;

Display& Screen() { return CurrentPlatform().display(); }

/// Row `height` lies outside the scroll area.
int LastScrollRow() { return console.height - 1; }

/// The first console operation of the run prepares the display: a cursor
/// found on the bottom row is moved into the scroll area, which scrolls up
/// by one row to make room.
void Prepare() {
  if (console.prepared) return;
  console.prepared = true;
  // With 25 rows, a cursor on row 25 goes to row 24 and rows 1 to 24 move up by one. Later moves
  // to row 25 are left alone, since the flag stays set until ResetConsole.
  if (console.cursorRow >= console.height) {
    console.cursorRow = LastScrollRow();
    Screen().ScrollUp(1, LastScrollRow(), console.attribute);
  }
}

// Needs cursorColumn within 1..width, so callers deal with a pending row break first. The cursor
// does not move.
void StoreCell(uint8_t code) {
  Cell& cell = Screen().at(console.cursorRow, console.cursorColumn);
  cell.ch = code;
  cell.attr = console.attribute;
}

/// Writes a character with code 32..255 (or a glyph) at the cursor.
void PutGlyph(uint8_t code) {
  // A full row is broken only when another character arrives: after column 80 the cursor waits at
  // 81, so a text that exactly fills the row causes no scroll by itself.
  if (console.cursorColumn > console.width) ScreenLineEnd();
  StoreCell(code);
  ++console.cursorColumn;
}

/// Codes 7, 9..13 and 28..31 act as screen controls.
void ControlCode(uint8_t code) {
  ConsoleState& c = console;
  int lastScroll = LastScrollRow();
  switch (code) {
    case 7:
      Beep();
      break;
    case 9:
      // Writes at least one blank, then stops at columns 9, 17 and so on. From column 8 that is
      // one blank, from 9 it is eight; from 80 it stops at 81, because 81 - 1 is a multiple of 8.
      do PutGlyph(' ');
      while ((c.cursorColumn - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      ScreenLineEnd();
      break;
    case 11:
      c.cursorRow = 1;
      c.cursorColumn = 1;
      break;
    case 12:
      ClearScreen();
      break;
    // At the end of a row this wraps to the next one, but on rows 24 and 25 the cursor stays in
    // the last column and nothing scrolls.
    case 28:  // right
      if (c.cursorColumn < c.width) {
        ++c.cursorColumn;
      } else if (c.cursorRow < lastScroll) {
        ++c.cursorRow;
        c.cursorColumn = 1;
      } else {
        c.cursorColumn = c.width;
      }
      break;
    // A pending break at width + 1 first falls back to the last column. Wrapping to the row above
    // is ruled out on row 1 and on the bottom row.
    case 29:  // left
      if (c.cursorColumn > c.width) {
        c.cursorColumn = c.width;
      } else if (c.cursorColumn > 1) {
        --c.cursorColumn;
      } else if (c.cursorRow != 1 && c.cursorRow != c.height) {
        --c.cursorRow;
        c.cursorColumn = c.width;
      }
      break;
    case 30:  // up
      if (c.cursorRow != 1 && c.cursorRow != c.height) --c.cursorRow;
      break;
    case 31:  // down
      if (c.cursorRow < lastScroll) ++c.cursorRow;
      break;
    // Remaining codes below 32, such as 1 or 27, appear as glyphs.
    default:
      PutGlyph(code);
      break;
  }
}

// Must list the same codes as the cases of ControlCode; a code missing there would be shown as a
// glyph after a held 255 instead of acting.
bool IsScreenControl(uint8_t code) {
  return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

/// Line-entry mode: the byte after a held-back 255.
void AfterHeld255(uint8_t code) {
  if (code == 255) {
    PutGlyph(255);
  } else if (code == 8) {
    // Takes back the character left of the cursor by blanking its cell; at column 1 there is
    // nothing to take back.
    if (console.cursorColumn > 1) {
      --console.cursorColumn;
      StoreCell(' ');
    }
  } else if (IsScreenControl(code)) {
    ControlCode(code);
  }
  // Any other byte shows nothing.
}

// Moves the record's cursor and leaves the final sync of the display's cursor to the caller, so a
// long text needs it once at the end.
void PutCharacterOnScreen(uint8_t code) {
  if (console.lineEntryMode) {
    if (console.held255) {
      // Cleared before the byte is handled, so one 255 governs just one follow-up byte.
      console.held255 = false;
      AfterHeld255(code);
    } else if (code == 255) {
      // The flag lives in the record, so the two bytes of a pair may come from separate calls.
      console.held255 = true;
    } else if (code == 13) {
      ScreenLineEnd();
    } else {
      PutGlyph(code);
    }
  } else if (code < 32) {
    ControlCode(code);
  } else {
    PutGlyph(code);
  }
}

// Callers go straight on to use the checked values, so they rely on ReportFailure not returning.
void RefuseIllegalCall(const std::source_location& where) {
  ReportFailure(failure::kIllegalFunctionCall, where);
}

}  // namespace

ConsoleState& Console() { return console; }

void ResetConsole() {
  Display& display = Screen();
  // Has to come before the copies below, which it would overwrite. It also clears `prepared`, so
  // the next operation prepares the display again.
  console = ConsoleState{};
  console.width = display.width();
  console.height = display.height();
  console.cursorRow = display.cursorRow();
  console.cursorColumn = display.cursorColumn();
  display.SetCursorShape(CursorShape::Hidden);
}

// Line entry overrides redirection, so its echo reaches the screen in either case.
bool OutputToScreen() { return console.lineEntryMode || CurrentPlatform().stdoutIsConsole; }

void SyncDisplayCursor() { Screen().SetCursor(console.cursorRow, console.cursorColumn); }

void SetScreenColours(Argument foreground, Argument background, Argument border,
                      std::source_location where) {
  // An argument left out still takes its place as an empty entry, so three empty ones are refused
  // by the general form.
  std::array<Argument, 3> arguments{foreground, background, border};
  SetScreenColours(arguments, where);
}

void SetScreenColours(std::span<const Argument> arguments, std::source_location where) {
  Prepare();
  // Each of foreground, background and border: given, and its value.
  constexpr int kLimits[3] = {31, 15, 15};
  bool given[3] = {false, false, false};
  int values[3] = {0, 0, 0};
  bool anyGiven = false;
  // Arguments beyond the third are range-checked too, though the count alone gets them refused
  // below.
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (!arguments[i]) continue;
    anyGiven = true;
    int value = *arguments[i];
    if (value < 0 || value > 255) RefuseIllegalCall(where);
    if (i < 3) {
      given[i] = true;
      values[i] = value;
    }
  }
  if (!anyGiven || arguments.size() > 3) RefuseIllegalCall(where);
  // The limits differ by position: 32 passes the 0..255 test but is refused here as a foreground.
  for (int i = 0; i < 3; ++i)
    if (given[i] && values[i] > kLimits[i]) RefuseIllegalCall(where);

  // Nothing is stored until all checks have passed, so a refused call leaves the colours as they
  // were. A colour left out keeps its earlier value.
  if (given[0]) console.foreground = values[0];
  if (given[1]) console.background = values[1];
  // The border of a colour display has no counterpart on a terminal; the
  // setting is kept for the record only.
  if (given[2]) console.border = values[2];
  // Foreground 1 on 2 gives 2 * 16 + 1 = 0x21; foreground 17 adds 128 for 0xA1. Background 9
  // counts as 1, so 4 on 9 gives 0x14.
  console.attribute = static_cast<uint8_t>((console.background % 8) * 16 + console.foreground % 16 +
                                           (console.foreground >= 16 ? 128 : 0));
}

void ClearScreen() {
  Prepare();
  // Stops short of the bottom row, which DrawKeyLabelLine repaints, with or without labels, in the
  // same attribute.
  Screen().FillRows(1, LastScrollRow(), console.attribute);
  DrawKeyLabelLine();
  console.cursorRow = 1;
  console.cursorColumn = 1;
  SyncDisplayCursor();
}

void SetKeyLabels(bool shown) {
  Console().KeyLabelsShown = shown;
  DrawKeyLabelLine();
}

void DrawKeyLabelLine() {
  Display& display = Screen();
  int row = console.height;
  // Blanking first also removes old labels when they are switched off.
  display.FillRows(row, row, console.attribute);
  if (!console.KeyLabelsShown) return;
  for (int key = 1; key <= 10; ++key) {
    // Fields are eight columns wide: key 1 stands at column 1, key 2 at 9 and key 10 at 73 and 74.
    // Only `ch` is set, so the attribute from the fill stays.
    int column = 8 * key - 7;
    if (key >= 10) display.at(row, column++).ch = static_cast<uint8_t>('0' + key / 10);
    display.at(row, column).ch = static_cast<uint8_t>('0' + key % 10);
  }
}

void MoveCursor(Argument row, Argument column, std::source_location where) {
  Prepare();
  for (const Argument& argument : {row, column})
    if (argument && (*argument < 0 || *argument > 255)) RefuseIllegalCall(where);
  // The bottom row can be addressed only while the labels are off.
  int lastRow = console.KeyLabelsShown ? LastScrollRow() : console.height;
  if (row && (*row < 1 || *row > lastRow)) RefuseIllegalCall(where);
  if (column && (*column < 1 || *column > console.width)) RefuseIllegalCall(where);
  if (row) console.cursorRow = *row;
  if (column) console.cursorColumn = *column;
  // With the column left out, a pending break at 81 becomes column 80 and is dropped.
  if (console.cursorColumn > console.width) console.cursorColumn = console.width;
  Screen().SetCursorShape(CursorShape::Hidden);
  SyncDisplayCursor();
}

void PutCharacter(uint8_t code) {
  Prepare();
  if (OutputToScreen()) {
    PutCharacterOnScreen(code);
    SyncDisplayCursor();
  } else {
    char byte = static_cast<char>(code);
    WriteRedirected(std::string_view(&byte, 1));
  }
}

void WriteText(std::string_view text) {
  Prepare();
  if (!OutputToScreen()) {
    WriteRedirected(text);
    return;
  }
  // A text that fits on the rest of the row and holds no control code goes
  // into the row's cells in one step; the cells and the cursor come out as
  // the character path would leave them.
  bool oneStep = !console.lineEntryMode &&
                 console.cursorColumn + static_cast<int>(text.size()) - 1 <= console.width;
  for (char byte : text)
    if (static_cast<uint8_t>(byte) < 32) oneStep = false;
  // At column 71 ten characters fit, as 71 + 10 - 1 = 80; an eleventh needs the row break of the
  // other path.
  if (oneStep) {
    Display& display = Screen();
    // Stepping through this pointer relies on the cells of a row lying side by side in memory.
    Cell* cells = &display.at(console.cursorRow, console.cursorColumn);
    for (size_t i = 0; i < text.size(); ++i)
      cells[i] = Cell{static_cast<uint8_t>(text[i]), console.attribute};
    console.cursorColumn += static_cast<int>(text.size());
  } else {
    for (char byte : text) PutCharacterOnScreen(static_cast<uint8_t>(byte));
  }
  SyncDisplayCursor();
}

// Rows 24 and 25 both scroll rows 1 to 24 and end on row 24, so a line end on the bottom row moves
// the cursor up.
void ScreenLineEnd() {
  console.cursorColumn = 1;
  if (console.cursorRow >= LastScrollRow()) {
    Screen().ScrollUp(1, LastScrollRow(), console.attribute);
    console.cursorRow = LastScrollRow();
  } else {
    ++console.cursorRow;
  }
  SyncDisplayCursor();
}

void EndLine() {
  Prepare();
  if (OutputToScreen()) {
    ScreenLineEnd();
  } else {
    CurrentPlatform().WriteStdout("\r\n");
    // Reset by hand, because these bytes do not pass through WriteRedirected.
    console.outputColumn = 0;
  }
}

void EnsureItemFits(int length) {
  Prepare();
  // At column 75 there are 80 - 74 = 6 columns left, so an item of 10 moves on, while at 71 it
  // just fits. On an empty line nothing is gained by moving, so longer items stay and wrap.
  int used = OutputToScreen() ? console.cursorColumn - 1 : console.outputColumn;
  // A redirected line may run past the width; an empty item still fits.
  if (length > 0 && length > console.width - used && used != 0) EndLine();
}

void PrintText(std::string_view text) {
  EnsureItemFits(static_cast<int>(text.size()));
  WriteText(text);
}

// The blank is added before the fit is measured, so a number and its blank stay together.
void PrintNumber(float value) {
  std::string item = NumberText(value);
  item += ' ';
  EnsureItemFits(static_cast<int>(item.size()));
  WriteText(item);
}

// Unlike MoveCursor, this checks no ranges and does not prepare the display; the caller must pass
// a valid place.
void PlaceCursor(int row, int column) {
  console.cursorRow = row;
  console.cursorColumn = column;
  Screen().SetCursorShape(CursorShape::Hidden);
  SyncDisplayCursor();
}

// The position is synced first, so the cursor appears where the record has it.
void ShowCursor(CursorLook shape) {
  SyncDisplayCursor();
  Screen().SetCursorShape(shape == CursorLook::underline ? CursorShape::Underline
                                                         : CursorShape::HalfBlock);
}

void HideCursor() { Screen().SetCursorShape(CursorShape::Hidden); }

void Beep() { Screen().Bell(); }

}  // namespace bookquiz
