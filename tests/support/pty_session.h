// End-to-end harness: runs a program in a pseudo-terminal and reads the
// screen back through libvterm, an emulator that shares no code with the
// program under test; plus runs with redirected standard handles.
//
// Rows and columns count from 1 at the top left, as the program's own screen
// does. Typical use:
//
//   PtyOptions o;
//   o.faketime = FrozenClock(13, 45, 27, 38);
//   auto s = PtySession::Start(o);            // bookquiz, 80x25
//   ASSERT_TRUE(s->WaitForText(8, 15, "What is the"));
//   EXPECT_EQ(s->CellAt(8, 15).PcAttribute(), 0x21);
//   s->Send("genesis\r");
//   ...
//   EXPECT_TRUE(s->WaitForExit().ExitedWith(0));
//   EXPECT_TRUE(SameTerminalSettings(s->initialSettings(),
//                                    s->CurrentSettings()));
//
// Frozen clock (libfaketime 0.9.10):
//   LD_PRELOAD=<dir>/faketime/libfaketime.so.1
//   FAKETIME="2026-01-01 13:45:27.385"    absolute, no "@": the clock stands
//                                         still at that instant
//   FAKETIME_DONT_FAKE_MONOTONIC=1        poll/sleep timeouts stay real
//   TZ=UTC                                local time == the given time
// Two traps found by experiment:
//   - the fraction is parsed as a binary double, so ".38" reads back as
//     .379999999 and a program taking hundredths by truncation sees 37;
//     FrozenClock() therefore sets the instant 5 ms into the hundredth.
//   - "@... x0" (start-at, rate zero) also freezes, but libfaketime then
//     divides sleep and poll timeouts by the rate and they fail or hang.
// To move the clock during a run, the session points FAKETIME_TIMESTAMP_FILE
// at a file of its own and sets FAKETIME_NO_CACHE=1, so libfaketime rereads
// the file at every clock call; SetFakeTime() replaces the file atomically.
// Relative forms ("+0", "-2d", "+3h") pass through unchanged and tick.

#ifndef BOOKQUIZ_SUPPORT_PTY_SESSION_H_
#define BOOKQUIZ_SUPPORT_PTY_SESSION_H_

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

/// Every wait is bounded; this is the bound when a test gives none.
constexpr int kDefaultTimeoutMs = 5000;

/// The bookquiz binary of this build.
std::string BookquizPath();

/// Where libfaketime's preload library lives on this machine, if anywhere.
std::optional<std::string> FaketimeLibrary();

/// A FAKETIME value that freezes the clock inside the given hundredth of a
/// second (see the header comment for the 5 ms offset). `date` is YYYY-MM-DD.
std::string FrozenClock(int hour, int minute, int second, int hundredths,
                        const std::string& date = "2026-01-01");

/// Changes to the child's environment: a value sets the variable, nullopt
/// removes it. The child starts from a small fixed environment (PATH, HOME,
/// LANG=C.UTF-8, TERM=xterm-256color, TZ=UTC), never from the test runner's,
/// so a COLORTERM of the developer's terminal cannot leak into a test.
using EnvOverrides =
    std::vector<std::pair<std::string, std::optional<std::string>>>;

/// How a child ended, or that it had not ended when the wait gave up.
struct ExitStatus {
  bool finished = false;  ///< false: still running when the wait timed out
  bool exited = false;    ///< ended through exit(); `code` is valid
  int code = -1;
  int signal = 0;         ///< killed by this signal (when !exited)

  bool ExitedWith(int want) const { return finished && exited && code == want; }
  std::string Describe() const;
};
void PrintTo(const ExitStatus& status, std::ostream* os);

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
/// the program's two encodings: ANSI indexes 0-7 and their bright forms 8-15
/// (PC blue 1 is ANSI 4, PC brown 6 is ANSI 3, ...), or an exact RGB value of
/// kPcPalette. -1 for the terminal's default colour, an index above 15 or an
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
  bool bold = false, italic = false, blink = false, reverse = false,
       strike = false;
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

