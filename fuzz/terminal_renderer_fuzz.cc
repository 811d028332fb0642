// Fuzzes the terminal renderer against an independent emulator (libvterm):
// random changes to the cell model (fills, scrolls, runs of any glyph in
// any attribute, typing, blanks), to the cursor and its shape, to the
// terminal's size, repaints after the terminal was scribbled on, bells.
// The first input byte picks the terminal: 16 colours or 24-bit colour,
// with or without background-colour erase, output processing on or off.
//
// After every frame the emulator must show exactly the model's cells (the
// glyph, the colours, the blink): the whole model on a terminal as large,
// the terminal's own blank beyond it; on a smaller one the view around the
// cursor and the size notice below it.  The cursor where the terminal
// shows the model's, in its shape (or hidden), nothing scrolled and no
// sequence the emulator does not know; only ESC, CR, LF, BS and BEL go out as control bytes, and a
// second frame of the same model is empty.  The restore at the end shows
// the cursor and leaves the cells.
//
// libvterm always erases in the current background colour.  For a
// terminal without background-colour erase every erase is fed to it with
// the background reset first, as such a terminal does it, so a frame that
// counts on the erase's colour shows the wrong colour.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/terminal/terminal_renderer.h"
#include "support/emulator.h"
#include "invariant.h"

