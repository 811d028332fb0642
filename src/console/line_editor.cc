#include "console/line_editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/console.h"
#include "base/failure.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace bookquiz {
namespace {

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
      // A line not shown keeps no rows: nothing is allocated for it.
      if (shown_) rows_.push_back(console.cursorRow);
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
  ~LineEntryModeScope() {
    if (on_) SetMode(false);
  }
  LineEntryModeScope(const LineEntryModeScope&) = delete;
  LineEntryModeScope& operator=(const LineEntryModeScope&) = delete;

 private:
  static void SetMode(bool on) {
    Console().lineEntryMode = on;
    Console().held255 = false;
  }
  const bool on_;
};

// ---------------------------------------------------------------------------
// Editing

/// What the editor does after a key's action.
enum class Step : uint8_t { GoOn, Accept };

/// One entry's editing: the line, its screen image, and one action per
/// kind of key; the key table below names the action of each key.
class LineEditor {
 public:
  LineEditor(bool shown, bool stdinIsConsole, std::source_location where)
      : view_(shown), stdinIsConsole_(stdinIsConsole), where_(where) {}

  EntryLine& line() { return line_; }
  LineView& view() { return view_; }

  /// Puts the characters read ahead into the line as one group.
  [[gnu::noinline]] void PutPending() {
    const int count = std::exchange(line_.pendingCount, 0);
    PutIn(std::string_view(line_.PendingKeys.data(), static_cast<size_t>(count)));
  }

  // The actions of the key table.  A character key joins the pending
  // group; every other key acts after the pending group went in.

  /// The character goes into the line (with the characters read ahead of
  /// it, as one group).
  Step Type(Key key) {
    if (line_.pendingCount == EntryLine::kMaxPending) [[unlikely]]
      PutPending();
    line_.PendingKeys[static_cast<size_t>(line_.pendingCount++)] = static_cast<char>(key.code);
    return Step::GoOn;
  }
  /// The keyboard reading takes 254 and 255 for special keys of its own,
  /// so typed at the keyboard they do nothing; from standard input they
  /// are ordinary characters.
  Step TypeFromInput(Key key) {
    if (!stdinIsConsole_) return Type(key);
    PutPending();
    return Step::GoOn;
  }
  Step Ignore(Key) { return Step::GoOn; }
  Step Bell(Key) {
    Beep();
    return Step::GoOn;
  }
  Step Accept(Key) { return Step::Accept; }

  /// The character left of the cursor; at the start of the line, the one
  /// under it.
  Step Backspace(Key) {
    if (!line_.characters.empty()) Erase(line_.cursor > 0 ? line_.cursor - 1 : 0, 1);
    return Step::GoOn;
  }
  Step Delete(Key) {
    if (line_.cursor < line_.length()) Erase(line_.cursor, 1);
    return Step::GoOn;
  }
  Step Left(Key) {
    if (line_.cursor > 0) MoveTo(line_.cursor - 1);
    return Step::GoOn;
  }
  /// At the end of the line, Right adds a blank.
  Step Right(Key) {
    if (line_.cursor < line_.length())
      MoveTo(line_.cursor + 1);
    else
      PutIn(" ");
    return Step::GoOn;
  }
  Step Home(Key) {
    MoveTo(0);
    return Step::GoOn;
  }
  Step End(Key) {
    MoveTo(line_.length());
    return Step::GoOn;
  }
  /// Back over non-word characters, then over the word before them.
  Step WordLeft(Key) {
    const std::string& c = line_.characters;
    int i = line_.cursor;
    while (i > 0 && !IsWordCharacter(c[i - 1])) --i;
    while (i > 0 && IsWordCharacter(c[i - 1])) --i;
    MoveTo(i);
    return Step::GoOn;
  }
  /// On over the rest of this word and the non-word characters after it.
  Step WordRight(Key) {
    const std::string& c = line_.characters;
    int i = line_.cursor;
    while (i < line_.length() && IsWordCharacter(c[i])) ++i;
    while (i < line_.length() && !IsWordCharacter(c[i])) ++i;
    MoveTo(i);
    return Step::GoOn;
  }
  Step DeleteToEnd(Key) {
    Erase(line_.cursor, line_.length() - line_.cursor);
    return Step::GoOn;
  }
  Step DeleteLine(Key) {
    Erase(0, line_.length());
    return Step::GoOn;
  }
  Step SwitchInsert(Key) {
    line_.InsertMode = !line_.InsertMode;
    return Step::GoOn;
  }
  /// Tab stops every 8 characters from the start of the line, whatever
  /// screen column the line starts in.
  Step Tab(Key) {
    PutIn(std::string(static_cast<size_t>(8 - line_.cursor % 8), ' '));
    return Step::GoOn;
  }
  Step SwitchKeyLabels(Key) {
    SetKeyLabels(!Console().KeyLabelsShown);
    return Step::GoOn;
  }
  /// The break key ends the run; "*Break*" follows the text.
  [[noreturn]] Step Break(Key) {
    MoveTo(line_.length());
    StopOnBreak();
  }
  /// Redirected standard input has run out; the report starts below the
  /// text.
  [[noreturn]] Step EndOfInput(Key) {
    MoveTo(line_.length());
    ReportFailure(failure::kInputPastEndOfFile, where_);
  }

