#ifndef BOOKQUIZ_PLATFORM_TERMINAL_SIGNALS_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_SIGNALS_H_

#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace bookquiz {

/// A terminal whose settings the run changes: as it was found (given back
/// on every way out) and as the program runs it (taken at the start and
/// again after a stop).
struct TtyModes {
  int fd = -1;
  termios original{};
  termios active{};
};

/// Keeps the asynchronous signals out while the main line changes what
/// the handlers read, or writes a frame (so that no frame is cut short by
/// a restore).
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
/// back: on SIGTERM, SIGHUP, SIGQUIT and the other signals that end a
/// process (which then end it as that signal does), on a fault, at exit()
/// and on an escaping exception.  SIGTSTP gives them back for the stop and
/// SIGCONT takes them again; SIGWINCH, SIGCONT and (while the keyboard is
/// read) SIGINT are noted for the main line, which a byte on the wake pipe
/// rouses from its wait.  SIGPIPE is ignored: a closed pipe is met as a
/// failing write.
///
/// The handlers work on one plain record, so only one TerminalSignals may
/// exist at a time.  Its members are for the main line.
class TerminalSignals {
 public:
  /// The most terminals one run takes: the keyboard's and the screen's.
  static constexpr size_t kMaxTtys = 2;

  /// Takes `ttys` into their active modes and installs the handlers.
  /// `interruptIsBreak`: SIGINT is noted as a break key rather than ending
  /// the run.  Throws std::logic_error while another one exists.
  TerminalSignals(const std::vector<TtyModes>& ttys, int displayFd, bool interruptIsBreak);
  /// Puts the previous handlers back.  Gives nothing back itself: the
  /// owner does that first (GiveBack or GiveBackAfter).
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

  /// Becomes readable when a handler has noted something.
  int wakeFd() const;
  void DrainWake();

  /// What puts the display back as it stands now: the handlers write it
  /// when they give the terminals back.  Call with the signals held.
  void PublishRestore(std::string_view sequence);
  /// Gives the terminals back for good (the published restore, then the
  /// settings).  Does nothing the second time.  Call with the signals held.
  void GiveBack();
  /// The last frame and the published restore in one write to the
  /// display, then the settings back for good.  Call with the signals held.
  void GiveBackAfter(std::string lastFrame);
};

/// Writes all of `bytes` to `fd`, waiting while the descriptor takes no
/// more (someone made it non-blocking): for as long as it takes, or when
/// `giveUpWhenStuck` for some five seconds at most.  Returns 0, or the
/// error that stopped it (EIO for a write that took nothing).
/// Async-signal-safe.
int WriteFully(int fd, std::string_view bytes, bool giveUpWhenStuck);

/// Writes what it can of `bytes` to `fd`, giving up on an error or on a
/// descriptor that stays full.  Async-signal-safe.
inline void WriteOrGiveUp(int fd, std::string_view bytes) {
  WriteFully(fd, bytes, /*giveUpWhenStuck=*/true);
}

/// Lets `signal` do what it does by default, now.  Async-signal-safe.
void RaiseByDefault(int signal);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_SIGNALS_H_
