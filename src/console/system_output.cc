/*
 * Puts the system's messages either into the screen cells or out as unchanged bytes, depending on
 * where standard output goes. The screen path starts at the console's shared cursor, tracks row
 * and column locally, and stores both back at the end, so that later console output carries on
 * from there.
 */
#include "console/system_output.h"

#include <string_view>

#include "console/console.h"
#include "platform/platform.h"

namespace bookquiz {
namespace {

/// Teletype output on the display at the console's cursor.
void TeletypeWrite(std::string_view text) {
  ConsoleState& console = Console();
  Display& display = CurrentPlatform().display();
  int row = console.cursorRow;
  int column = console.cursorColumn > console.width ? console.width : console.cursorColumn;
  auto lineFeed = [&] {
    if (row < console.height) {
      ++row;
    } else {
      display.ScrollUp(1, console.height, display.at(row, column).attr);
    }
  };
  for (char byte : text) {
    switch (byte) {
      case '\r':
        column = 1;
        break;
      case '\n':
        lineFeed();
        break;
      case '\a':
        display.Bell();
        break;
      case '\b':
        if (column > 1) --column;
        break;
      default:
        display.at(row, column).ch = static_cast<uint8_t>(byte);
        // The wrap happens as soon as the last column is filled: at width 80, 80 characters from
        // column 1 followed by CR LF make two line feeds.
        if (++column > console.width) {
          column = 1;
          lineFeed();
        }
        break;
    }
  }
  console.cursorRow = row;
  console.cursorColumn = column;
  display.SetCursor(row, column);
}

}  // namespace

void SystemWrite(std::string_view text) {
  Platform& platform = CurrentPlatform();
  if (platform.stdoutIsConsole) {
    TeletypeWrite(text);
  } else {
    platform.WriteStdout(text);
    for (char byte : text)
      if (byte == '\n' || byte == '\r') Console().outputColumn = 0;
  }
}

void SystemLineEnd() { SystemWrite("\r\n"); }

}  // namespace bookquiz
