// Fuzzes the line editor and the prompted entry with random key sequences:
// keys typed one at a time and in typed-ahead bursts, long pastes, every
// named key with any code, insert mode, Ctrl+T, break keys; entries started
// anywhere on the screen (row 25 and the last columns included), from the
// keyboard or from redirected input, echoed to the screen or not.
//
// A model of the editor written from the key table runs alongside.  Each
// time the editor reads a key the screen must agree with it: the cursor on
// the cell of the cursor index (never past column 80), its shape, the
// line's cells, the blanks the line gave up, the bells, the key label line.
// Each accepted line must be the model's, no longer than 255, with the
// cursor inside it; the returned item must be the scanner's item of that
// line (or the line refused), and the text storage must come back to where
// it was once the values are released.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/text_item.h"
#include "base/failure.h"
#include "base/text_value.h"
#include "frame/ending.h"
#include "support/memory_platform.h"
#include "invariant.h"
#include "scan_reference.h"

namespace {

using bookquiz::Console;
using bookquiz::CursorShape;
using bookquiz::Key;
using bookquiz::KeyId;
using bookquiz::WriteEndingMessage;

constexpr int kWidth = 80;
constexpr int kHeight = 25;
constexpr int kLastScrollRow = 24;
constexpr int kMaxLine = 255;
constexpr size_t kMaxGroup = 16;

constexpr const char* kInvariantOwner = "line editor";

// ---------------------------------------------------------------------------
// What each key does, from the key table.

enum class Act : uint8_t {
  Put,
  Ignore,
  Beep,
  Accept,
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
  CtrlEnter,
  SwitchLabels,
  Break,
  EndOfInput,
};

struct Meaning {
  Act act;
  bool insertOff = false;
};

Meaning ControlMeaning(uint8_t code) {
  switch (code) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      return {Act::Put};
    case 0:
    case 7:
    case 12:
    case 30:
    case 31:
      return {Act::Beep};
    case 2:
      return {Act::WordLeft, true};
    case 3:
      return {Act::Break};
    case 5:
      return {Act::DeleteToEnd, true};
    case 6:
      return {Act::WordRight, true};
    case 8:
      return {Act::Backspace};
    case 9:
      return {Act::Tab};
    case 10:
      return {Act::CtrlEnter, true};
    case 11:
      return {Act::Home, true};
    case 13:
      return {Act::Accept};
    case 14:
      return {Act::End, true};
    case 18:
      return {Act::SwitchInsert};
    case 20:
      return {Act::SwitchLabels};
    case 21:
    case 27:
      return {Act::DeleteLine, true};
    case 28:
      return {Act::Right, true};
    case 29:
      return {Act::Left, true};
  }
  return {Act::Ignore};
}

Meaning Classify(Key key, bool stdinIsConsole) {
  bool numbered = key.code >= 1 && key.code <= 12;
  switch (key.id) {
    case KeyId::Character:
      if (key.code < 32) return ControlMeaning(key.code);
      if (key.code == 253) return {Act::Ignore};
      if (key.code >= 254) return {stdinIsConsole ? Act::Ignore : Act::Put};
      return {Act::Put};
    case KeyId::Del:
      return {Act::Delete};
    case KeyId::Left:
      return {Act::Left, true};
    case KeyId::Right:
      return {Act::Right, true};
    case KeyId::Home:
      return {Act::Home, true};
    case KeyId::End:
      return {Act::End, true};
    case KeyId::CtrlLeft:
      return {Act::WordLeft, true};
    case KeyId::CtrlRight:
      return {Act::WordRight, true};
    case KeyId::CtrlEnd:
      return {Act::DeleteToEnd, true};
    case KeyId::Ins:
      return {Act::SwitchInsert};
    case KeyId::CtrlBreak:
      return {Act::Break};
    case KeyId::Up:
    case KeyId::Down:
    case KeyId::PgUp:
    case KeyId::PgDn:
    case KeyId::CtrlHome:
    case KeyId::CtrlPgUp:
    case KeyId::CtrlPgDn:
    case KeyId::ShiftTab:
    case KeyId::CtrlPrtSc:
      return {Act::Beep};
    case KeyId::Function:
      return {Act::Ignore};
    case KeyId::ShiftFunction:
    case KeyId::CtrlFunction:
    case KeyId::AltFunction:
      return {numbered ? Act::Beep : Act::Ignore};
    case KeyId::Alt: {
      uint8_t c = key.code;
      bool labelled = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '=';
      return {labelled ? Act::Beep : Act::Ignore};
    }
    case KeyId::EndOfInput:
      return {Act::EndOfInput};
    case KeyId::Unknown:
      return {Act::Ignore};
  }
  return {Act::Ignore};
}

