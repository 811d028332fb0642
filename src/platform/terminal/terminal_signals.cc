// The one file bound by the async-signal-safe rules.
//
// Everything a handler touches lives in `shared` below, in plain memory,
// and the handlers (and everything they call) use only async-signal-safe
// functions: write, poll, clock_gettime, tcsetattr, tcgetpgrp, getpgrp,
// getpid, fcntl, sigaction, sigprocmask, sigpending, raise.  No
// allocation, no locks, no stdio, no exceptions, errno saved and put back
// by every handler that returns.  The main line holds the asynchronous
// signals for the whole run and lets them in only where it waits, so it
// changes `shared` while no handler but a fault's can run.
#include "platform/terminal/terminal_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace bookquiz {
namespace {

enum class Phase : int {
  None,      ///< no platform
  Taken,     ///< the terminals are in the program's modes
  Stopped,   ///< given back for a stop (SIGTSTP); SIGCONT takes them again
  Finished,  ///< given back for good
};
// The handlers read and change it.
static_assert(std::atomic<Phase>::is_always_lock_free);

struct Shared {
  std::atomic<bool> inUse{false};
  std::atomic<Phase> phase{Phase::None};
  TtyModes ttys[TerminalSignals::kMaxTtys];
  int ttyCount = 0;
  int displayFd = -1;
  /// What puts the display back: written by the handlers as it stands.
  char restore[kMaxRestoreBytes];
  size_t restoreLength = 0;
  /// What they write instead after a frame cut part-way.
  char restoreAfterCut[kMaxRestoreBytes];
  size_t restoreAfterCutLength = 0;
  std::atomic<int> resized{0};
  std::atomic<int> continued{0};
  std::atomic<int> breaks{0};
  /// SIGINT is the break key, not an ending signal.
  bool interruptIsBreak = false;
  /// A frame was given up part-way for an ending signal: the restore
  /// begins by cancelling whatever sequence it cut.
  std::atomic<bool> frameCut{false};
  /// SIGPIPE was ignored when the run began.
  bool pipeWasIgnored = false;
  /// The signal mask from before the run, put back at its end.
  sigset_t maskBefore;
  /// The mask the main line waits under.
  sigset_t waitMask;
  /// The display's file status flags when they were found blocking: the
  /// display is made non-blocking while the terminals are taken, and
  /// these flags are put back whenever they are given back.
  int displayFlagsBefore = 0;
  bool displayMadeNonBlocking = false;
  struct sigaction previous[NSIG];
  std::terminate_handler previousTerminate = nullptr;
};

Shared shared;

/// Signals that end a process by default: the terminal is given back,
/// then the signal ends the process as it would have.  The real-time
/// signals (SIGRTMIN to SIGRTMAX, which the C library numbers at run time)
/// are among them too; SIGINT ends the run where it is no break key.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,  SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
/// Faults, and the signals whose default is a core dump like a fault's:
/// the terminal is given back, then the fault runs its course under the
/// handler that was there before (a sanitizer's), then by default.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

/// Every ending signal: the fixed ones, then the real-time ones.
template <typename Each>
void ForEachEndingSignal(Each each) {
  for (int signal : kEndingSignals) each(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

/// CAN: ends any escape sequence that a cut frame left open.
constexpr char kCancel = 0x18;

/// Milliseconds on a clock that only goes forward.
long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

/// The signals that end the run: SIGINT too where it is no break key.
sigset_t RunEndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  ForEachEndingSignal([&](int signal) { sigaddset(&set, signal); });
  if (!shared.interruptIsBreak) sigaddset(&set, SIGINT);
  return set;
}

/// Whether a signal that ends the run is waiting behind a hold.
bool EndingSignalPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  const sigset_t ending = RunEndingSignals();
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&ending, signal) == 1 && sigismember(&pending, signal) == 1) return true;
  return false;
}