/// The emulator's cursor: position, DECTCEM visibility, DECSCUSR shape.
struct Cursor {
  int row = 1, col = 1;
  bool visible = true;
  bool blinking = true;
  CursorShape shape = CursorShape::Block;
};

/// True when the two settings agree in every field a program can change
/// (modes, control characters, speeds); the message lists the differences.
::testing::AssertionResult SameTerminalSettings(const termios& want,
                                                const termios& got);

struct PtyOptions {
  std::vector<std::string> argv = {BookquizPath()};
  EnvOverrides env;
  int rows = 25;
  int cols = 80;
  /// A FAKETIME value (e.g. FrozenClock(...)); nullopt runs on the real clock.
  std::optional<std::string> faketime;
  /// Terminal settings the program starts under; the default is the
  /// kernel's cooked mode plus IUTF8, as an interactive shell leaves it.
  std::optional<termios> settings;
  /// Standard input from a pipe holding these bytes (closed after them)
  /// instead of the terminal; the terminal stays the controlling one.
  std::optional<std::string> stdinBytes;
  /// Standard output into a pipe read by StdoutBytes() instead of the
  /// terminal.
  bool stdoutPipe = false;
  /// Whether the emulator keeps a separate alternate screen (DEC 1049/47),
  /// as xterm does; off, alternate-screen switches are ignored.
  bool altScreen = true;
  /// Bytes the emulator shows before the program starts, e.g. a shell's
  /// leftover text and cursor position.
  std::string initialScreen;
  /// Whether the emulator answers queries (cursor position report, device
  /// attributes) the way a real terminal does.
  bool answerQueries = true;
};