bool IsWord(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int LineEndRow(int row) { return row >= kLastScrollRow ? kLastScrollRow : row + 1; }

struct Pos {
  int row;
  int column;
  bool operator==(const Pos&) const = default;
};

// ---------------------------------------------------------------------------
// The model: the entry's line and where it stands on the screen.

class EditorModel {
 public:
  bool stdinConsole = true;
  bool stdoutConsole = true;
  bool shown = true;
  bool wholeEntry = true;  ///< ReadTextItem (else EditLine on its own)
  uint8_t attribute = 7;
  bool labels = false;
  int bells = 0;
  Pos pos{1, 1};           ///< the console's cursor outside the editor
  std::string transcript;  ///< what redirected standard output must hold
  size_t freeBytes = 0;    ///< text storage left for the item

  // The outcome of the call in progress.
  bool accepted = false;
  std::string acceptedLine;
  std::string item;
  std::optional<uint16_t> endCode;

  /// The prompt is written at the cursor, then the entry starts.
  void StartCall(std::string_view prompt) {
    prompt_ = std::string(prompt);
    accepted = false;
    StartEntry();
  }

  /// After EditLine on its own: the caller ends the line.
  void AfterEditLine() { EndLineOut(); }

  /// The editor is about to read a key; `wait` when none is typed ahead.
  void BeforeRead(bool wait, bookquiz::MemoryPlatform& platform) {
    if (wait) {
      Flush();
      cellsChanged_ = true;
    }
    Check(platform);
  }

  void Apply(Key key) {
    Meaning m = Classify(key, stdinConsole);
    if (m.act == Act::Put) {
      if (pending_.size() == kMaxGroup) Flush();
      pending_.push_back(static_cast<char>(key.code));
      return;
    }
    Flush();
    if (m.insertOff) insert_ = false;
    int length = static_cast<int>(line_.size());
    switch (m.act) {
      case Act::Put:
      case Act::Ignore:
      case Act::CtrlEnter:
        break;
      case Act::Beep:
        ++bells;
        break;
      case Act::Accept:
        Accept();
        return;
      case Act::Backspace:
        if (length > 0) Erase(cursor_ > 0 ? cursor_ - 1 : 0, 1);
        break;
      case Act::Delete:
        if (cursor_ < length) Erase(cursor_, 1);
        break;
      case Act::Left:
        if (cursor_ > 0) MoveTo(cursor_ - 1);
        break;
      case Act::Right:
        if (cursor_ < length)
          MoveTo(cursor_ + 1);
        else
          PutIn(" ");
        break;
      case Act::Home:
        MoveTo(0);
        break;
      case Act::End:
        MoveTo(length);
        break;
      case Act::WordLeft: {
        int i = cursor_;
        while (i > 0 && !IsWord(line_[i - 1])) --i;
        while (i > 0 && IsWord(line_[i - 1])) --i;
        MoveTo(i);
        break;
      }
      case Act::WordRight: {
        int i = cursor_;
        while (i < length && IsWord(line_[i])) ++i;
        while (i < length && !IsWord(line_[i])) ++i;
        MoveTo(i);
        break;
      }
      case Act::DeleteToEnd:
        Erase(cursor_, length - cursor_);
        break;
      case Act::DeleteLine:
        Erase(0, length);
        break;
      case Act::SwitchInsert:
        insert_ = !insert_;
        break;
      case Act::Tab:
        PutIn(std::string(static_cast<size_t>(8 - cursor_ % 8), ' '));
        break;
      case Act::SwitchLabels:
        labels = !labels;
        labelsJustDrawn_ = true;
        for (int row : rows_)
          if (row == kHeight) row25Clobbered_ = true;
        break;
      case Act::Break:
        MoveTo(length);
        if (!stdoutConsole) transcript += "*Break*";
        endCode = bookquiz::failure::kBreak;
        break;
      case Act::EndOfInput:
        MoveTo(length);
        if (!stdoutConsole)
          transcript += "\r\nInput past end of file in module BOOKQUIZ at address ";
        endCode = bookquiz::failure::kInputPastEndOfFile;
        break;
    }
  }

  const std::string& line() const { return line_; }
  int cursor() const { return cursor_; }
  bool insert() const { return insert_; }

  /// The screen cell of character `index` of the current entry.
  Pos CellOf(int index) const {
    int offset = firstColumn_ - 1 + index;
    return {rows_[static_cast<size_t>(offset / kWidth)], offset % kWidth + 1};
  }

 private:
  void StartEntry() {
    WriteOut(prompt_);
    line_.clear();
    pending_.clear();
    cursor_ = 0;
    insert_ = false;
    rows_.clear();
    written_ = 0;
    row25Clobbered_ = false;
    labelsJustDrawn_ = false;
    entryStart_ = pos;
    if (pos.column <= kWidth) {
      firstColumn_ = pos.column;
      rows_.push_back(pos.row);
    } else {
      // The prompt filled its row: the line starts on the next one.
      firstColumn_ = 1;
      baseRow_ = pos.row;
    }
    Settle();
  }

  /// Console output outside the editor: to the screen as glyphs (which
  /// wrap at the edge), or to the redirected standard output.
  void WriteOut(std::string_view text) {
    if (!stdoutConsole) {
      transcript += text;
      return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
      if (pos.column > kWidth) pos = {LineEndRow(pos.row), 1};
      ++pos.column;
    }
  }
  void EndLineOut() {
    if (stdoutConsole)
      pos = {LineEndRow(pos.row), 1};
    else
      transcript += "\r\n";
  }

  void Accept() {
    if (shown) pos = CellOf(cursor_);
    if (!wholeEntry) {
      accepted = true;
      acceptedLine = line_;
      return;
    }
    if (stdoutConsole) {
      EndLineOut();
    } else {
      transcript += line_;
      transcript += "\r\n";
      if (stdinConsole) pos = {LineEndRow(pos.row), 1};
    }
    std::optional<fuzzref::ItemSpan> span = fuzzref::ReferenceScan(line_);
    if (span && span->length <= freeBytes) {
      accepted = true;
      acceptedLine = line_;
      item = line_.substr(span->start, span->length);
      return;
    }
    if (span) {
      EndLineOut();
      WriteOut("Out of string space");
    }
    EndLineOut();
    WriteOut("Redo from start");
    EndLineOut();
    StartEntry();
  }

  void Flush() {
    if (pending_.empty()) return;
    std::string group = pending_;
    pending_.clear();
    PutIn(group);
  }

  void PutIn(const std::string& text) {
    int n = static_cast<int>(text.size());
    int length = static_cast<int>(line_.size());
    int grown = insert_ ? length + n : std::max(length, cursor_ + n);
    if (grown > kMaxLine) {
      ++bells;
      return;
    }
    if (insert_)
      line_.insert(static_cast<size_t>(cursor_), text);
    else
      line_.replace(static_cast<size_t>(cursor_), text.size(), text);
    cursor_ += n;
    Settle();
  }

  void Erase(int at, int count) {
    line_.erase(static_cast<size_t>(at), static_cast<size_t>(count));
    cursor_ = at;
    Settle();
  }

  void MoveTo(int index) {
    cursor_ = index;
    Settle();
  }

  int RowIndexOf(int index) const { return (firstColumn_ - 1 + index) / kWidth; }

  /// The line's rows come one after another; one below the scroll area's
  /// last row scrolls it up by one first.
  void Reach(int rowIndex) {
    while (static_cast<int>(rows_.size()) <= rowIndex) {
      int previous = rows_.empty() ? baseRow_ : rows_.back();
      if (previous >= kLastScrollRow) {
        for (int& row : rows_)
          if (row <= kLastScrollRow) --row;
        rows_.push_back(kLastScrollRow);
      } else {
        rows_.push_back(previous + 1);
      }
    }
  }

  /// After a change or a move: the text has been drawn and the cursor
  /// placed, on a blank of its own when it starts a row not yet reached.
  void Settle() {
    cellsChanged_ = true;
    if (!shown) return;
    int length = static_cast<int>(line_.size());
    if (length > 0) Reach(RowIndexOf(length - 1));
    written_ = std::max(written_, length);
    if (RowIndexOf(cursor_) >= static_cast<int>(rows_.size())) {
      Reach(RowIndexOf(cursor_));
      written_ = std::max(written_, cursor_ + 1);
    }
  }

  void Check(bookquiz::MemoryPlatform& platform) {
    const bookquiz::ConsoleState& console = Console();
    const bookquiz::Display& screen = platform.screen;
    EXPECT(screen.width() == kWidth && screen.height() == kHeight);
    EXPECT(screen.cells().size() == size_t(kWidth * kHeight));
    EXPECT(console.width == kWidth && console.height == kHeight);
    EXPECT(console.cursorRow >= 1 && console.cursorRow <= kHeight);
    EXPECT(console.cursorColumn >= 1 && console.cursorColumn <= kWidth + 1);
    EXPECT(console.KeyLabelsShown == labels);
    EXPECT(console.lineEntryMode == shown);
    EXPECT(screen.bells() == bells);
    EXPECT(line_.size() <= size_t(kMaxLine));

    if (!shown) {
      EXPECT(console.cursorRow == entryStart_.row && console.cursorColumn == entryStart_.column);
      EXPECT(screen.cursorShape() == CursorShape::Hidden);
    } else {
      // Waiting, the cursor stands on the cell of the cursor index, shown
      // in the shape of the mode.
      Pos want = CellOf(cursor_);
      EXPECT(console.cursorRow == want.row && console.cursorColumn == want.column);
      EXPECT(console.cursorColumn <= kWidth);
      EXPECT(screen.cursorRow() == want.row && screen.cursorColumn() == want.column);
      EXPECT(screen.cursorShape() == (insert_ ? CursorShape::HalfBlock : CursorShape::Underline));
      // The line's cells, and blanks where it gave cells up.
      for (size_t k = 0; cellsChanged_ && k < rows_.size(); ++k) {
        if (rows_[k] == kHeight && row25Clobbered_) continue;
        for (int column = 1; column <= kWidth; ++column) {
          int index = static_cast<int>(k) * kWidth + column - firstColumn_;
          if (index < 0) continue;
          if (index >= written_) break;
          const bookquiz::Cell& cell = screen.at(rows_[k], column);
          uint8_t want_ch = index < static_cast<int>(line_.size())
                                ? static_cast<uint8_t>(line_[static_cast<size_t>(index)])
                                : ' ';
          EXPECT(cell.ch == want_ch);
          EXPECT(cell.attr == attribute);
        }
      }
    }
    cellsChanged_ = false;
    if (labelsJustDrawn_) {
      labelsJustDrawn_ = false;
      for (int column = 1; column <= kWidth; ++column) {
        char want_ch = ' ';
        if (labels && column % 8 == 1) want_ch = column == 73 ? '1' : char('1' + column / 8);
        if (labels && column == 74) want_ch = '0';
        EXPECT(screen.at(kHeight, column).ch == static_cast<uint8_t>(want_ch));
        EXPECT(screen.at(kHeight, column).attr == attribute);
      }
    }
    if (!stdoutConsole) EXPECT(platform.stdoutBytes.size() == transcript.size());
  }

  std::string prompt_;
  std::string line_;
  std::string pending_;
  int cursor_ = 0;
  bool insert_ = false;
  std::vector<int> rows_;  ///< the screen row of each row the line reached
  int firstColumn_ = 1;
  int baseRow_ = 1;
  int written_ = 0;  ///< cells from the line's start that the entry wrote
  bool row25Clobbered_ = false;
  bool labelsJustDrawn_ = false;
  bool cellsChanged_ = true;  ///< the line's cells are worth checking again
  Pos entryStart_{1, 1};
};

// ---------------------------------------------------------------------------
// The platform: keys come in bursts; the model checks every read.

class FuzzPlatform : public bookquiz::MemoryPlatform {
 public:
  explicit FuzzPlatform(EditorModel& model) : model_(model) {}

  bookquiz::Key ReadKey() override {
    model_.BeforeRead(stdinIsConsole && keys.empty(), *this);
    // When the script is over: clear the line and accept it, one key at a
    // time, until the caller stops asking.
    if (stdinIsConsole && keys.empty() && bursts.empty())
      keys.push_back(Key::Char(tail_++ % 2 == 0 ? 27 : 13));
    Key key = MemoryPlatform::ReadKey();
    model_.Apply(key);
    return key;
  }

  bool ScriptOver() const { return keys.empty() && bursts.empty(); }

 private:
  EditorModel& model_;
  unsigned tail_ = 0;
};

constexpr Key kCommonNamed[16] = {
    Key::Named(KeyId::Left),      Key::Named(KeyId::Right),     Key::Named(KeyId::Home),
    Key::Named(KeyId::End),       Key::Named(KeyId::Del),       Key::Named(KeyId::Ins),
    Key::Named(KeyId::CtrlLeft),  Key::Named(KeyId::CtrlRight), Key::Named(KeyId::CtrlEnd),
    Key::Named(KeyId::Up),        Key::Named(KeyId::Down),      Key::Named(KeyId::Function, 5),
    Key::Named(KeyId::Alt, 'X'),  Key::Named(KeyId::Unknown),   Key::Named(KeyId::ShiftTab),
    Key::Named(KeyId::CtrlBreak),
};

/// The key script: ordinary bytes are the character keys with that code;
/// a few bytes introduce named keys, arbitrary codes, pastes and switch
/// between typing slowly and typing ahead.
std::deque<std::vector<Key>> DecodeKeys(const uint8_t* data, size_t size) {
  std::deque<std::vector<Key>> bursts;
  bool ahead = false;
  std::vector<Key> group;
  auto add = [&](Key key) {
    if (ahead)
      group.push_back(key);
    else
      bursts.push_back({key});
  };
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    auto next = [&]() -> uint8_t { return i + 1 < size ? data[++i] : 0; };
    if (b == 0xF0) {
      if (ahead && !group.empty()) bursts.push_back(std::move(group));
      group.clear();
      ahead = !ahead;
    } else if (b == 0xF1) {
      // A paste: characters of every code from 32 up, long enough to run
      // into the line's limit several times over.
      size_t length = 1 + size_t(next()) * 5;
      uint8_t seed = next();
      std::vector<Key> paste;
      for (size_t k = 0; k < length; ++k)
        paste.push_back(Key::Char(static_cast<uint8_t>(32 + (seed + k * (1 + seed % 7)) % 224)));
      if (ahead)
        group.insert(group.end(), paste.begin(), paste.end());
      else
        bursts.push_back(std::move(paste));
    } else if (b == 0xF2) {
      add(Key::Char(next()));
    } else if (b == 0xF3) {
      uint8_t id = next();
      uint8_t code = next();
      add(Key::Named(static_cast<KeyId>(id % (uint8_t(KeyId::EndOfInput) + 1)), code));
    } else if (b >= 0xE0 && b <= 0xEF) {
      add(kCommonNamed[b - 0xE0]);
    } else if (b == 0xF4) {
      add(Key::Char(13));
    } else if (b == 0xF5) {
      add(Key::Char(20));
    } else if (b == 0xF6) {
      add(Key::Char(27));
    } else {
      add(Key::Char(b));
    }
  }
  if (ahead && !group.empty()) bursts.push_back(std::move(group));
  return bursts;
}

