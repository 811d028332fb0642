/*
 * Wraps a libvterm terminal so that tests can read back what a program's output did to it. Feed
 * hands the bytes to libvterm, which calls the static On... functions; these find the Emulator
 * through the user pointer and update its cursor state, counters and notes. Cells, pen and cursor
 * position are not mirrored but asked of libvterm at each read, with positions shifted from its
 * 0-based to the 1-based ones used here. Whatever the terminal sends back, query answers and key
 * bytes alike, gathers in one buffer, sent_. The colour functions translate between libvterm's
 * colours and PC numbers.
 */
#include "support/emulator.h"

namespace e2e {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+2588 becomes E2 96 88.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

const Rgb kPcPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {
// PC colour order (blue, green, cyan, red, ...) against ANSI's (red, green,
// yellow, blue, ...): the mapping swaps bits 0 and 2, so it is its own
// inverse.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The entries of the 256-colour table (cube and grey ramp) nearest each PC
// colour, worked out by hand: PC blue #0000AA is #0000AF (19), green
// #00AA00 is #00AF00 (34), light grey #AAAAAA the grey #A8A8A8 (248).
constexpr int kPcTo256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                              240, 63, 83, 87, 203, 207, 227, 231};
}  // namespace

int AnsiIndexOfPcColour(int pc) {
  if (pc < 0 || pc > 15) return -1;
  // The low three bits go through the table and the brightness bit is kept: PC 9 gives 4 | 8 = 12.
  return kPcToAnsi[pc & 7] | (pc & 8);
}

int PcColourNumber(const Colour& colour) {
  switch (colour.kind) {
    case Colour::Kind::Default:
      return -1;
    case Colour::Kind::Indexed:
      // These entries all lie at 16 or above, so a match here cannot be confused with an ANSI
      // index 0 to 15.
      for (int pc = 0; pc < 16; ++pc) {
        if (kPcTo256[pc] == colour.index) return pc;
      }
      if (colour.index < 0 || colour.index > 15) return -1;
      // The same table serves for the way back, being its own inverse: ANSI 3 gives PC 6, and 12
      // gives 9.
      return kPcToAnsi[colour.index & 7] | (colour.index & 8);
    case Colour::Kind::Rgb:
      // Only an exact match counts; a colour one step off in any component yields -1.
      for (int i = 0; i < 16; ++i) {
        if (kPcPalette[i].r == colour.r && kPcPalette[i].g == colour.g &&
            kPcPalette[i].b == colour.b) {
          return i;
        }
      }
      return -1;
  }
  return -1;
}

std::string Cell::Text() const {
  if (chars.empty()) return " ";
  std::string out;
  for (char32_t cp : chars) AppendUtf8(out, cp);
  return out;
}

int Cell::PcAttribute() const {
  int f = PcForeground(), b = PcBackground();
  // The background has three bits, since bit 7 of the attribute is blink. White on blue is 15 | 1
  // << 4 = 0x1F, and 0x9F when blinking.
  if (f < 0 || b < 0 || b > 7) return -1;
  return f | (b << 4) | (blink ? 0x80 : 0);
}

std::ostream& operator<<(std::ostream& os, CursorShape shape) {
  switch (shape) {
    case CursorShape::Block:
      return os << "block";
    case CursorShape::Underline:
      return os << "underline";
    case CursorShape::Bar:
      return os << "bar";
  }
  return os << "?";
}

// --- Emulator ----------------------------------------------------------------

Emulator::Emulator(int rows, int columns, EmulatorOptions options)
    : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, options.utf8 ? 1 : 0);
  vterm_output_set_callback(vt_, &Emulator::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to the table instead of copying it; one table serves
  // every Emulator, and the user pointer tells them apart.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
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
    c.osc = &Emulator::OnOsc;
    return c;
  }();
  vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
  vterm_screen_enable_altscreen(screen_, options.altScreen ? 1 : 0);
  // The reset comes after the callbacks are set, so the initial cursor properties arrive through
  // OnSetTermProp and replace the defaults of the members.
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to the VTerm and is freed with it, so screen_ needs no release of its own.
Emulator::~Emulator() { vterm_free(vt_); }

