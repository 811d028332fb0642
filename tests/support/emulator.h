// The terminal reader of the tests and the benchmark: an independent
// terminal (libvterm, which shares no code with the program) that is fed
// the bytes a program wrote and read back as cells, cursor, pen, bells and
// the keyboard's modes.  The pseudo-terminal session holds one; unit tests,
// fuzz targets and the benchmark's replay use one on bytes alone.
//
// Rows and columns count from 1 at the top left, as the program's own
// screen does.

#ifndef BOOKQUIZ_SUPPORT_EMULATOR_H_
#define BOOKQUIZ_SUPPORT_EMULATOR_H_

#include <vterm.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace e2e {

/// A cell colour as libvterm holds it. `r`,`g`,`b` are always filled: for an
/// indexed or default colour they come from libvterm's own palette, which is
/// not the PC palette, so compare PC colours with PcColourNumber instead.
struct Colour {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = -1;  ///< palette index for Kind::Indexed
  uint8_t r = 0, g = 0, b = 0;
};

/// The standard PC text palette, by colour number 0 to 15.
struct Rgb {
  uint8_t r, g, b;
};
extern const Rgb kPcPalette[16];

/// The PC colour number 0 to 15 that the program meant by `colour`, under
/// the program's three encodings: ANSI indexes 0-7 and their bright forms
/// 8-15 (PC blue 1 is ANSI 4, PC brown 6 is ANSI 3, ...), the 256-colour
/// table's entries nearest the PC colours (blue 19, green 34, ...), or an
/// exact RGB value of kPcPalette. -1 for the terminal's default colour, an index above 15 or an
/// RGB value off the palette. Bold is not taken as bright: the program asks
/// for bright colours with SGR 90-97/100-107, and a stray bold is a fault a
/// test should see (check Cell::bold).
int PcColourNumber(const Colour& colour);

/// The ANSI index (0-15) that shows PC colour `pc` (0-15).
int AnsiIndexOfPcColour(int pc);

/// One screen cell read back from the emulator.
struct Cell {
  std::u32string chars;  ///< empty for a cell nothing was written to
  int width = 1;
  bool bold = false, italic = false, blink = false, reverse = false, strike = false;
  int underline = 0;
  Colour fg, bg;

  /// UTF-8 of the cell's code points; a never-written cell reads as " ".
  std::string Text() const;
  int PcForeground() const { return PcColourNumber(fg); }
  int PcBackground() const { return PcColourNumber(bg); }
  /// The PC attribute byte the cell shows (foreground | background << 4 |
  /// blink << 7), or -1 when either colour has no PC number or the
  /// background is a bright colour, which the PC attribute cannot hold.
  int PcAttribute() const;
};

enum class CursorShape { Block, Underline, Bar };
std::ostream& operator<<(std::ostream& os, CursorShape shape);

/// The emulator's cursor: position, DECTCEM visibility, DECSCUSR shape,
/// and the colour OSC 12 set ("" for the terminal's own, as after OSC 112).
struct Cursor {
  int row = 1, col = 1;
  bool visible = true;
  bool blinking = true;
  CursorShape shape = CursorShape::Block;
  std::string colour;
};

/// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

struct EmulatorOptions {
  /// Bytes read as UTF-8; off, as an 8-bit terminal that takes bytes 0x80
  /// to 0x9F for C1 controls.
  bool utf8 = true;
  /// Whether a separate alternate screen (DEC 1049/47) is kept, as xterm
  /// does; off, alternate-screen switches are ignored.
  bool altScreen = false;
};

class Emulator {
 public:
  Emulator(int rows, int columns, EmulatorOptions options = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  /// Bytes from the program, as the terminal receives them.
  void Feed(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  /// A new window size; what stays on the screen stays where it was.
  void Resize(int rows, int columns);

  // --- cells -------------------------------------------------------------
  /// The cell as libvterm holds it.
  VTermScreenCell CellAt(int row, int column) const;
  /// The character of a cell; an erased cell reads as a blank.
  char32_t CharAt(int row, int column) const;
  /// Columns `from` to `to` of a row, one character a cell.
  std::u32string RowText(int row, int from, int to) const;
  /// The cell with its colours and attributes read out.
  Cell ReadCell(int row, int column) const;
  /// UTF-8 of `length` cells from (row, column), clipped at the right
  /// edge; the right half of a wide glyph adds nothing.
  std::string Text(int row, int column, int length) const;
  /// The whole row in UTF-8, never-written cells as blanks.
  std::string RowText(int row) const { return Text(row, 1, columns_); }

  // --- cursor, pen, modes --------------------------------------------------
  int cursorRow() const;
  int cursorColumn() const;
  Cursor cursor() const;
  /// The current pen: colours and attributes that the next printed
  /// character would get (its `chars` stay empty).
  Cell Pen() const;
  bool altScreenActive() const { return altScreenActive_; }

  // --- what the terminal sends back ----------------------------------------
  /// The bytes the terminal's keyboard sends for a key, by the modes the
  /// program set (application cursor keys, keypad mode).
  std::string KeyBytes(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  /// The bytes typed for one character (UTF-8 in a UTF-8 terminal); with a
  /// modifier e.g. Ctrl+C or Alt+x.
  std::string CharacterBytes(char32_t character, VTermModifier mod = VTERM_MOD_NONE);
  /// The terminal's answers to queries (cursor position report, device
  /// attributes) since the last call.
  std::string TakeAnswers();

  // --- what happened -------------------------------------------------------
  bool cursorVisible = true;
  int cursorShape = 0;  ///< VTERM_PROP_CURSORSHAPE_*
  bool cursorBlink = false;
  /// The cursor's colour as OSC 12 named it; "" for the terminal's own.
  std::string cursorColour;
  int bells = 0;
  /// Lines scrolled off the top of the main screen.
  int scrolledLines = 0;
  /// Sequences the emulator did not understand.
  std::string unrecognised;

 private:
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  static int OnPushLine(int columns, const VTermScreenCell* cells, void* user);
  static int OnUnknownControl(unsigned char control, void* user);
  static int OnUnknownEscape(const char* bytes, size_t length, void* user);
  static int OnOsc(const char* command, size_t length, void* user);
  static int OnUnknownCsi(const char* leader, const long arguments[], int argumentCount,
                          const char* intermediate, char command, void* user);
  static void OnOutput(const char* bytes, size_t length, void* user);

  Colour ColourOf(const VTermColor& colour, bool foreground) const;

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  bool altScreenActive_ = false;
  /// What the terminal sent back: answers, or a key while one is pressed.
  std::string sent_;
};

}  // namespace e2e

// The unit tests' name for it.
namespace bookquiz::testing {
using e2e::Emulator;
}  // namespace bookquiz::testing

#endif  // BOOKQUIZ_SUPPORT_EMULATOR_H_
