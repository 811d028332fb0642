/*
 * Wraps a libvterm instance so that tests can compare what a terminal would show with what they
 * expect. Bytes go in through Feed; libvterm parses them, keeps the cells itself and calls the
 * static handlers, which record cursor, bells, scrolling and unknown sequences in the object.
 * Cells are read from libvterm on demand, while the rest is read from those recorded fields.
 */
#ifndef BOOKQUIZ_SUPPORT_VTERM_SCREEN_H_
#define BOOKQUIZ_SUPPORT_VTERM_SCREEN_H_

// An independent terminal (libvterm) for tests of what the program writes
// to a terminal: feed it bytes, read back cells, cursor and cursor look.

#include <vterm.h>

#include <string>
#include <string_view>

namespace bookquiz::testing {

class Emulator {
 public:
  Emulator(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps a pointer to this table, so it must outlive the constructor. One static table
    // serves every Emulator, and the user pointer passed beside it tells the handlers which object
    // to update.
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.movecursor = &Emulator::OnMoveCursor;
      c.settermprop = &Emulator::OnSetTermProp;
      c.bell = &Emulator::OnBell;
      c.sb_pushline = &Emulator::OnPushLine;
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    static const VTermParserCallbacks fallbacks = [] {
      VTermParserCallbacks c{};
      c.control = &Emulator::OnUnknownControl;
      c.escape = &Emulator::OnUnknownEscape;
      c.csi = &Emulator::OnUnknownCsi;
      return c;
    }();
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
    // Reset comes after the callbacks are set, so the cursor properties it announces reach the
    // fields, whose default values are already in place by then.
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  // A copy would free the same terminal twice, and the callbacks would still point at the first
  // object.
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  /// A new window size; what stays on the screen stays where it was.
  void Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
  }

  /// Row and column count from 1.
  VTermScreenCell CellAt(int row, int column) const {
    // Callers count from 1 and libvterm from 0, so CellAt(1, 1) reads position {0, 0}.
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  /// The character of a cell; an erased cell reads as a blank.
  char32_t CharAt(int row, int column) const {
    char32_t c = CellAt(row, column).chars[0];
    return c == 0 ? U' ' : c;
  }
  // Both ends are included: from 3 to 5 gives three characters, and from greater than to gives an
  // empty string.
  std::u32string RowText(int row, int from, int to) const {
    std::u32string text;
    for (int column = from; column <= to; ++column) text += CharAt(row, column);
    return text;
  }

  int cursorRow() const { return cursor_.row + 1; }
  int cursorColumn() const { return cursor_.col + 1; }
  bool cursorVisible = true;
  int cursorShape = 0;  ///< VTERM_PROP_CURSORSHAPE_*
  bool cursorBlink = false;
  int bells = 0;
  int scrolledLines = 0;
  /// Sequences the emulator did not understand.
  std::string unrecognised;

 private:
  static int OnMoveCursor(VTermPos pos, VTermPos, int, void* user) {
    static_cast<Emulator*>(user)->cursor_ = pos;
    return 1;
  }
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink = value->boolean;
    return 1;
  }
  static int OnBell(void* user) {
    ++static_cast<Emulator*>(user)->bells;
    return 1;
  }
  // Called for a line pushed off the top of the screen; only the count is kept, not its cells.
  static int OnPushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<Emulator*>(user)->scrolledLines;
    return 1;
  }
  static int OnUnknownControl(unsigned char control, void* user) {
    static_cast<Emulator*>(user)->unrecognised += "control " + std::to_string(control) + "; ";
    return 1;
  }
  static int OnUnknownEscape(const char* bytes, size_t length, void* user) {
    static_cast<Emulator*>(user)->unrecognised += "ESC " + std::string(bytes, length) + "; ";
    return 1;
  }
  // The numeric arguments are left out, so sequences that differ only in them read alike: leader
  // "?" and command 'z' give "CSI ?z; " whatever the numbers. Leader and intermediate may be null.
  static int OnUnknownCsi(const char* leader, const long[], int, const char* intermediate,
                          char command, void* user) {
    std::string text = "CSI ";
    if (leader) text += leader;
    if (intermediate) text += intermediate;
    text += command;
    static_cast<Emulator*>(user)->unrecognised += text + "; ";
    return 1;
  }

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  // Counts from 0 as libvterm reports it; the public accessors add 1.
  VTermPos cursor_{0, 0};
};

}  // namespace bookquiz::testing

#endif  // BOOKQUIZ_SUPPORT_VTERM_SCREEN_H_