std::string MakePrompt(size_t length) {
  std::string prompt;
  for (size_t i = 0; i < length; ++i) prompt.push_back(static_cast<char>('a' + i % 26));
  return prompt;
}

constexpr size_t kHeader = 7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  using namespace bookquiz;
  uint8_t flags = data[0];
  EditorModel model;
  FuzzPlatform platform(model);
  switch (flags & 3) {
    case 2:
      platform.stdoutIsConsole = false;
      break;
    case 3:
      platform.stdinIsConsole = false;
      platform.stdoutIsConsole = (flags & 4) != 0;
      break;
    default:
      break;
  }
  model.stdinConsole = platform.stdinIsConsole;
  model.stdoutConsole = platform.stdoutIsConsole;
  model.shown = platform.stdinIsConsole || platform.stdoutIsConsole;
  model.wholeEntry = (flags & 8) == 0;
  bool smallStore = (flags & 16) != 0;
  bool labelsOn = (flags & 32) != 0;
  int foreground = data[1] % 32;
  int background = (data[1] >> 5) % 8 + (flags >> 7) * 8;
  int row = 1 + data[2] % 25;
  int column = data[3] < 128 ? 1 + data[3] % 80 : 70 + data[3] % 11;
  std::string prompts[2] = {MakePrompt(data[4] % 100), MakePrompt(data[5] % 100)};
  size_t storeRoom = data[6];

  std::deque<std::vector<Key>> bursts = DecodeKeys(data + kHeader, size - kHeader);
  if (platform.stdinIsConsole) {
    platform.bursts = std::move(bursts);
  } else {
    // Redirected input is bytes: the character keys of the script.
    for (const std::vector<Key>& burst : bursts)
      for (Key key : burst)
        if (key.id == KeyId::Character) platform.keys.push_back(key);
  }

  SetCurrentPlatform(&platform);
  ResetConsole();
  TextStore::SetCapacity(TextStore::kDefaultCapacity);
  SetScreenColours(foreground, background);
  model.attribute =
      static_cast<uint8_t>((background % 8) * 16 + foreground % 16 + (foreground >= 16 ? 128 : 0));
  EXPECT(Console().attribute == model.attribute);
  ClearScreen();
  if (labelsOn) {
    Console().KeyLabelsShown = true;
    DrawKeyLabelLine();
    if (row == kHeight) row = kLastScrollRow;
  }
  model.labels = labelsOn;
  MoveCursor(row, column);
  model.pos = {row, column};

  size_t base = TextStore::used();
  if (smallStore) TextStore::SetCapacity(base + storeRoom);
  TextValue values[2];
  auto held = [&] { return base + values[0].length() + values[1].length(); };
  try {
    int call = 0;
    do {
      const std::string& prompt = prompts[call % 2];
      model.freeBytes = TextStore::capacity() - held();
      model.StartCall(prompt);
      if (model.wholeEntry) {
        values[call % 2] = ReadTextItem(prompt);
        EXPECT(model.accepted);
        EXPECT(values[call % 2].bytes() == model.item);
        std::optional<std::string_view> scanned = ScanTextItem(model.acceptedLine);
        EXPECT(scanned && *scanned == model.item);
      } else {
        WriteText(prompt);
        EntryLine entry = EditLine();
        EXPECT(model.accepted);
        EXPECT(entry.length() <= EntryLine::kMaxLength);
        EXPECT(entry.cursor >= 0 && entry.cursor <= entry.length());
        EXPECT(entry.characters == model.line());
        EXPECT(entry.cursor == model.cursor());
        EXPECT(entry.InsertMode == model.insert());
        EXPECT(entry.pendingCount == 0);
        EndLine();
        model.AfterEditLine();
      }
      // Afterwards: the cursor hidden at the start of the row below.
      EXPECT(!Console().lineEntryMode);
      EXPECT(platform.screen.cursorShape() == CursorShape::Hidden);
      EXPECT(Console().cursorRow == model.pos.row && Console().cursorColumn == model.pos.column);
      EXPECT(TextStore::used() == held());
      if (!platform.stdoutIsConsole) EXPECT(platform.stdoutBytes == model.transcript);
      ++call;
    } while (!platform.ScriptOver() || !platform.stdinIsConsole);
  } catch (const ProgramEnding& ending) {
    WriteEndingMessage(platform, ending);
    EXPECT(model.endCode && ending.failureCode == *model.endCode);
    EXPECT(!Console().lineEntryMode);
    // The variable keeps what it held; nothing made while scanning stays.
    EXPECT(TextStore::used() == held());
    if (!platform.stdoutIsConsole) {
      std::string_view out = platform.stdoutBytes;
      EXPECT(out.substr(0, model.transcript.size()) == model.transcript);
      if (*model.endCode == failure::kInputPastEndOfFile)
        EXPECT(out.size() == model.transcript.size() + 9 + 2);
      else
        EXPECT(out.size() == model.transcript.size());
    } else if (*model.endCode == failure::kBreak) {
      // "*Break*" directly after the text.
      Pos at = model.CellOf(static_cast<int>(model.line().size()));
      if (at.column + 6 < kWidth)
        for (int k = 0; k < 7; ++k)
          EXPECT(platform.screen.at(at.row, at.column + k).ch ==
                 static_cast<uint8_t>("*Break*"[k]));
    }
  }
  values[0] = TextValue();
  values[1] = TextValue();
  EXPECT(TextStore::used() == base);
  TextStore::SetCapacity(TextStore::kDefaultCapacity);
  SetCurrentPlatform(nullptr);
  return 0;
}
