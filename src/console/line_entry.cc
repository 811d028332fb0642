#include "console/line_entry.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/console.h"
#include "base/failure.h"
#include "base/message_table.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace bookquiz {
namespace {

// ---------------------------------------------------------------------------
// The key table

enum class EditAction : uint8_t {
  Put,               ///< the character goes into the line
  PutFromInput,      ///< a character only when read from redirected input
  Ignore,            ///< no action, no sound
  Beep,              ///< the bell, nothing else
  Accept,            ///< Enter
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  DeleteLine,
  SwitchInsert,
  Tab,
  SwitchKeyLabels,
  Break,
  EndOfInput,        ///< redirected standard input has run out
};

/// Whether InsertMode is switched off before the action.
enum class InsertEffect : uint8_t { same, off };

/// One row of the key table: keys with `id` whose code lies in
/// first..last.
struct KeyRow {
  KeyId id;
  uint8_t first;
  uint8_t last;
  EditAction action;
  InsertEffect insert = InsertEffect::same;
};

using A = EditAction;
constexpr InsertEffect kOff = InsertEffect::off;
constexpr KeyId kChar = KeyId::Character;

/// Every key the editor acts on.  Control keys come as characters with
/// their control code (Enter 13, Tab 9, Backspace 8, Esc 27, Ctrl+C 3), so
/// each "same as" pair of the table is two rows with one action.  A key
/// found in no row is ignored without a sound.
constexpr KeyRow kKeyTable[] = {
    // Character keys, space included; 127 is Ctrl+Backspace.
    {kChar, 32, 252, A::Put},
    {kChar, 253, 253, A::Ignore},
    // The keyboard reading takes 254 and 255 for special keys of its own,
    // so typed at the keyboard they do nothing; from standard input they
    // are ordinary characters.
    {kChar, 254, 255, A::PutFromInput},
    // Ctrl+A, D, O, P, Q, S, V, W, X, Y, Z put their control code in.
    {kChar, 1, 1, A::Put},
    {kChar, 4, 4, A::Put},
    {kChar, 15, 17, A::Put},
    {kChar, 19, 19, A::Put},
    {kChar, 22, 26, A::Put},
    {kChar, 13, 13, A::Accept},  // Enter, Ctrl+M
    {kChar, 8, 8, A::Backspace},  // Backspace, Ctrl+H
    {KeyId::Del, 0, 255, A::Delete},
    {KeyId::Left, 0, 255, A::Left, kOff},
    {kChar, 29, 29, A::Left, kOff},  // Ctrl+]
    {KeyId::Right, 0, 255, A::Right, kOff},
    {kChar, 28, 28, A::Right, kOff},  // Ctrl+backslash
    {KeyId::Home, 0, 255, A::Home, kOff},
    {kChar, 11, 11, A::Home, kOff},  // Ctrl+K
    {KeyId::End, 0, 255, A::End, kOff},
    {kChar, 14, 14, A::End, kOff},  // Ctrl+N
    {KeyId::CtrlLeft, 0, 255, A::WordLeft, kOff},
    {kChar, 2, 2, A::WordLeft, kOff},  // Ctrl+B
    {KeyId::CtrlRight, 0, 255, A::WordRight, kOff},
    {kChar, 6, 6, A::WordRight, kOff},  // Ctrl+F
    {KeyId::CtrlEnd, 0, 255, A::DeleteToEnd, kOff},
    {kChar, 5, 5, A::DeleteToEnd, kOff},  // Ctrl+E
    {kChar, 27, 27, A::DeleteLine, kOff},  // Esc, Ctrl+[
    {kChar, 21, 21, A::DeleteLine, kOff},  // Ctrl+U
    {KeyId::Ins, 0, 255, A::SwitchInsert},
    {kChar, 18, 18, A::SwitchInsert},  // Ctrl+R
    {kChar, 9, 9, A::Tab},  // Tab, Ctrl+I
    {kChar, 10, 10, A::Ignore, kOff},  // Ctrl+Enter, Ctrl+J
    {kChar, 20, 20, A::SwitchKeyLabels},  // Ctrl+T
    {kChar, 3, 3, A::Break},  // Ctrl+C
    {KeyId::CtrlBreak, 0, 255, A::Break},
    {KeyId::Function, 1, 12, A::Ignore},  // F1..F12 carry no text here
    {KeyId::Up, 0, 255, A::Beep},
    {KeyId::Down, 0, 255, A::Beep},
    {KeyId::PgUp, 0, 255, A::Beep},
    {KeyId::PgDn, 0, 255, A::Beep},
    {KeyId::CtrlHome, 0, 255, A::Beep},
    {KeyId::CtrlPgUp, 0, 255, A::Beep},
    {KeyId::CtrlPgDn, 0, 255, A::Beep},
    {KeyId::ShiftTab, 0, 255, A::Beep},
    {KeyId::CtrlPrtSc, 0, 255, A::Beep},
    {kChar, 0, 0, A::Beep},  // Ctrl+2
    {kChar, 7, 7, A::Beep},  // Ctrl+G
    {kChar, 12, 12, A::Beep},  // Ctrl+L
    {kChar, 30, 31, A::Beep},  // Ctrl+6, Ctrl+-
    {KeyId::Alt, 'A', 'Z', A::Beep},
    {KeyId::Alt, '0', '9', A::Beep},
    {KeyId::Alt, '-', '-', A::Beep},
    {KeyId::Alt, '=', '=', A::Beep},
    {KeyId::ShiftFunction, 1, 12, A::Beep},
    {KeyId::CtrlFunction, 1, 12, A::Beep},
    {KeyId::AltFunction, 1, 12, A::Beep},
    {KeyId::EndOfInput, 0, 255, A::EndOfInput},
};

constexpr KeyRow kUnlistedKey{KeyId::Unknown, 0, 255, A::Ignore};

const KeyRow& LookUpKey(Key key) {
  for (const KeyRow& row : kKeyTable)
    if (row.id == key.id && key.code >= row.first && key.code <= row.last) return row;
  return kUnlistedKey;
}

bool IsWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---------------------------------------------------------------------------
// The line on the screen

/// Where the line stands on the screen and how it is redrawn.  Character i
/// is i cells after the line's first cell, counting on across rows of
/// `width` columns.  The screen row of each row the line has reached is
/// kept, since scrolling moves them; a row is only ever reached through
/// the console's line end, so the line follows the console's scrolling
/// wherever it starts (row 25 included, which continues on row 24).
class LineView {
 public:
  /// `shown` is false when the line is not echoed at all.
  explicit LineView(bool shown) : shown_(shown) {
    const ConsoleState& console = Console();
    if (console.cursorColumn > console.width) {
      // A prompt that ended in the last column: the line starts on the
      // next row, reached when its first cell is placed.
      firstColumn_ = 1;
      baseRow_ = console.cursorRow;
    } else {
      firstColumn_ = console.cursorColumn;
      rows_.push_back(console.cursorRow);
    }
  }