sigset_t AsynchronousSignals() {
  sigset_t set;
  sigemptyset(&set);
  ForEachEndingSignal([&](int signal) { sigaddset(&set, signal); });
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

/// Puts the terminals back as they were found.
void GiveTerminalsBack(Phase next) {
  Phase expected = Phase::Taken;
  if (!shared.phase.compare_exchange_strong(expected, next)) {
    if (expected == Phase::Stopped && next == Phase::Finished) shared.phase = Phase::Finished;
    return;
  }
  if (shared.displayFd >= 0) {
    char bytes[1 + kMaxRestoreBytes];
    size_t length = 0;
    if (shared.frameCut) {
      bytes[length++] = kCancel;
      std::memcpy(bytes + length, shared.restoreAfterCut, shared.restoreAfterCutLength);
      length += shared.restoreAfterCutLength;
    } else {
      std::memcpy(bytes + length, shared.restore, shared.restoreLength);
      length += shared.restoreLength;
    }
    WriteOrGiveUp(shared.displayFd, std::string_view(bytes, length));
    if (shared.displayMadeNonBlocking) fcntl(shared.displayFd, F_SETFL, shared.displayFlagsBefore);
  }
  for (int i = 0; i < shared.ttyCount; ++i)
    tcsetattr(shared.ttys[i].fd, TCSANOW, &shared.ttys[i].original);
}

/// Puts the terminals in the program's modes.
void TakeTerminals() {
  for (int i = 0; i < shared.ttyCount; ++i)
    tcsetattr(shared.ttys[i].fd, TCSANOW, &shared.ttys[i].active);
  if (shared.displayMadeNonBlocking)
    fcntl(shared.displayFd, F_SETFL, shared.displayFlagsBefore | O_NONBLOCK);
  shared.phase = Phase::Taken;
}

/// Whether another process group has the terminal (the shell after `bg`):
/// then it stays the user's until the program is brought back.
bool InBackground() {
  for (int i = 0; i < shared.ttyCount; ++i) {
    pid_t group = tcgetpgrp(shared.ttys[i].fd);
    if (group != -1 && group != getpgrp()) return true;
  }
  return false;
}

void OnEndingSignal(int signal) {
  GiveTerminalsBack(Phase::Finished);
  RaiseByDefault(signal);
}

void OnStopSignal(int);

void InstallStopHandler() {
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  action.sa_mask = AsynchronousSignals();
  action.sa_flags = 0;  // as Install
  sigaction(SIGTSTP, &action, nullptr);
}

void OnStopSignal(int) {
  int savedErrno = errno;
  GiveTerminalsBack(Phase::Stopped);
  RaiseByDefault(SIGTSTP);  // stopped here until continued
  InstallStopHandler();
  // Continued; or never stopped, since the system drops a stop for an
  // orphaned process group.  Either way the terminal is taken again.
  if (shared.phase == Phase::Stopped && !InBackground()) {
    TakeTerminals();
    shared.continued = 1;
  }
  errno = savedErrno;
}

void OnContinueSignal(int) {
  int savedErrno = errno;
  Phase phase = shared.phase;
  if ((phase == Phase::Stopped || phase == Phase::Taken) && !InBackground()) TakeTerminals();
  shared.continued = 1;
  errno = savedErrno;
}

void OnResizeSignal(int) {
  int savedErrno = errno;
  shared.resized = 1;
  errno = savedErrno;
}

void OnBreakSignal(int) {
  int savedErrno = errno;
  ++shared.breaks;
  errno = savedErrno;
}

void OnReadStopSignal(int);

void InstallReadStopHandler() {
  struct sigaction action {};
  action.sa_handler = &OnReadStopSignal;
  action.sa_mask = AsynchronousSignals();
  action.sa_flags = 0;  // as Install
  sigaction(SIGTTIN, &action, nullptr);
}

/// A read of the terminal from the background: stopped as by default.
/// Once continued, the read that was cut short returns (EINTR, no
/// SA_RESTART) instead of being made again, which would wait in the
/// settings the shell left for a key, with the continue unseen.
void OnReadStopSignal(int) {
  int savedErrno = errno;
  RaiseByDefault(SIGTTIN);  // stopped here until continued
  InstallReadStopHandler();
  errno = savedErrno;
}

/// Whether a signal was sent by another process (kill, sigqueue) rather
/// than raised by a fault, by the kernel or by the program itself (raise,
/// abort).
bool SentByAnotherProcess(const siginfo_t* info) {
  return info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = shared.previous[signal];
  // Ignored at start: one sent from outside is ignored, and the run goes
  // on with the terminals as they are.  A real fault cannot be ignored.
  if (before.sa_handler == SIG_IGN && SentByAnotherProcess(info)) return;
  GiveTerminalsBack(Phase::Finished);
  // The handler that was there before (a sanitizer's report) has it next.
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    sigaction(signal, &before, nullptr);
    if ((before.sa_flags & SA_SIGINFO) != 0)
      before.sa_sigaction(signal, info, context);
    else
      before.sa_handler(signal);
  }
  // Then the run ends by the signal, here: returning would go on after a
  // trapped system call (SIGSYS) or a breakpoint (SIGTRAP), and after a
  // signal sent from outside.
  RaiseByDefault(signal);
}

// --- The main line's hooks (not handlers) ---------------------------------