void Emulator::Feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void Emulator::Resize(int rows, int columns) {
  rows_ = rows;
  // Text clips at columns_, so it has to follow the size given to libvterm.
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

VTermScreenCell Emulator::CellAt(int row, int column) const {
  // Zeroed first, so a position for which libvterm has no cell reads as an empty one.
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

char32_t Emulator::CharAt(int row, int column) const {
  // Takes the first code point only; combining marks in the same cell are left to ReadCell.
  char32_t c = CellAt(row, column).chars[0];
  return c == 0 ? U' ' : c;
}

std::u32string Emulator::RowText(int row, int from, int to) const {
  std::u32string text;
  // One character per column keeps positions aligned: the character at index i stands in column
  // from + i. The result is empty when `from` exceeds `to`.
  for (int column = from; column <= to; ++column) text += CharAt(row, column);
  return text;
}

Colour Emulator::ColourOf(const VTermColor& vc, bool foreground) const {
  Colour c;
  // The default test must come first, because a default colour in libvterm also carries an indexed
  // or RGB type and would pass for an ordinary one.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&vc) : VTERM_COLOR_IS_DEFAULT_BG(&vc)) {
    c.kind = Colour::Kind::Default;
  } else if (VTERM_COLOR_IS_INDEXED(&vc)) {
    c.kind = Colour::Kind::Indexed;
    c.index = vc.indexed.idx;
  } else {
    c.kind = Colour::Kind::Rgb;
  }
  // The conversion overwrites its argument, so it works on a copy, after kind and index have been
  // taken from the original.
  VTermColor rgb = vc;
  vterm_screen_convert_color_to_rgb(screen_, &rgb);
  c.r = rgb.rgb.red;
  c.g = rgb.rgb.green;
  c.b = rgb.rgb.blue;
  return c;
}

Cell Emulator::ReadCell(int row, int column) const {
  Cell cell;
  const VTermScreenCell vc = CellAt(row, column);
  // libvterm marks the right half of a wide glyph with -1 in place of a code point. Width 0 passes
  // that on, and Text skips such cells.
  if (vc.chars[0] == static_cast<uint32_t>(-1)) {
    cell.width = 0;  // right half of a wide glyph
  } else {
    // The code points end at the first 0, or fill the whole array with no terminator.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
      cell.chars += static_cast<char32_t>(vc.chars[i]);
    }
    cell.width = vc.width;
  }
  cell.bold = vc.attrs.bold;
  cell.italic = vc.attrs.italic;
  cell.blink = vc.attrs.blink;
  cell.reverse = vc.attrs.reverse;
  cell.strike = vc.attrs.strike;
  cell.underline = vc.attrs.underline;
  cell.fg = ColourOf(vc.fg, /*foreground=*/true);
  cell.bg = ColourOf(vc.bg, /*foreground=*/false);
  return cell;
}

std::string Emulator::Text(int row, int column, int length) const {
  std::string out;
  // `length` counts columns, not characters: three cells that hold a wide glyph and a letter give
  // two characters. On 80 columns, ten cells from column 78 stop after 80.
  for (int c = column; c < column + length && c <= columns_; ++c) {
    Cell cell = ReadCell(row, c);
    if (cell.width == 0) continue;
    out += cell.Text();
  }
  return out;
}

int Emulator::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int Emulator::cursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

Cursor Emulator::cursor() const {
  Cursor c;
  c.row = cursorRow();
  c.col = cursorColumn();
  c.visible = cursorVisible;
  c.blinking = cursorBlink;
  c.colour = cursorColour;
  // Any shape other than underline or left bar is reported as a block.
  c.shape = cursorShape == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::Underline
            : cursorShape == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                             : CursorShape::Block;
  return c;
}

