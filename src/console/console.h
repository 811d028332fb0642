#ifndef BOOKQUIZ_CONSOLE_CONSOLE_H_
#define BOOKQUIZ_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <source_location>
#include <string>
#include <string_view>

#include "base/text_value.h"
#include "platform/display.h"

namespace bookquiz {

/// The single record of the console: geometry, cursor, colours and the
/// key label line.  Lives for the whole run.
struct ConsoleState {
  int width = 80;
  int height = 25;
  int cursorRow = 1;     ///< 1..height
  int cursorColumn = 1;  ///< 1..width+1; width+1: row full, break pending
  int foreground = 7;    ///< 0..31; 16..31 blink
  int background = 0;    ///< 0..15
  int border = 0;        ///< 0..15
  uint8_t attribute = 7;
  // No record of the cursor being shown: the operations that place it
  // leave it hidden, and only line entry shows it while it waits for keys.
  bool KeyLabelsShown = false;

  // Bookkeeping of this implementation, not of the screen itself.
  bool lineEntryMode = false;  ///< PutCharacter shows control codes as glyphs
  bool held255 = false;        ///< line-entry mode: a 255 waits for its follow-up
  bool prepared = false;       ///< the first operation has prepared the display
  /// Redirected standard output: bytes written since the last line end.
  int outputColumn = 0;
};

/// The program-wide console record.
ConsoleState& Console();

/// Takes over the display of the current platform as it is found: size
/// and cursor from the display, colours 7 on 0, cursor hidden, labels off.
/// Called once at start (and by tests to begin afresh).
void ResetConsole();

/// Whether console output goes to the screen (standard output is the
/// console) or to standard output as bytes.
bool OutputToScreen();

/// Arguments of SetScreenColours and MoveCursor are whole numbers that the
/// caller may leave out.
using Argument = std::optional<int>;

/// Sets the colours for all later writing; refuses bad values with error 5.
void SetScreenColours(Argument foreground, Argument background = std::nullopt,
                      Argument border = std::nullopt,
                      std::source_location where = std::source_location::current());
/// The general form: any number of arguments, each given or left out.
void SetScreenColours(std::span<const Argument> arguments,
                      std::source_location where = std::source_location::current());
void ClearScreen();
void MoveCursor(Argument row, Argument column,
                std::source_location where = std::source_location::current());
void PutCharacter(uint8_t code);
void WriteText(std::string_view text);
inline void WriteText(const TextValue& text) { WriteText(text.bytes()); }
void PrintText(std::string_view text);
inline void PrintText(const TextValue& text) { PrintText(text.bytes()); }
/// `value` is a Single.
void PrintNumber(float value);
void EndLine();
void EnsureItemFits(int length);

void PlaceCursor(int row, int column);
enum class CursorLook { underline, halfBlock };
void ShowCursor(CursorLook shape);
void HideCursor();
void DrawKeyLabelLine();
/// Switches the key label line on or off and redraws row 25.
void SetKeyLabels(bool shown);
/// Sounds the bell (the console's character 7).
void Beep();

/// Keeps the display's own cursor at (cursorRow, cursorColumn).
void SyncDisplayCursor();

/// A line end on the screen, whatever standard output is.
void ScreenLineEnd();

}  // namespace bookquiz

#endif  // BOOKQUIZ_CONSOLE_CONSOLE_H_