/// A program running on a pseudo-terminal whose other side is libvterm.
/// Single-threaded: output is read only inside Send, the waits and Pump.
/// Destruction kills the program's process group and reaps it.
class PtySession {
 public:
  /// Throws std::runtime_error when the terminal or the program cannot be
  /// started (exec failure included), so a test fails with the reason.
  static std::unique_ptr<PtySession> Start(const PtyOptions& options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // --- input ---------------------------------------------------------------
  /// Types raw bytes, as a terminal sends them; fails the test on timeout.
  void Send(std::string_view bytes);
  /// Presses a key the way libvterm's keyboard encodes it (honours the
  /// modes the program set, such as application cursor keys).
  void Press(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  /// Types one character, UTF-8 encoded by the emulator; with a modifier
  /// gives e.g. Ctrl+C or Alt+x.
  void Type(char32_t ch, VTermModifier mod = VTERM_MOD_NONE);
  /// Signals the program's process group.
  void Kill(int signal);
  /// Changes the window size, which sends SIGWINCH, and the emulator's.
  void Resize(int rows, int cols);
  /// Moves the frozen clock (only when started with a faketime value).
  void SetFakeTime(const std::string& faketime);

  // --- waiting ---------------------------------------------------------------
  /// Reads output for `ms` milliseconds (less if the program ends).
  void Pump(int ms);
  /// Waits until `pred` holds of the screen; stops early if the program
  /// ends without it. The failure message names `what` and dumps the screen.
  ::testing::AssertionResult WaitFor(const std::function<bool()>& pred,
                                     const std::string& what,
                                     int timeoutMs = kDefaultTimeoutMs);
  /// Waits until `text` stands at (row, col).
  ::testing::AssertionResult WaitForText(int row, int col,
                                         const std::string& text,
                                         int timeoutMs = kDefaultTimeoutMs);
  /// Waits until `text` stands anywhere on one row of the screen.
  ::testing::AssertionResult WaitForScreenText(
      const std::string& text, int timeoutMs = kDefaultTimeoutMs);
  /// Waits until the program writes nothing for `quietMs`.
  ::testing::AssertionResult WaitUntilIdle(int quietMs = 100,
                                           int timeoutMs = kDefaultTimeoutMs);
  /// Waits for the end, reading output meanwhile and draining what is left.
  /// `finished` is false if it had not ended in time.
  ExitStatus WaitForExit(int timeoutMs = kDefaultTimeoutMs);
  bool Running();

  // --- the screen ------------------------------------------------------------
  Cell CellAt(int row, int col) const;
  std::string CellText(int row, int col) const { return CellAt(row, col).Text(); }
  /// The whole row, every column, never-written cells as blanks.
  std::string RowText(int row) const;
  /// `length` cells from (row, col), clipped at the right edge.
  std::string Text(int row, int col, int length) const;
  /// All rows joined by '\n'.
  std::string ScreenText() const;
  /// Screen text with row numbers, cursor and the current pen: for failure
  /// messages.
  std::string Dump() const;

  Cursor cursor() const;
  int bellCount() const { return bellCount_; }
  bool altScreenActive() const { return altScreenActive_; }
  /// Lines scrolled off the top of the main screen since start.
  int scrolledOffLines() const { return scrolledOffLines_; }
  /// The emulator's current pen: colours and attributes that the next
  /// printed character would get (its `chars` stay empty).
  Cell Pen() const;

  // --- the terminal line -----------------------------------------------------
  /// The settings in force before the program started.
  const termios& initialSettings() const { return initialSettings_; }
  /// The settings in force now (after the end: as the program left them).
  termios CurrentSettings() const;

  // --- bytes ---------------------------------------------------------------
  /// Everything the program wrote to the terminal since start or the last
  /// ResetOutput().
  const std::string& output() const { return output_; }
  void ResetOutput() { output_.clear(); }
  /// Standard output when started with stdoutPipe.
  const std::string& stdoutBytes() const { return stdoutBytes_; }

 private:
  PtySession() = default;
  void Launch(const PtyOptions& options);
  /// One round of poll: reads output, writes pending input. Waits at most
  /// `waitMs`; returns whether any output arrived.
  bool PumpOnce(int waitMs);
  void DrainAfterExit();
  void Feed(const char* bytes, size_t len);
  void Reap(bool block);

  static int OnSetTermProp(VTermProp prop, VTermValue* val, void* user);
  static int OnBell(void* user);
  static int OnPushLine(int cols, const VTermScreenCell* cells, void* user);
  static void OnOutput(const char* s, size_t len, void* user);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int master_ = -1;
  int slave_ = -1;  ///< kept open so the settings survive the program's end
  int stdinPipe_ = -1;
  int stdoutPipe_ = -1;
  std::string stdinPending_;
  std::string toTerminal_;  ///< typed bytes and query answers not yet written
  bool answerQueries_ = true;
  bool keyboardActive_ = false;  ///< emulator output is a key being typed
  std::string typed_;
  bool masterEof_ = false;
  ExitStatus status_;
  termios finalSettings_{};

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25, cols_ = 80;
  bool cursorVisible_ = true;
  bool cursorBlinking_ = true;
  CursorShape cursorShape_ = CursorShape::Block;
  bool altScreenActive_ = false;
  int bellCount_ = 0;
  int scrolledOffLines_ = 0;

  termios initialSettings_{};
  std::string output_;
  std::string stdoutBytes_;
  std::string clockDir_;
  std::string clockFile_;
};

struct RedirectOptions {
  std::vector<std::string> argv = {BookquizPath()};
  /// Everything standard input holds; it ends after these bytes.
  std::string stdinBytes;
  EnvOverrides env;
  std::optional<std::string> faketime;
  int timeoutMs = kDefaultTimeoutMs;
};

struct RedirectedRun {
  std::string stdoutBytes;
  std::string stderrBytes;
  ExitStatus status;  ///< finished == false: killed after the timeout
};

/// Runs the program with all three standard handles on pipes, in a session
/// of its own, so it has no terminal at all (opening /dev/tty fails).
RedirectedRun RunRedirected(const RedirectOptions& options);

/// Readers of a libvterm screen shared by the harness and the benchmark's
/// own emulator: a colour, the cell at 0-based (row, col), the current pen.
Colour ColourOf(VTermScreen* screen, const VTermColor& colour, bool foreground);
Cell ReadScreenCell(VTermScreen* screen, int row0, int col0);
Cell ReadPen(VTerm* vt, VTermScreen* screen);

/// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace e2e

#endif  // BOOKQUIZ_SUPPORT_PTY_SESSION_H_