Cell Emulator::Pen() const {
  VTermState* state = vterm_obtain_state(vt_);
  Cell pen;
  // VTermValue is a union, so each value must be read before the next query overwrites it.
  VTermValue v;
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
  pen.bold = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_ITALIC, &v);
  pen.italic = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v);
  pen.blink = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
  pen.reverse = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_STRIKE, &v);
  pen.strike = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
  pen.underline = v.number;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  pen.fg = ColourOf(v.color, /*foreground=*/true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  pen.bg = ColourOf(v.color, /*foreground=*/false);
  return pen;
}

std::string Emulator::KeyBytes(VTermKey key, VTermModifier mod) {
  // Answers still waiting are set aside, since the key's bytes arrive through OnOutput in the same
  // buffer. They are put back afterwards, so a key press neither returns nor loses them.
  std::string answers = TakeAnswers();
  vterm_keyboard_key(vt_, key, mod);
  std::string bytes = TakeAnswers();
  sent_ = std::move(answers);
  return bytes;
}

std::string Emulator::CharacterBytes(char32_t character, VTermModifier mod) {
  // Sets waiting answers aside as KeyBytes does.
  std::string answers = TakeAnswers();
  vterm_keyboard_unichar(vt_, static_cast<uint32_t>(character), mod);
  std::string bytes = TakeAnswers();
  sent_ = std::move(answers);
  return bytes;
}

std::string Emulator::TakeAnswers() {
  std::string answers;
  // The swap empties sent_ in the same step, so no byte is handed out twice.
  answers.swap(sent_);
  return answers;
}

int Emulator::OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<Emulator*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursorVisible = value->boolean;
      break;
    case VTERM_PROP_CURSORSHAPE:
      self->cursorShape = value->number;
      break;
    case VTERM_PROP_CURSORBLINK:
      self->cursorBlink = value->boolean;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->altScreenActive_ = value->boolean;
      break;
    default:
      break;
  }
  // libvterm stores a property only if the callback accepts it, so properties that are not tracked
  // here are accepted as well.
  return 1;
}

int Emulator::OnBell(void* user) {
  ++static_cast<Emulator*>(user)->bells;
  return 1;
}

int Emulator::OnPushLine(int, const VTermScreenCell*, void* user) {
  // Only the number of lines is kept; their text is dropped.
  ++static_cast<Emulator*>(user)->scrolledLines;
  return 1;
}

int Emulator::OnUnknownControl(unsigned char control, void* user) {
  // The control is noted by its decimal value, so byte 5 adds "control 5; ". Notes of all three
  // kinds share one string in order of arrival.
  static_cast<Emulator*>(user)->unrecognised += "control " + std::to_string(control) + "; ";
  return 1;
}

int Emulator::OnUnknownEscape(const char* bytes, size_t length, void* user) {
  static_cast<Emulator*>(user)->unrecognised += "ESC " + std::string(bytes, length) + "; ";
  return 1;
}

int Emulator::OnUnknownCsi(const char* leader, const long[], int, const char* intermediate,
                           char command, void* user) {
  std::string text = "CSI ";
  // Leader and intermediate may be null. The arguments are left out, so CSI ? 9999 h is noted as
  // "CSI ?h; ".
  if (leader) text += leader;
  if (intermediate) text += intermediate;
  text += command;
  static_cast<Emulator*>(user)->unrecognised += text + "; ";
  return 1;
}

int Emulator::OnOsc(const char* command, size_t length, void* user) {
  // The cursor's colour: set by OSC 12, given back by OSC 112.  Other
  // operating system commands (titles, the palette) change nothing read.
  auto* emulator = static_cast<Emulator*>(user);
  const std::string_view text(command, length);
  // The semicolon is part of the match, so that a longer number starting with 12 is not taken for
  // the cursor colour. "12;#ff0000" stores "#ff0000".
  if (text.starts_with("12;")) {
    emulator->cursorColour = text.substr(3);
    return 1;
  }
  if (text == "112") {
    emulator->cursorColour.clear();
    return 1;
  }
  // Reports the command as not handled; it is not added to `unrecognised`.
  return 0;
}

void Emulator::OnOutput(const char* bytes, size_t length, void* user) {
  // Appends because one answer or key may arrive in several pieces.
  static_cast<Emulator*>(user)->sent_.append(bytes, length);
}

}  // namespace e2e