  /// Rewrites the cells from character `from` to the end of the line, and
  /// blanks over the cells up to `oldLength` that the line gave up; then
  /// places the cursor.
  void Redraw(const EntryLine& line, int from, int oldLength) {
    if (!shown_) return;
    int end = std::max(line.length(), oldLength);
    for (int i = from; i < end; ++i)
      WriteAt(i, i < line.length() ? static_cast<uint8_t>(line.characters[i]) : ' ');
    PlaceAt(line.cursor);
  }

  /// Puts the console's cursor on the cell of character `index`.  When
  /// that cell is the first of a row the line has not reached (the text
  /// ends in the last column), a blank is written there first, so the
  /// cursor never stands past the edge.
  void PlaceAt(int index) {
    if (!shown_) return;
    auto [row, column] = CellOf(index);
    if (row >= static_cast<int>(rows_.size())) WriteAt(index, ' ');
    PlaceCursor(rows_[row], column);
  }

 private:
  /// Which of the line's rows (0 = its first) and which screen column.
  std::pair<int, int> CellOf(int index) const {
    int width = Console().width;
    int offset = firstColumn_ - 1 + index;
    return {offset / width, offset % width + 1};
  }

  /// Writes one byte into the cell of character `index`.  Cells are
  /// written in order, so a cell on a row not yet reached is always the
  /// first of the next row.
  void WriteAt(int index, uint8_t code) {
    ConsoleState& console = Console();
    auto [row, column] = CellOf(index);
    if (row < static_cast<int>(rows_.size())) {
      if (console.cursorRow != rows_[row] || console.cursorColumn != column)
        PlaceCursor(rows_[row], column);
      Put(code);
      return;
    }
    int from = rows_.empty() ? baseRow_ : rows_.back();
    PlaceCursor(from, console.width + 1);
    bool scrolls = from >= console.height - 1;
    Put(code);  // the console ends the line first
    if (scrolls)
      for (int& reached : rows_)
        if (reached <= console.height - 1) --reached;
    rows_.push_back(console.cursorRow);
  }