 private:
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
    if (line_.cursor == oldLength)
      line_.characters.append(text);  // typing at the end, as most typing is
    else if (line_.InsertMode)
      line_.characters.insert(static_cast<size_t>(line_.cursor), text);
    else
      line_.characters.replace(static_cast<size_t>(line_.cursor), text.size(), text);
    int from = line_.cursor;
    line_.cursor += n;
    view_.Redraw(line_, from, oldLength);
  }

  void MoveTo(int index) {
    line_.cursor = index;
    view_.PlaceAt(index);
  }

  /// Removes `count` characters at `at`; the cursor goes to `at`.
  void Erase(int at, int count) {
    int oldLength = line_.length();
    line_.characters.erase(static_cast<size_t>(at), static_cast<size_t>(count));
    line_.cursor = at;
    view_.Redraw(line_, at, oldLength);
  }

  EntryLine line_;
  LineView view_;
  bool stdinIsConsole_;
  std::source_location where_;
};

// ---------------------------------------------------------------------------
// The key table

/// How a key meets the characters read ahead of it and the insert mode.
enum class Before : uint8_t {
  JoinPending,         ///< a character: joins the pending group
  PutPending,          ///< the pending group goes in first
  PutPendingOvertype,  ///< the pending group goes in, insert mode switches off
};

/// One row of the key table: keys with `id` whose code lies in
/// first..last, and what they do.
struct KeyRow {
  KeyId id;
  uint8_t first;
  uint8_t last;
  Step (LineEditor::*action)(Key);
  Before before = Before::PutPending;
};

using Editor = LineEditor;
constexpr Before kJoin = Before::JoinPending;
constexpr Before kOvertype = Before::PutPendingOvertype;
constexpr KeyId kChar = KeyId::Character;

/// Every key the editor acts on.  Control keys come as characters with
/// their control code (Enter 13, Tab 9, Backspace 8, Esc 27, Ctrl+C 3), so
/// each "same as" pair of the table is two rows with one action.  A key
/// found in no row is ignored without a sound.
constexpr KeyRow kKeyTable[] = {
    // Character keys, space included; 127 is Ctrl+Backspace.
    {kChar, 32, 252, &Editor::Type, kJoin},
    {kChar, 253, 253, &Editor::Ignore},
    {kChar, 254, 255, &Editor::TypeFromInput, kJoin},
    // Ctrl+A, D, O, P, Q, S, V, W, X, Y, Z put their control code in.
    {kChar, 1, 1, &Editor::Type, kJoin},
    {kChar, 4, 4, &Editor::Type, kJoin},
    {kChar, 15, 17, &Editor::Type, kJoin},
    {kChar, 19, 19, &Editor::Type, kJoin},
    {kChar, 22, 26, &Editor::Type, kJoin},
    {kChar, 13, 13, &Editor::Accept},   // Enter, Ctrl+M
    {kChar, 8, 8, &Editor::Backspace},  // Backspace, Ctrl+H
    {KeyId::Del, 0, 255, &Editor::Delete},
    {KeyId::Left, 0, 255, &Editor::Left, kOvertype},
    {kChar, 29, 29, &Editor::Left, kOvertype},  // Ctrl+]
    {KeyId::Right, 0, 255, &Editor::Right, kOvertype},
    {kChar, 28, 28, &Editor::Right, kOvertype},  // Ctrl+backslash
    {KeyId::Home, 0, 255, &Editor::Home, kOvertype},
    {kChar, 11, 11, &Editor::Home, kOvertype},  // Ctrl+K
    {KeyId::End, 0, 255, &Editor::End, kOvertype},
    {kChar, 14, 14, &Editor::End, kOvertype},  // Ctrl+N
    {KeyId::CtrlLeft, 0, 255, &Editor::WordLeft, kOvertype},
    {kChar, 2, 2, &Editor::WordLeft, kOvertype},  // Ctrl+B
    {KeyId::CtrlRight, 0, 255, &Editor::WordRight, kOvertype},
    {kChar, 6, 6, &Editor::WordRight, kOvertype},  // Ctrl+F
    {KeyId::CtrlEnd, 0, 255, &Editor::DeleteToEnd, kOvertype},
    {kChar, 5, 5, &Editor::DeleteToEnd, kOvertype},   // Ctrl+E
    {kChar, 27, 27, &Editor::DeleteLine, kOvertype},  // Esc, Ctrl+[
    {kChar, 21, 21, &Editor::DeleteLine, kOvertype},  // Ctrl+U
    {KeyId::Ins, 0, 255, &Editor::SwitchInsert},
    {kChar, 18, 18, &Editor::SwitchInsert},       // Ctrl+R
    {kChar, 9, 9, &Editor::Tab},                  // Tab, Ctrl+I
    {kChar, 10, 10, &Editor::Ignore, kOvertype},  // Ctrl+Enter, Ctrl+J
    {kChar, 20, 20, &Editor::SwitchKeyLabels},    // Ctrl+T
    {kChar, 3, 3, &Editor::Break},                // Ctrl+C
    {KeyId::CtrlBreak, 0, 255, &Editor::Break},
    {KeyId::Function, 1, 12, &Editor::Ignore},  // F1..F12 carry no text here
    {KeyId::Up, 0, 255, &Editor::Bell},
    {KeyId::Down, 0, 255, &Editor::Bell},
    {KeyId::PgUp, 0, 255, &Editor::Bell},
    {KeyId::PgDn, 0, 255, &Editor::Bell},
    {KeyId::CtrlHome, 0, 255, &Editor::Bell},
    {KeyId::CtrlPgUp, 0, 255, &Editor::Bell},
    {KeyId::CtrlPgDn, 0, 255, &Editor::Bell},
    {KeyId::ShiftTab, 0, 255, &Editor::Bell},
    {KeyId::CtrlPrtSc, 0, 255, &Editor::Bell},
    {kChar, 0, 0, &Editor::Bell},    // Ctrl+2
    {kChar, 7, 7, &Editor::Bell},    // Ctrl+G
    {kChar, 12, 12, &Editor::Bell},  // Ctrl+L
    {kChar, 30, 31, &Editor::Bell},  // Ctrl+6, Ctrl+-
    {KeyId::Alt, 'A', 'Z', &Editor::Bell},
    {KeyId::Alt, '0', '9', &Editor::Bell},
    {KeyId::Alt, '-', '-', &Editor::Bell},
    {KeyId::Alt, '=', '=', &Editor::Bell},
    {KeyId::ShiftFunction, 1, 12, &Editor::Bell},
    {KeyId::CtrlFunction, 1, 12, &Editor::Bell},
    {KeyId::AltFunction, 1, 12, &Editor::Bell},
    {KeyId::EndOfInput, 0, 255, &Editor::EndOfInput},
};