void RestoreAtExit() {
  SignalsHeld held;
  GiveTerminalsBack(Phase::Finished);
}

void OnTerminate() {
  {
    SignalsHeld held;
    GiveTerminalsBack(Phase::Finished);
  }
  if (shared.previousTerminate != nullptr) shared.previousTerminate();
  std::abort();
}

/// Takes `signal` over, unless the program was started with it ignored
/// (nohup, `trap '' HUP`, a background job of a script) and `keepIgnored`:
/// then it stays ignored.
/// The handlers run with the asynchronous signals held (`mask`).  Called
/// with them held: an ignored one taken over for a moment stays waiting,
/// and is dropped when it is ignored again.
void Install(int signal, void (*handler)(int), const sigset_t& mask, bool keepIgnored = true) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  // No SA_RESTART: a call that a noted signal interrupts returns EINTR,
  // so the main line looks at what was noted at once (a read that a stop
  // for reading from the background cut short waits for no key after the
  // continue).  Every call of the main line that can wait takes EINTR.
  action.sa_flags = 0;
  // One call for the common case, a second one to put an ignored
  // disposition back.
  sigaction(signal, &action, &shared.previous[signal]);
  if (keepIgnored && shared.previous[signal].sa_handler == SIG_IGN)
    sigaction(signal, &shared.previous[signal], nullptr);
}

void InstallFault(int signal, const sigset_t& mask) {
  struct sigaction action {};
  action.sa_sigaction = &OnFaultSignal;
  action.sa_mask = mask;
  action.sa_flags = SA_SIGINFO;
  sigaction(signal, &action, &shared.previous[signal]);
}

/// The signals taken over besides the ending signals and the faults.
constexpr int kOtherHandledSignals[] = {SIGINT, SIGTSTP, SIGTTIN, SIGCONT, SIGWINCH, SIGPIPE};

void InstallHandlers(bool interruptIsBreak) {
  const sigset_t mask = AsynchronousSignals();
  ForEachEndingSignal([&](int signal) { Install(signal, &OnEndingSignal, mask); });
  Install(SIGINT, interruptIsBreak ? &OnBreakSignal : &OnEndingSignal, mask);
  Install(SIGTSTP, &OnStopSignal, mask);
  Install(SIGTTIN, &OnReadStopSignal, mask);
  // A continue and a resize are needed to draw the screen again, ignored
  // or not.
  Install(SIGCONT, &OnContinueSignal, mask, /*keepIgnored=*/false);
  Install(SIGWINCH, &OnResizeSignal, mask, /*keepIgnored=*/false);
  // A closed pipe is met as a failing write (and ends the run there, by
  // SIGPIPE unless the program was started with it ignored).
  Install(SIGPIPE, SIG_IGN, mask, /*keepIgnored=*/false);
  shared.pipeWasIgnored = shared.previous[SIGPIPE].sa_handler == SIG_IGN;
  for (int signal : kFaultSignals) InstallFault(signal, mask);
}

void UninstallHandlers() {
  ForEachEndingSignal([](int signal) { sigaction(signal, &shared.previous[signal], nullptr); });
  for (int signal : kOtherHandledSignals) sigaction(signal, &shared.previous[signal], nullptr);
  for (int signal : kFaultSignals) sigaction(signal, &shared.previous[signal], nullptr);
}

/// An ending signal has waited behind a frame for too long: it is let in
/// and gets the terminal back now (what the frame left open cancelled
/// first), ending the run.
void YieldToEndingSignal();

/// Drops a break that is held, not yet let in.
void DropHeldBreak() {
  if (!shared.interruptIsBreak) return;
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  const timespec now{0, 0};
  while (sigtimedwait(&interrupt, nullptr, &now) == SIGINT) {
  }
}

void YieldToEndingSignal() {
  shared.frameCut = true;
  const sigset_t ending = RunEndingSignals();
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

}  // namespace

