// End-to-end harness: runs a program in a pseudo-terminal and reads the
// screen back through the emulator (libvterm, which shares no code with
// the program under test).  Including it gives the redirected run, the
// child's environment and the emulator's cells as well.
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
// The frozen clock: see child_environment.h; the emulator: emulator.h.

#ifndef BOOKQUIZ_SUPPORT_PTY_SESSION_H_
#define BOOKQUIZ_SUPPORT_PTY_SESSION_H_

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_environment.h"
#include "support/child_process.h"
#include "support/emulator.h"
#include "support/redirected_run.h"

namespace e2e {

/// True when the two settings agree in every field a program can change
/// (modes, control characters, speeds); the message lists the differences.
::testing::AssertionResult SameTerminalSettings(const termios& want, const termios& got);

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

/// A program running on a pseudo-terminal whose other side is the emulator.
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
  ::testing::AssertionResult WaitFor(const std::function<bool()>& pred, const std::string& what,
                                     int timeoutMs = kDefaultTimeoutMs);
  /// Waits until `text` stands at (row, col).
  ::testing::AssertionResult WaitForText(int row, int col, const std::string& text,
                                         int timeoutMs = kDefaultTimeoutMs);
  /// Waits until `text` stands anywhere on one row of the screen.
  ::testing::AssertionResult WaitForScreenText(const std::string& text,
                                               int timeoutMs = kDefaultTimeoutMs);
  /// Waits until the program writes nothing for `quietMs`.
  ::testing::AssertionResult WaitUntilIdle(int quietMs = 100, int timeoutMs = kDefaultTimeoutMs);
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

  Cursor cursor() const { return terminal_->cursor(); }
  int bellCount() const { return terminal_->bells; }
  bool altScreenActive() const { return terminal_->altScreenActive(); }
  /// Lines scrolled off the top of the main screen since start.
  int scrolledOffLines() const { return terminal_->scrolledLines; }
  /// The emulator's current pen: colours and attributes that the next
  /// printed character would get (its `chars` stay empty).
  Cell Pen() const { return terminal_->Pen(); }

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

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int master_ = -1;
  int slave_ = -1;  ///< kept open so the settings survive the program's end
  int stdinPipe_ = -1;
  int stdoutPipe_ = -1;
  std::string stdinPending_;
  std::string toTerminal_;  ///< typed bytes and query answers not yet written
  bool answerQueries_ = true;
  bool masterEof_ = false;
  ExitStatus status_;
  termios finalSettings_{};

  std::unique_ptr<Emulator> terminal_;
  int rows_ = 25, cols_ = 80;

  termios initialSettings_{};
  std::string output_;
  std::string stdoutBytes_;
  std::string clockDir_;
  std::string clockFile_;
};

}  // namespace e2e

#endif  // BOOKQUIZ_SUPPORT_PTY_SESSION_H_