constexpr KeyRow kUnlistedKey{KeyId::Unknown, 0, 255, &Editor::Ignore};

constexpr size_t kKeyRowCount = std::size(kKeyTable);

/// The index in kKeyTable of the first row that takes `key`, or
/// kKeyRowCount for none.
constexpr size_t SearchKeyTable(Key key) {
  for (size_t i = 0; i < kKeyRowCount; ++i) {
    const KeyRow& row = kKeyTable[i];
    if (row.id == key.id && key.code >= row.first && key.code <= row.last) return i;
  }
  return kKeyRowCount;
}

/// The row of every character key, found when the program is built:
/// character keys are most of what the editor reads.
constexpr std::array<uint8_t, 256> kCharacterRows = [] {
  std::array<uint8_t, 256> rows{};
  for (int code = 0; code < 256; ++code)
    rows[code] = static_cast<uint8_t>(SearchKeyTable(Key::Char(static_cast<uint8_t>(code))));
  return rows;
}();
static_assert(kKeyRowCount < 256, "a row index fits in a byte");
static_assert(kKeyTable[0].action == &LineEditor::Type &&
                  kKeyTable[0].before == Before::JoinPending && kKeyTable[0].id == KeyId::Character,
              "the first row types the printable characters");

const KeyRow& LookUpKey(Key key) {
  const size_t i = key.id == KeyId::Character ? kCharacterRows[key.code] : SearchKeyTable(key);
  return i < kKeyRowCount ? kKeyTable[i] : kUnlistedKey;
}

}  // namespace

EntryLine EditLine(std::source_location where) {
  Platform& platform = CurrentPlatform();
  bool stdinIsConsole = platform.stdinIsConsole;
  // With neither handle a terminal nothing is shown while the line is read.
  bool shown = stdinIsConsole || platform.stdoutIsConsole;
  LineEntryModeScope mode(shown);
  LineEditor editor(shown, stdinIsConsole, where);
  EntryLine& line = editor.line();
  editor.view().PlaceAt(0);

  bool fresh = true;
  for (;;) {
    if (!platform.KeyWaiting()) {
      editor.PutPending();
      if (shown) platform.ShowEntry(line.characters, line.cursor, std::exchange(fresh, false));
    }
    if (shown) ShowCursor(line.InsertMode ? CursorLook::halfBlock : CursorLook::underline);
    Key key = platform.ReadKey();
    if (shown) HideCursor();

    // A printable character, most of what is read, goes straight to its
    // action (the table's first row).
    if (key.id == KeyId::Character && kCharacterRows[key.code] == 0) {
      editor.Type(key);
      continue;
    }
    const KeyRow& row = LookUpKey(key);
    if (row.before != Before::JoinPending) {
      editor.PutPending();
      if (row.before == Before::PutPendingOvertype) line.InsertMode = false;
    }
    if ((editor.*row.action)(key) == Step::Accept) return std::move(line);
  }
}

}  // namespace bookquiz
