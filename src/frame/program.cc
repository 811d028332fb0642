#include "frame/program.h"

#include <new>

#include "console/console.h"
#include "frame/ending.h"
#include "draw/random_draw.h"
#include "frame/message_table.h"
#include "quiz/quiz_loop.h"

namespace bookquiz {
namespace {

/// The pause before the closing key wait, so that keys still being typed
/// when the run stopped do not end the wait at once.
constexpr std::chrono::milliseconds kClosingPause{200};

bool BothHandlesConsole(Platform& platform) {
  return platform.StdinIsConsole() && platform.StdoutIsConsole();
}

/// The system's teletype output on the display: carriage return, line
/// feed (scrolling the whole screen at the bottom), bell, backspace, and
/// characters written into the cells at the cursor in the colours the
/// cells already have.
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

void ClosingKeyWait(Platform& platform) {
  if (!BothHandlesConsole(platform)) return;
  FrameLineEnd();
  FrameWrite(MessageText(message::kHitAnyKey));
  platform.Pause(kClosingPause);
  platform.DiscardTypeAhead();
  platform.ReadKey();
  FrameLineEnd();
}

/// The one ending: the key wait after a failure or a break, the key label
/// line switched off, the display given back.
int RunEnding(Platform& platform, uint16_t failureCode) {
  if (failureCode != 0) ClosingKeyWait(platform);
  ConsoleState& console = Console();
  if (console.KeyLabelsShown) {
    console.KeyLabelsShown = false;
    DrawKeyLabelLine();
  }
  platform.Finish();
  return 0;
}

}  // namespace

void FrameWrite(std::string_view text) {
  Platform& platform = CurrentPlatform();
  if (platform.StdoutIsConsole()) {
    TeletypeWrite(text);
  } else {
    platform.WriteStdout(text);
    for (char byte : text)
      if (byte == '\n' || byte == '\r') Console().outputColumn = 0;
  }
}

void FrameLineEnd() { FrameWrite("\r\n"); }

int StartProgram(Platform& platform, void (*body)()) {
  SetCurrentPlatform(&platform);
  // The display as found: its size and cursor; colours 7 on 0, cursor
  // hidden, key labels off.
  ResetConsole();
  GeneratorState::Reset();
  TextStore::SetCapacity(TextStore::kDefaultCapacity);
  ResetQuizVariables();
  uint16_t failureCode = 0;
  try {
    try {
      body();
    } catch (const std::bad_alloc&) {
      ReportFailure(failure::kOutOfMemory);
    }
  } catch (const ProgramEnding& ending) {
    failureCode = ending.failureCode;
  }
  try {
    return RunEnding(platform, failureCode);
  } catch (const ProgramEnding&) {
    // The closing key wait met the end of its input: nothing is left to do.
    platform.Finish();
    return 0;
  }
}

}  // namespace bookquiz