  /// In line-entry mode a lone 255 is held back for the byte after it, so
  /// the character 255 is written as two.
  static void Put(uint8_t code) {
    PutCharacter(code);
    if (code == 255) PutCharacter(255);
  }

  bool shown_;
  int firstColumn_ = 1;
  int baseRow_ = 1;
  std::vector<int> rows_;
};

/// Keeps PutCharacter in line-entry mode while the line is edited, and
/// takes it out on every way out of the editor.
class LineEntryModeScope {
 public:
  explicit LineEntryModeScope(bool on) : on_(on) {
    if (on_) SetMode(true);
  }
  ~LineEntryModeScope() { Leave(); }
  LineEntryModeScope(const LineEntryModeScope&) = delete;
  LineEntryModeScope& operator=(const LineEntryModeScope&) = delete;

  void Leave() {
    if (on_) SetMode(false);
    on_ = false;
  }

 private:
  static void SetMode(bool on) {
    Console().lineEntryMode = on;
    Console().held255 = false;
  }
  bool on_;
};

// ---------------------------------------------------------------------------
// Editing

/// One entry's editing: the line, its screen image, and an action per row
/// of the key table.
class LineEditor {
 public:
  explicit LineEditor(bool shown) : view_(shown) {}

  EntryLine& line() { return line_; }
  LineView& view() { return view_; }

  /// Puts `text` in at the cursor, inserted or over what is there; taken
  /// whole or, past the 255-character limit, not at all with one bell.
  void PutIn(std::string_view text) {
    if (text.empty()) return;
    int n = static_cast<int>(text.size());
    int oldLength = line_.length();
    int newLength = line_.InsertMode ? oldLength + n : std::max(oldLength, line_.cursor + n);
    if (newLength > EntryLine::kMaxLength) {
      Beep();
      return;
    }
    if (line_.InsertMode)
      line_.characters.insert(static_cast<size_t>(line_.cursor), text);
    else
      line_.characters.replace(static_cast<size_t>(line_.cursor), text.size(), text);
    int from = line_.cursor;
    line_.cursor += n;
    view_.Redraw(line_, from, oldLength);
  }

  void PutPending() {
    std::string group = std::move(line_.PendingKeys);
    line_.PendingKeys.clear();
    PutIn(group);
  }

  void AddPending(uint8_t code) {
    if (static_cast<int>(line_.PendingKeys.size()) == EntryLine::kMaxPending) PutPending();
    line_.PendingKeys.push_back(static_cast<char>(code));
  }

  void Backspace() {
    if (line_.characters.empty()) return;
    int at = line_.cursor > 0 ? line_.cursor - 1 : 0;
    Erase(at, 1);
  }

  void Delete() {
    if (line_.cursor < line_.length()) Erase(line_.cursor, 1);
  }

  void DeleteToEnd() { Erase(line_.cursor, line_.length() - line_.cursor); }

  void DeleteLine() { Erase(0, line_.length()); }

  void MoveTo(int index) {
    line_.cursor = index;
    view_.PlaceAt(index);
  }

  void Right() {
    if (line_.cursor < line_.length())
      MoveTo(line_.cursor + 1);
    else
      PutIn(" ");
  }

  /// Back over non-word characters, then over the word before them.
  void WordLeft() {
    const std::string& c = line_.characters;
    int i = line_.cursor;
    while (i > 0 && !IsWordCharacter(c[i - 1])) --i;
    while (i > 0 && IsWordCharacter(c[i - 1])) --i;
    MoveTo(i);
  }

  /// On over the rest of this word and the non-word characters after it.
  void WordRight() {
    const std::string& c = line_.characters;
    int i = line_.cursor;
    while (i < line_.length() && IsWordCharacter(c[i])) ++i;
    while (i < line_.length() && !IsWordCharacter(c[i])) ++i;
    MoveTo(i);
  }

  /// Tab stops every 8 characters from the start of the line, whatever
  /// screen column the line starts in.
  void Tab() { PutIn(std::string(static_cast<size_t>(8 - line_.cursor % 8), ' ')); }