namespace {

using bookquiz::Cell;
using bookquiz::CursorShape;
using bookquiz::TerminalRenderer;
using bookquiz::TerminalTraits;
using bookquiz::testing::Emulator;

constexpr const char* kInvariantOwner = "renderer";

using Model = bookquiz::Display;

/// The fuzzer's bytes, read one at a time; zeros once they are used up.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  /// A number from `low` to `high`.
  int Pick(int low, int high) { return low + Byte() % (high - low + 1); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// --- What the emulator must show ------------------------------------------

bool SameColour(const VTermColor& colour, int pc, bool truecolor) {
  static constexpr uint32_t kPalette[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  if (colour.type & VTERM_COLOR_DEFAULT_MASK) return false;
  if (truecolor) {
    if (!VTERM_COLOR_IS_RGB(&colour)) return false;
    const uint32_t rgb = colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
    return rgb == kPalette[pc];
  }
  return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == e2e::AnsiIndexOfPcColour(pc);
}

/// The model's cell that the terminal's (row, column) shows through `view`;
/// nullptr for the notice row and for what lies beyond the model.
const Cell* ShownCell(const Model& model, const bookquiz::ScreenView& view, int row, int column) {
  if (view.whole()) {
    if (row > model.height() || column > model.width()) return nullptr;
    return &model.at(row, column);
  }
  if (row > view.rows || column > view.columns) return nullptr;
  return &model.at(view.top + row - 1, view.left + column - 1);
}

void CheckShows(const Emulator& terminal, const Model& model, bool truecolor,
                const bookquiz::ScreenView& view) {
  const bool fits = terminal.rows() >= model.height() && terminal.columns() >= model.width();
  EXPECT(view.whole() == fits);
  if (!fits) {
    // The view holds the cursor, and the notice has the row below it.
    EXPECT(view.rows == std::min(model.height(), std::max(terminal.rows() - 1, 1)));
    EXPECT(view.columns == std::min(model.width(), terminal.columns()));
    EXPECT(view.top <= model.cursorRow() && model.cursorRow() < view.top + view.rows);
    EXPECT(view.left <= model.cursorColumn() && model.cursorColumn() < view.left + view.columns);
  }
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      const VTermScreenCell cell = terminal.CellAt(row, column);
      if (!fits && row == view.rows + 1 && column <= view.columns) {
        const size_t at = static_cast<size_t>(column - 1);
        EXPECT(terminal.CharAt(row, column) ==
               (at < view.notice.size() ? char32_t(view.notice[at]) : U' '));
        EXPECT(SameColour(cell.fg, 0, truecolor));
        EXPECT(SameColour(cell.bg, 7, truecolor));
        continue;
      }
      const Cell* want = ShownCell(model, view, row, column);
      if (want == nullptr) {
        EXPECT(terminal.CharAt(row, column) == U' ');
        EXPECT(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
        continue;
      }
      EXPECT(terminal.CharAt(row, column) == bookquiz::Cp437ToUnicode(want->ch));
      EXPECT(SameColour(cell.fg, want->attr & 15, truecolor));
      EXPECT(SameColour(cell.bg, (want->attr >> 4) & 7, truecolor));
      EXPECT(cell.attrs.blink == (want->attr >> 7));
    }
  }
  if (model.cursorShape() == CursorShape::Hidden) {
    EXPECT(!terminal.cursorVisible);
  } else {
    EXPECT(terminal.cursorVisible);
    EXPECT(terminal.cursorRow() == model.cursorRow() - (fits ? 0 : view.top - 1));
    EXPECT(terminal.cursorColumn() == model.cursorColumn() - (fits ? 0 : view.left - 1));
    EXPECT(terminal.cursorShape == (model.cursorShape() == CursorShape::Underline
                                        ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                                        : VTERM_PROP_CURSORSHAPE_BLOCK));
  }
  EXPECT(terminal.unrecognised.empty());
}

void CheckControls(std::string_view frame) {
  for (unsigned char byte : frame) {
    const bool allowed = byte >= 0x20 ? byte != 0x7F
                                      : (byte == 0x1B || byte == '\r' || byte == '\n' ||
                                         byte == '\b' || byte == '\a');
    EXPECT(allowed);
  }
}

// --- The terminal in between --------------------------------------------

/// The background that a run of SGR parameters leaves, as the parameters
/// that set it ("49" for the terminal's own).
void TrackBackground(std::string_view parameters, std::string& background) {
  std::string list(parameters);
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(';', start);
    items.push_back(list.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const int n = items[i].empty() ? 0 : std::atoi(items[i].c_str());
    if (n == 0 || n == 49) {
      background = "49";
    } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
      background = items[i];
    } else if ((n == 38 || n == 48) && i + 1 < items.size()) {
      const size_t take = items[i + 1] == "2" ? 4 : 2;
      if (n == 48) {
        background = "48";
        for (size_t k = i + 1; k <= i + take && k < items.size(); ++k) background += ";" + items[k];
      }
      i += take;
    }
  }
}

/// The bytes as the terminal meets them: LF as CR LF when the output
/// processing is on, and, without background-colour erase, every erase
/// (ED, EL, ECH) done in the terminal's own background.
std::string AsTheTerminalTakesIt(std::string_view frame, const TerminalTraits& traits,
                                 std::string& background) {
  std::string out;
  for (size_t i = 0; i < frame.size(); ++i) {
    const char c = frame[i];
    if (c == '\n' && !traits.lineFeedMovesDown) {
      out += "\r\n";
      continue;
    }
    if (c != '\x1b' || i + 1 >= frame.size() || frame[i + 1] != '[') {
      out += c;
      continue;
    }
    size_t end = i + 2;
    while (end < frame.size() &&
           (static_cast<uint8_t>(frame[end]) < 0x40 || static_cast<uint8_t>(frame[end]) > 0x7E))
      ++end;
    if (end >= frame.size()) {
      out.append(frame.substr(i));
      break;
    }
    const std::string_view sequence = frame.substr(i, end + 1 - i);
    const std::string_view parameters = frame.substr(i + 2, end - i - 2);
    const char final = frame[end];
    const bool plain = parameters.find_first_not_of("0123456789;") == std::string_view::npos;
    if (final == 'm' && plain) TrackBackground(parameters, background);
    if (!traits.backgroundColourErase && plain && (final == 'J' || final == 'K' || final == 'X') &&
        background != "49") {
      out += "\x1b[49m";
      out += sequence;
      out += "\x1b[" + background + "m";
    } else {
      out += sequence;
    }
    i = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t kind = in.Byte();
  TerminalTraits traits;
  traits.truecolor = (kind & 1) != 0;
  traits.backgroundColourErase = (kind & 2) != 0;
  traits.lineFeedMovesDown = (kind & 4) != 0;

  Model model;
  TerminalRenderer renderer(traits);
  // A size of 0 is one that cannot be found: taken as the model's.  No
  // terminal is one column wide: there libvterm keeps a wrap pending
  // through a carriage return, as no real terminal does.
  auto pickSize = [&](int& rows, int& columns) {
    rows = in.Pick(0, 40);
    columns = in.Pick(0, 119);
    if (columns > 0) ++columns;
    if (rows == 0 || columns == 0) rows = columns = 0;
  };
  int rows = 0, columns = 0;
  pickSize(rows, columns);
  renderer.SetTerminalSize(rows, columns);
  Emulator terminal(rows != 0 ? rows : model.height(), columns != 0 ? columns : model.width());
  // Whatever the terminal showed before.
  terminal.Feed("\x1b[44;33mold text\x1b[2;3Hmore old\r\n\x1b[0m$ ");
  terminal.scrolledLines = 0;
  std::string background = "49";

  // Only a scroll of the model may scroll the terminal (a row scrolled
  // off the top goes to the terminal's history); nothing else may, such as
  // a write into the last cell.
  bool modelScrolled = false;
  auto frame = [&] {
    std::string out;
    renderer.Render(model, out);
    CheckControls(out);
    const int scrolledBefore = terminal.scrolledLines;
    terminal.Feed(AsTheTerminalTakesIt(out, traits, background));
    CheckShows(terminal, model, traits.truecolor, renderer.view());
    if (!modelScrolled) EXPECT(terminal.scrolledLines == scrolledBefore);
    modelScrolled = false;
    std::string again;
    renderer.Render(model, again);
    EXPECT(again.empty());
  };

  uint8_t screenAttr = 0x21;
  int operations = 0;
  while (in.more() && operations++ < 400) {
    switch (in.Byte() % 12) {
      case 0:
        screenAttr = in.Byte();
        model.FillRows(1, 25, screenAttr);
        break;
      case 1: {
        const int top = in.Pick(1, 24);
        model.ScrollUp(top, in.Pick(top, 25), screenAttr);
        modelScrolled = true;
        break;
      }
      case 2: {
        const int top = in.Pick(1, 25);
        model.FillRows(top, std::min(25, top + in.Pick(0, 3)), in.Byte());
        break;
      }
      case 3: {  // a run of any glyphs
        int row = in.Pick(1, 25), column = in.Pick(1, 80);
        const uint8_t attr = in.Byte();
        for (int n = in.Pick(1, 30); n > 0 && column <= 80; --n, ++column)
          model.at(row, column) = Cell{in.Byte(), attr};
        break;
      }
      case 4: {  // typing at the cursor
        const int row = model.cursorRow(), column = model.cursorColumn();
        model.at(row, column) = Cell{in.Byte(), screenAttr};
        model.SetCursor(row, std::min(80, column + 1));
        break;
      }
      case 5: {  // blanks over a run
        int row = in.Pick(1, 25), column = in.Pick(1, 80);
        const uint8_t blank = in.Byte() & 1 ? 0 : ' ';
        for (int n = in.Pick(1, 80); n > 0 && column <= 80; --n, ++column)
          model.at(row, column) = Cell{blank, screenAttr};
        break;
      }
      case 6: {
        const int row = in.Pick(1, 25);
        model.SetCursor(row, in.Pick(1, 80));
        break;
      }
      case 7:
        model.SetCursorShape(static_cast<CursorShape>(in.Pick(0, 2)));
        break;
      case 8:  // the terminal scribbled on behind the renderer's back
        renderer.Invalidate();
        terminal.Feed("\x1b[3;7H\x1b[7;45mjunk\x1b[0m\x1b[?25h\x1b[4 q");
        terminal.scrolledLines = 0;
        break;
      case 9:
        renderer.QueueBell();
        break;
      case 10: {  // a resize
        pickSize(rows, columns);
        renderer.SetTerminalSize(rows, columns);
        terminal.Resize(rows != 0 ? rows : model.height(), columns != 0 ? columns : model.width());
        terminal.scrolledLines = 0;
        break;
      }
      case 11:
        frame();
        break;
    }
  }
  if (kind & 8) {
    // The last frame, a repaint, given up at any byte for an ending
    // signal: the handlers cancel the sequence it cut and write the restore
    // after a cut, which gives everything back whatever the frame left.
    renderer.Invalidate();
    std::string out;
    renderer.Render(model, out);
    const bookquiz::Restores restores = renderer.Restores(model);
    terminal.Feed(out.substr(0, in.Pick(0, static_cast<int>(out.size()))));
    terminal.Feed("\x18" + restores.afterCut);
    const bookquiz::ScreenView view = renderer.view();
    EXPECT(terminal.cursorVisible);
    const e2e::Cell pen = terminal.Pen();
    EXPECT(pen.fg.kind == e2e::Colour::Kind::Default && pen.bg.kind == e2e::Colour::Kind::Default);
    const int terminalRows = rows != 0 ? rows : model.height();
    const int terminalColumns = columns != 0 ? columns : model.width();
    if (view.whole()) {
      EXPECT(terminal.cursorRow() == std::min(model.cursorRow(), terminalRows));
      EXPECT(terminal.cursorColumn() == std::min(model.cursorColumn(), terminalColumns));
    } else {
      EXPECT(terminal.cursorRow() == view.CursorRow(model));
      EXPECT(terminal.cursorColumn() == view.CursorColumn(model));
      if (!view.notice.empty())
        for (int column = 1; column <= terminalColumns; ++column)
          EXPECT(terminal.CharAt(view.rows + 1, column) == U' ');
    }
    return 0;
  }
  frame();

  // The restore: the cells stay, the cursor is shown where the terminal
  // shows the model's cursor.
  const bookquiz::ScreenView view = renderer.view();
  terminal.Feed(AsTheTerminalTakesIt(renderer.Restores(model).afterFrame, traits, background));
  EXPECT(terminal.cursorVisible);
  EXPECT(terminal.unrecognised.empty());
  if (!view.whole()) {
    EXPECT(terminal.cursorRow() == model.cursorRow() - view.top + 1);
    EXPECT(terminal.cursorColumn() == model.cursorColumn() - view.left + 1);
  }
  for (int row = 1; row <= terminal.rows(); ++row)
    for (int column = 1; column <= terminal.columns(); ++column)
      if (const Cell* want = ShownCell(model, view, row, column))
        EXPECT(terminal.CharAt(row, column) == bookquiz::Cp437ToUnicode(want->ch));
  return 0;
}
