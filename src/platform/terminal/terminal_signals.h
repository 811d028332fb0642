#ifndef BOOKQUIZ_PLATFORM_TERMINAL_SIGNALS_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_SIGNALS_H_

#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_modes.h"
#include "platform/terminal/terminal_restore.h"

namespace bookquiz {

/// Keeps the asynchronous signals out while the main line changes what
/// the handlers read, or writes a frame (so that no frame is cut short by
/// a restore), or looks for what the handlers noted before it waits.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  /// The mask from before the hold: the one to wait under (ppoll), so
  /// that a signal noted after the last look wakes the wait instead of
  /// coming just before it.
  const sigset_t& unheld() const { return saved_; }

 private:
  sigset_t saved_;
};

/// The terminals taken for the run and the signal handlers that give them
/// back: on every signal whose default action ends the process (SIGTERM,
/// SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,
/// SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ, the real-time signals), which then
/// ends it as that signal does, on a fault (SIGSEGV, SIGBUS, SIGFPE,
/// SIGILL, SIGABRT, SIGSYS, SIGTRAP), at exit() and on an escaping
/// exception.  SIGTSTP gives them back for the stop and SIGCONT takes them
/// again; SIGWINCH, SIGCONT and (while the keyboard is read) SIGINT are
/// noted for the main line, which looks for them with the signals held and
/// then waits with them let in (SignalsHeld::unheld).  SIGPIPE is ignored:
/// a closed pipe is met as a failing write.  A signal that the program was
/// started with ignored (SIGHUP under nohup, SIGINT and SIGQUIT in a
/// script's background job) stays ignored, save SIGCONT and SIGWINCH,
/// which the screen needs, and which are let in at the start if the
/// parent blocked them.
///
/// The restore that a handler writes gives up on a terminal that takes
/// nothing for kGiveUpAfterMs (XOFF, a stalled link), so an ending signal
/// ends the run within about a second whatever the terminal does.
///
/// The handlers work on one plain record, so only one TerminalSignals may
/// exist at a time.  Its members are for the main line.
class TerminalSignals {
 public:
  /// The most terminals one run takes: the keyboard's and the screen's.
  static constexpr size_t kMaxTtys = 2;
  /// How long a frame that the terminal does not take may keep a waiting
  /// ending signal out, and how often it looks for one.
  static constexpr int kFrameHoldMs = 400;
  static constexpr int kPendingCheckMs = 50;

  /// Takes `ttys` into their active modes and installs the handlers.
  /// `interruptIsBreak`: SIGINT is noted as a break key rather than ending
  /// the run.  Throws std::logic_error while another one exists.
  TerminalSignals(const std::vector<TtyModes>& ttys, int displayFd, bool interruptIsBreak);
  /// Puts the previous handlers back.  The owner gives the terminals back
  /// first (GiveBack or GiveBackAfter); when it never could (its own
  /// construction failed after this one), the settings are given back here.
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  /// Whether the terminals are in the program's modes: not stopped, not
  /// given back.
  bool Taken() const;

  /// Whether a resize came since the last call.
  bool TakeResized();
  /// Whether a continue came since the last call: the terminal was the
  /// user's for a while and must be drawn again in full.
  bool TakeContinued();
  /// Whether a resize or a continue waits to be acted on.
  bool RepaintAsked() const;
  /// The breaks (SIGINT) noted since the last call.
  int TakeBreaks();
  /// Forgets the breaks noted (they were typed ahead).
  void DiscardBreaks();

  /// What puts the display back as it stands now: the handlers write
  /// `afterFrame` when they give the terminals back, or `afterCut` behind
  /// a cancel when the frame about to be written was given up part-way.
  /// A restore longer than kMaxRestoreBytes is refused whole (false), the
  /// ones published before staying.  Call with the signals held.
  bool PublishRestores(const Restores& restores);
  /// Gives the terminals back for good (the published restore, then the
  /// settings).  Does nothing the second time.  Call with the signals held.
  void GiveBack();
  /// Writes a frame to the display whole, for as long as the terminal
  /// takes to take it, unless an ending signal has waited for longer than
  /// kFrameHoldMs: that signal then ends the run at once.  Returns 0 or
  /// the error of the write.  Call with the signals held.
  int WriteFrame(std::string_view frame);
  /// The last frame and the published restore in one write to the
  /// display (as WriteFrame), then the settings back for good.  Returns 0
  /// or the error of the write.  Call with the signals held.
  int GiveBackAfter(std::string lastFrame);

  /// Whether a closed pipe ends the run by SIGPIPE: unless the program
  /// was started with SIGPIPE ignored, which makes it a write error.
  bool BrokenPipeEndsBySignal() const;
};

/// How long a write that may be given up waits on a descriptor that takes
/// nothing.
constexpr int kGiveUpAfterMs = 500;

/// What a write does while a non-blocking descriptor takes no more.
struct WhenStuck {
  /// Gives up (ETIMEDOUT) once the descriptor has taken nothing for this
  /// long; -1: waits for as long as it takes.
  int giveUpAfterMs = -1;
  /// A frame: an ending signal held out for longer than
  /// TerminalSignals::kFrameHoldMs is let in, and ends the run at once.
  bool yieldsToEndingSignal = false;

  static constexpr WhenStuck Wait() { return {}; }
  static constexpr WhenStuck GiveUp(int afterMs = kGiveUpAfterMs) { return {afterMs, false}; }
  static constexpr WhenStuck Frame() { return {-1, true}; }
};

/// Writes all of `bytes` to `fd`, waiting while a non-blocking descriptor
/// takes no more as `whenStuck` says.  The one write loop of the terminal
/// platform: the plain output, the frames and the restores.  Returns 0, or
/// the error that stopped it (ETIMEDOUT when it gave up, EIO for a write
/// that took nothing).  Async-signal-safe.
int WriteFully(int fd, std::string_view bytes, WhenStuck whenStuck);

/// Writes what it can of `bytes` to `fd`, giving up on an error or on a
/// descriptor that takes nothing for kGiveUpAfterMs.  Async-signal-safe.
inline void WriteOrGiveUp(int fd, std::string_view bytes) {
  WriteFully(fd, bytes, WhenStuck::GiveUp());
}

/// Lets `signal` do what it does by default, now.  Async-signal-safe.
void RaiseByDefault(int signal);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_SIGNALS_H_