 private:
  /// Removes `count` characters at `at`; the cursor goes to `at`.
  void Erase(int at, int count) {
    int oldLength = line_.length();
    line_.characters.erase(static_cast<size_t>(at), static_cast<size_t>(count));
    line_.cursor = at;
    view_.Redraw(line_, at, oldLength);
  }

  EntryLine line_;
  LineView view_;
};

/// The line end after Enter.  The line was echoed to the screen unless
/// neither handle is a terminal; a redirected standard output gets the
/// whole line and its line end only now.
void EndEnteredLine(const EntryLine& line) {
  Platform& platform = CurrentPlatform();
  if (platform.StdoutIsConsole()) {
    EndLine();
    return;
  }
  WriteText(line.characters);
  EndLine();
  if (platform.StdinIsConsole()) ScreenLineEnd();
}

}  // namespace

EntryLine EditLine(std::source_location where) {
  Platform& platform = CurrentPlatform();
  bool fromKeyboard = platform.StdinIsConsole();
  // With neither handle a terminal nothing is shown while the line is read.
  bool shown = fromKeyboard || platform.StdoutIsConsole();
  LineEntryModeScope mode(shown);
  LineEditor editor(shown);
  EntryLine& line = editor.line();
  editor.view().PlaceAt(0);

  for (;;) {
    if (!platform.KeyWaiting()) editor.PutPending();
    if (shown) ShowCursor(line.InsertMode ? CursorLook::halfBlock : CursorLook::underline);
    Key key = platform.ReadKey();
    if (shown) HideCursor();

    const KeyRow& row = LookUpKey(key);
    EditAction action = row.action;
    if (action == A::PutFromInput) action = fromKeyboard ? A::Ignore : A::Put;
    if (action == A::Put) {
      editor.AddPending(key.code);
      continue;
    }
    editor.PutPending();
    if (row.insert == InsertEffect::off) line.InsertMode = false;

    switch (action) {
      case A::Put:
      case A::PutFromInput:
      case A::Ignore:
        break;
      case A::Beep:
        Beep();
        break;
      case A::Accept:
        mode.Leave();
        return line;
      case A::Backspace:
        editor.Backspace();
        break;
      case A::Delete:
        editor.Delete();
        break;
      case A::Left:
        if (line.cursor > 0) editor.MoveTo(line.cursor - 1);
        break;
      case A::Right:
        editor.Right();
        break;
      case A::Home:
        editor.MoveTo(0);
        break;
      case A::End:
        editor.MoveTo(line.length());
        break;
      case A::WordLeft:
        editor.WordLeft();
        break;
      case A::WordRight:
        editor.WordRight();
        break;
      case A::DeleteToEnd:
        editor.DeleteToEnd();
        break;
      case A::DeleteLine:
        editor.DeleteLine();
        break;
      case A::SwitchInsert:
        line.InsertMode = !line.InsertMode;
        break;
      case A::Tab:
        editor.Tab();
        break;
      case A::SwitchKeyLabels:
        SetKeyLabels(!Console().KeyLabelsShown);
        break;
      case A::Break:
        editor.MoveTo(line.length());
        mode.Leave();
        StopOnBreak();
      case A::EndOfInput:
        editor.MoveTo(line.length());
        mode.Leave();
        ReportFailure(failure::kInputPastEndOfFile, where);
    }
  }
}

std::optional<std::string_view> ScanTextItem(std::string_view line) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return line.substr(i + 1);
    for (size_t rest = close + 1; rest < line.size(); ++rest)
      if (!isBlank(line[rest])) return std::nullopt;
    return line.substr(i + 1, close - i - 1);
  }
  size_t comma = line.find(',', i);
  if (comma != std::string_view::npos) return std::nullopt;
  std::string_view item = line.substr(i);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return item;
}

TextValue ReadTextItem(std::string_view prompt, std::source_location where) {
  for (;;) {
    WriteText(prompt);
    EntryLine line = EditLine(where);
    EndEnteredLine(line);
    if (std::optional<std::string_view> item = ScanTextItem(line.characters)) {
      if (std::optional<TextValue> made = TextValue::TryMake(*item)) return std::move(*made);
      EndLine();
      WriteText(FailureText(failure::kOutOfStringSpace));
    }
    EndLine();
    WriteText(MessageText(message::kRedoFromStart));
    EndLine();
  }
}

TextValue ReadTextItem(const TextValue& prompt, std::source_location where) {
  return ReadTextItem(prompt.bytes(), where);
}

}  // namespace bookquiz