int WriteFully(int fd, std::string_view bytes, WhenStuck whenStuck) {
  const bool mayGiveUp = whenStuck.giveUpAfterMs >= 0;
  const long long start = whenStuck.yieldsToEndingSignal || mayGiveUp ? NowMs() : 0;
  long long lastProgress = start;
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      if (mayGiveUp) lastProgress = NowMs();
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int wait = whenStuck.yieldsToEndingSignal ? TerminalSignals::kPendingCheckMs : -1;
      if (mayGiveUp) {
        const long long left = lastProgress + whenStuck.giveUpAfterMs - NowMs();
        if (left <= 0) return ETIMEDOUT;
        wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
      }
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, wait);
      if (whenStuck.yieldsToEndingSignal && NowMs() - start >= TerminalSignals::kFrameHoldMs &&
          EndingSignalPending())
        YieldToEndingSignal();
    } else {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

void RaiseByDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

SignalsHeld::SignalsHeld() {
  sigset_t set = AsynchronousSignals();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

TerminalSignals::TerminalSignals(const std::vector<TtyModes>& ttys, int displayFd,
                                 bool interruptIsBreak) {
  shared.interruptIsBreak = interruptIsBreak;
  shared.frameCut = false;
  if (ttys.size() > kMaxTtys) throw std::logic_error("more terminals than a run takes");
  if (shared.inUse.exchange(true)) throw std::logic_error("a terminal platform exists already");
  // Held from here to the end of the run, let in only inside the waits;
  // there a continue and a resize, which the screen needs, come in even
  // where the parent blocked them.
  const sigset_t asynchronous = AsynchronousSignals();
  sigprocmask(SIG_BLOCK, &asynchronous, &shared.maskBefore);
  shared.waitMask = shared.maskBefore;
  sigdelset(&shared.waitMask, SIGCONT);
  sigdelset(&shared.waitMask, SIGWINCH);
  shared.ttyCount = 0;
  for (const TtyModes& tty : ttys) shared.ttys[shared.ttyCount++] = tty;
  shared.displayFd = displayFd;
  const int displayFlags = displayFd >= 0 ? fcntl(displayFd, F_GETFL) : -1;
  shared.displayMadeNonBlocking = displayFlags != -1 && (displayFlags & O_NONBLOCK) == 0;
  shared.displayFlagsBefore = displayFlags;
  shared.restoreLength = 0;
  shared.restoreAfterCutLength = 0;
  shared.resized = 0;
  shared.continued = 0;
  shared.breaks = 0;
  InstallHandlers(interruptIsBreak);
  shared.previousTerminate = std::set_terminate(&OnTerminate);
  static bool exitHookRegistered = false;
  if (!exitHookRegistered) exitHookRegistered = std::atexit(&RestoreAtExit) == 0;
  TakeTerminals();
}

TerminalSignals::~TerminalSignals() {
  GiveTerminalsBack(Phase::Finished);
  // A break that came after the last wait was a key that nobody read.
  DropHeldBreak();
  UninstallHandlers();
  std::set_terminate(shared.previousTerminate);
  shared.displayFd = -1;
  shared.displayMadeNonBlocking = false;
  shared.ttyCount = 0;
  shared.phase = Phase::None;
  shared.inUse = false;
  // A signal that came since the last wait meets the handler from before.
  sigprocmask(SIG_SETMASK, &shared.maskBefore, nullptr);
}

bool TerminalSignals::Taken() const { return shared.phase == Phase::Taken; }

const sigset_t& TerminalSignals::WaitMask() const { return shared.waitMask; }

bool TerminalSignals::TakeResized() { return shared.resized.exchange(0) != 0; }

bool TerminalSignals::TakeContinued() { return shared.continued.exchange(0) != 0; }

bool TerminalSignals::RepaintAsked() const { return shared.resized != 0 || shared.continued != 0; }

int TerminalSignals::TakeBreaks() { return shared.breaks.exchange(0); }

void TerminalSignals::DiscardBreaks() {
  DropHeldBreak();
  shared.breaks = 0;
}

bool TerminalSignals::PublishRestores(const Restores& restores) {
  if (restores.afterFrame.size() > kMaxRestoreBytes || restores.afterCut.size() > kMaxRestoreBytes)
    return false;
  shared.restoreLength = restores.afterFrame.size();
  std::memcpy(shared.restore, restores.afterFrame.data(), shared.restoreLength);
  shared.restoreAfterCutLength = restores.afterCut.size();
  std::memcpy(shared.restoreAfterCut, restores.afterCut.data(), shared.restoreAfterCutLength);
  return true;
}

void TerminalSignals::GiveBack() { GiveTerminalsBack(Phase::Finished); }

int TerminalSignals::WriteFrame(std::string_view frame) {
  return WriteFully(shared.displayFd, frame, WhenStuck::Frame());
}

int TerminalSignals::GiveBackAfter(std::string lastFrame) {
  lastFrame.append(shared.restore, shared.restoreLength);
  const int error = WriteFrame(lastFrame);
  shared.restoreLength = 0;
  GiveTerminalsBack(Phase::Finished);
  return error;
}

bool TerminalSignals::BrokenPipeEndsBySignal() const { return !shared.pipeWasIgnored; }

}  // namespace bookquiz
