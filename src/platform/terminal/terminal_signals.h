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

/// Keeps the asynchronous signals out for a while, in a thread that does
/// not have them held already: the exit and terminate hooks, which can run
/// in any thread and after the run.  (The main line of a run has them held
/// from start to end: TerminalSignals.)
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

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
/// noted for the main line.  A read of the terminal from the background
/// (SIGTTIN) stops the program as by default, and the read then returns
/// (EINTR) instead of starting again and waiting for a key in the shell's
/// settings.  SIGPIPE is ignored: a closed pipe is met as a failing write.
/// A signal that the program was started with ignored (SIGHUP under
/// nohup, SIGINT and SIGQUIT in a script's background job, a fault under
/// `trap '' SEGV`) stays ignored, save SIGCONT and SIGWINCH, which the
/// screen needs; a real fault, which cannot be ignored, still gives the
/// terminals back before it ends the run.
///
/// The asynchronous signals are held in the thread that makes it, from
/// the start to the end of the run, and let in only where the main line
/// waits (WaitMask: the one ppoll, a pause, a write to standard output),
/// so the main line looks at what the handlers noted with no further call,
/// and a signal that comes after the look wakes the wait.  SIGCONT and
/// SIGWINCH, which the screen needs, are let in there even when the parent
/// blocked them.
///
/// The display is written without blocking: a display whose open file
/// description blocks (standard output itself, when the terminal could not
/// be opened again) is made non-blocking while the terminals are taken,
/// its flags put back whenever they are given back.  The restore that a
/// handler writes gives up on a terminal that takes nothing for
/// kGiveUpAfterMs (XOFF, a stalled link), so an ending signal ends the run
/// within about a second whatever the terminal does.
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

  /// Takes `ttys` into their active modes, holds the asynchronous signals
  /// and installs the handlers.  `interruptIsBreak`: SIGINT is noted as a
  /// break key rather than ending the run.  Throws std::logic_error while
  /// another one exists.
  TerminalSignals(const std::vector<TtyModes>& ttys, int displayFd, bool interruptIsBreak);
  /// Puts the previous handlers and signal mask back.  The owner gives the
  /// terminals back first (GiveBack or GiveBackAfter); when it never could
  /// (its own construction failed after this one), the settings are given
  /// back here.
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  /// Whether the terminals are in the program's modes: not stopped, not
  /// given back.
  bool Taken() const;

  /// The signal mask to wait under: the one from before the run, with
  /// SIGCONT and SIGWINCH let in.
  const sigset_t& WaitMask() const;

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
  /// ones published before staying.
  bool PublishRestores(const Restores& restores);
  /// Gives the terminals back for good (the published restore, then the
  /// settings).  Does nothing the second time.
  void GiveBack();
  /// Writes a frame to the display whole, for as long as the terminal
  /// takes to take it, unless an ending signal has waited for longer than
  /// kFrameHoldMs: that signal then ends the run at once.  Returns 0 or
  /// the error of the write.
  int WriteFrame(std::string_view frame);
  /// The last frame and the published restore in one write to the
  /// display (as WriteFrame), then the settings back for good.  Returns 0
  /// or the error of the write.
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
