#include "platform/terminal_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace bookquiz {
namespace {

// --- What the signal handlers share with the platform -------------------
//
// Everything a handler touches lives here, in plain memory, and handlers
// call only async-signal-safe functions (write, tcsetattr, tcgetpgrp,
// sigaction, sigprocmask, raise).  The main line changes it with the
// asynchronous signals blocked.

enum Phase : int {
  kNone,      ///< no platform
  kTaken,     ///< the terminals are in the program's modes
  kStopped,   ///< given back for a stop (SIGTSTP); SIGCONT takes them again
  kFinished,  ///< given back for good
};

struct Tty {
  int fd;
  termios original;
  termios active;
};

struct Shared {
  std::atomic<bool> inUse{false};
  std::atomic<int> phase{kNone};
  Tty ttys[2];
  int ttyCount = 0;
  int displayFd = -1;
  /// What puts the display back: written by the handlers as it stands.
  char restore[128];
  size_t restoreLength = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::atomic<int> resized{0};
  std::atomic<int> continued{0};
  std::atomic<int> breaks{0};
  struct sigaction previous[NSIG];
  std::terminate_handler previousTerminate = nullptr;
};

Shared shared;

/// Signals that end a process by default: the terminal is given back,
/// then the signal ends the process as it would have.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
/// Faults: the terminal is given back, then the fault runs its course
/// under the handler that was there before (a sanitizer's, or the default).
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

sigset_t AsynchronousSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

/// Keeps the asynchronous signals out while the main line changes what
/// the handlers read, or writes a frame (so that no frame is cut short by
/// a restore).
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set = AsynchronousSignals();
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

/// Writes what it can; gives up on an error.  Async-signal-safe.
void WriteOrGiveUp(int fd, const char* bytes, size_t length) {
  int waits = 0;
  while (length > 0) {
    ssize_t written = write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits++ < 50) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

/// Puts the terminals back as they were found.  Async-signal-safe.
void GiveBack(Phase next) {
  int expected = kTaken;
  if (!shared.phase.compare_exchange_strong(expected, next)) {
    if (expected == kStopped && next == kFinished) shared.phase = kFinished;
    return;
  }
  if (shared.displayFd >= 0) WriteOrGiveUp(shared.displayFd, shared.restore, shared.restoreLength);
  for (int i = 0; i < shared.ttyCount; ++i)
    tcsetattr(shared.ttys[i].fd, TCSANOW, &shared.ttys[i].original);
}

/// Puts the terminals in the program's modes.  Async-signal-safe.
void TakeTerminals() {
  for (int i = 0; i < shared.ttyCount; ++i)
    tcsetattr(shared.ttys[i].fd, TCSANOW, &shared.ttys[i].active);
  shared.phase = kTaken;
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

void Wake() {
  if (shared.wakeWrite < 0) return;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(shared.wakeWrite, &byte, 1);
}

/// Lets `signal` do what it does by default, now.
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

void OnEndingSignal(int signal) {
  GiveBack(kFinished);
  RaiseByDefault(signal);
}

void OnStopSignal(int);

void InstallStopHandler() {
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  action.sa_mask = AsynchronousSignals();
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

void OnStopSignal(int) {
  int savedErrno = errno;
  GiveBack(kStopped);
  RaiseByDefault(SIGTSTP);  // stopped here until continued
  InstallStopHandler();
  // Continued; or never stopped, since the system drops a stop for an
  // orphaned process group.  Either way the terminal is taken again.
  if (shared.phase == kStopped && !InBackground()) {
    TakeTerminals();
    shared.continued = 1;
    Wake();
  }
  errno = savedErrno;
}

void OnContinueSignal(int) {
  int savedErrno = errno;
  int phase = shared.phase;
  if ((phase == kStopped || phase == kTaken) && !InBackground()) TakeTerminals();
  shared.continued = 1;
  Wake();
  errno = savedErrno;
}

void OnResizeSignal(int) {
  int savedErrno = errno;
  shared.resized = 1;
  Wake();
  errno = savedErrno;
}

void OnBreakSignal(int) {
  int savedErrno = errno;
  ++shared.breaks;
  Wake();
  errno = savedErrno;
}

void OnFaultSignal(int signal, siginfo_t* info, void*) {
  GiveBack(kFinished);
  sigaction(signal, &shared.previous[signal], nullptr);
  // A real fault comes back when the handler returns, and meets the
  // previous handler; a sent signal (or abort) is sent again.
  if (info == nullptr || info->si_code <= 0 || signal == SIGABRT) raise(signal);
}

void RestoreAtExit() {
  SignalsHeld held;
  GiveBack(kFinished);
}

void OnTerminate() {
  {
    SignalsHeld held;
    GiveBack(kFinished);
  }
  if (shared.previousTerminate != nullptr) shared.previousTerminate();
  std::abort();
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = AsynchronousSignals();
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, &shared.previous[signal]);
}

void InstallFault(int signal) {
  struct sigaction action {};
  action.sa_sigaction = &OnFaultSignal;
  action.sa_mask = AsynchronousSignals();
  action.sa_flags = SA_SIGINFO;
  sigaction(signal, &action, &shared.previous[signal]);
}

constexpr int kHandledSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                                   SIGXCPU, SIGXFSZ, SIGINT,  SIGTSTP, SIGCONT, SIGWINCH,
                                   SIGPIPE, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,
                                   SIGSYS};

void InstallHandlers(bool interruptIsBreak) {
  for (int signal : kEndingSignals) Install(signal, &OnEndingSignal);
  Install(SIGINT, interruptIsBreak ? &OnBreakSignal : &OnEndingSignal);
  Install(SIGTSTP, &OnStopSignal);
  Install(SIGCONT, &OnContinueSignal);
  Install(SIGWINCH, &OnResizeSignal);
  // A closed pipe is met as a failing write (and ends the run there).
  Install(SIGPIPE, SIG_IGN);
  for (int signal : kFaultSignals) InstallFault(signal);
}

void UninstallHandlers() {
  for (int signal : kHandledSignals) sigaction(signal, &shared.previous[signal], nullptr);
}

// --- Terminal modes -------------------------------------------------------

/// The keyboard terminal: every key reaches the program as bytes, nothing
/// is echoed, no key raises a signal or stops output, no byte is changed on
/// the way in or out.
termios KeyboardMode(termios mode) {
  mode.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  mode.c_oflag &= ~OPOST;
  mode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

/// A terminal that only shows the screen (standard input is redirected):
/// keys typed at it must not be echoed over the screen, but its signal
/// keys stay, so Ctrl+C, Ctrl+Z and Ctrl+\ still act on a scripted run.
termios DisplayMode(termios mode) {
  mode.c_oflag &= ~OPOST;
  mode.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

bool IsControllingTerminal(int fd) {
  pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

/// Whether two descriptors lead to one terminal (which then has one set
/// of settings).  /dev/tty is a device of its own that stands for the
/// controlling terminal.
bool SameTerminal(int a, int b) {
  struct stat first {}, second {};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  if (!S_ISCHR(first.st_mode) || !S_ISCHR(second.st_mode)) return false;
  if (first.st_rdev == second.st_rdev) return true;
  const dev_t controllingTerminal = makedev(5, 0);
  if (first.st_rdev == controllingTerminal) return IsControllingTerminal(b);
  if (second.st_rdev == controllingTerminal) return IsControllingTerminal(a);
  return false;
}

void AddTty(int fd, termios (*mode)(termios)) {
  termios original;
  if (tcgetattr(fd, &original) != 0) return;
  shared.ttys[shared.ttyCount++] = Tty{fd, original, mode(original)};
}

/// Whether a line feed on the display keeps its column (no output
/// processing turning it into CR LF).
bool LineFeedKeepsColumn(int fd) {
  termios mode;
  if (tcgetattr(fd, &mode) != 0) return true;
  return !(mode.c_oflag & OPOST) || !(mode.c_oflag & ONLCR);
}

void DrainWakePipe() {
  if (shared.wakeRead < 0) return;
  char bytes[64];
  while (read(shared.wakeRead, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

// --- Choosing the terminal --------------------------------------------------

TerminalChoice ChooseTerminal(bool stdinIsTerminal, bool stdoutIsTerminal, const char* term,
                              const char* colorterm) {
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  TerminalChoice choice;
  choice.stdinIsConsole = stdinIsTerminal;
  choice.stdoutIsConsole = stdoutIsTerminal && !dumb;
  if (dumb) {
    choice.screen = TerminalChoice::Screen::None;
  } else if (stdoutIsTerminal) {
    choice.screen = TerminalChoice::Screen::Stdout;
  } else {
    choice.screen = TerminalChoice::Screen::ControllingTerminal;
  }
  choice.traits.truecolor =
      colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  choice.traits.backgroundColourErase =
      term == nullptr || std::strncmp(term, "xterm-kitty", 11) != 0;
  return choice;
}

TerminalSetup TerminalSetup::ForThisProcess() {
  const TerminalChoice choice = ChooseTerminal(isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1,
                                               std::getenv("TERM"), std::getenv("COLORTERM"));
  TerminalSetup setup;
  setup.inputFd = STDIN_FILENO;
  setup.inputIsTerminal = choice.stdinIsConsole;
  setup.outputFd = STDOUT_FILENO;
  setup.stdoutIsConsole = choice.stdoutIsConsole;
  setup.traits = choice.traits;
  if (choice.screen == TerminalChoice::Screen::Stdout) {
    setup.displayFd = STDOUT_FILENO;
  } else if (choice.screen == TerminalChoice::Screen::ControllingTerminal) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      setup.displayFd = fd;
      setup.ownsDisplayFd = true;
    }
  }
  return setup;
}

std::unique_ptr<TerminalPlatform> CreateTerminalPlatform() {
  return std::make_unique<TerminalPlatform>(TerminalSetup::ForThisProcess());
}

// --- The platform -------------------------------------------------------------

TerminalPlatform::TerminalPlatform(const TerminalSetup& setup)
    : setup_(setup), screen_(*this), renderer_(setup.traits) {
  if (shared.inUse.exchange(true)) throw std::logic_error("a terminal platform exists already");
  tzset();
  SignalsHeld held;
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    shared.wakeRead = wake[0];
    shared.wakeWrite = wake[1];
  }
  shared.ttyCount = 0;
  if (setup_.inputIsTerminal) AddTty(setup_.inputFd, &KeyboardMode);
  if (setup_.displayFd >= 0 && isatty(setup_.displayFd) &&
      !(setup_.inputIsTerminal && SameTerminal(setup_.inputFd, setup_.displayFd)))
    AddTty(setup_.displayFd, &DisplayMode);
  shared.displayFd = setup_.displayFd;
  shared.restoreLength = 0;
  shared.resized = 0;
  shared.continued = 0;
  shared.breaks = 0;
  InstallHandlers(setup_.inputIsTerminal);
  shared.previousTerminate = std::set_terminate(&OnTerminate);
  static bool exitHookRegistered = false;
  if (!exitHookRegistered) exitHookRegistered = std::atexit(&RestoreAtExit) == 0;
  TakeTerminals();

  if (setup_.displayFd >= 0) {
    TerminalTraits traits = setup_.traits;
    traits.lineFeedMovesDown = LineFeedKeepsColumn(setup_.displayFd);
    renderer_ = TerminalRenderer(traits);
  }
  QueryTerminalSize();
}

TerminalPlatform::~TerminalPlatform() {
  Restore();
  SignalsHeld held;
  UninstallHandlers();
  std::set_terminate(shared.previousTerminate);
  if (shared.wakeRead >= 0) close(shared.wakeRead);
  if (shared.wakeWrite >= 0) close(shared.wakeWrite);
  shared.wakeRead = shared.wakeWrite = -1;
  if (setup_.ownsDisplayFd) close(setup_.displayFd);
  shared.displayFd = -1;
  shared.ttyCount = 0;
  shared.phase = kNone;
  shared.inUse = false;
}

void TerminalPlatform::ScreenDisplay::Bell() {
  if (owner_.setup_.displayFd >= 0) owner_.renderer_.QueueBell();
}

void TerminalPlatform::ScreenDisplay::Flush() { owner_.FlushScreen(); }

void TerminalPlatform::QueryTerminalSize() {
  winsize size{};
  if (setup_.displayFd >= 0 && ioctl(setup_.displayFd, TIOCGWINSZ, &size) == 0) {
    renderer_.SetTerminalSize(size.ws_row, size.ws_col);
  } else {
    renderer_.SetTerminalSize(0, 0);
  }
}

void TerminalPlatform::FlushScreen() {
  if (shared.resized.exchange(0) != 0) QueryTerminalSize();
  if (shared.continued.exchange(0) != 0) renderer_.Invalidate();
  if (setup_.displayFd < 0 || shared.phase != kTaken) return;
  std::string frame;
  renderer_.Render(screen_, frame);
  if (frame.empty()) return;
  SignalsHeld held;
  WriteAll(setup_.displayFd, frame);
  PublishRestoreSequence();
}

void TerminalPlatform::PublishRestoreSequence() {
  const std::string sequence = renderer_.RestoreSequence(screen_);
  const size_t length = std::min(sequence.size(), sizeof shared.restore);
  std::memcpy(shared.restore, sequence.data(), length);
  shared.restoreLength = length;
}

void TerminalPlatform::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the descriptor non-blocking: wait until it takes more.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      EndOnWriteFailure(written < 0 ? errno : EIO);
    }
  }
}

void TerminalPlatform::EndOnWriteFailure(int error) {
  stdoutBuffer_.clear();
  Restore();
  if (error == EPIPE) RaiseByDefault(SIGPIPE);
  std::string message = "bookquiz: write error: ";
  message += std::strerror(error);
  message += '\n';
  WriteOrGiveUp(STDERR_FILENO, message.data(), message.size());
  _exit(1);
}

void TerminalPlatform::WriteStdout(std::string_view bytes) {
  stdoutBuffer_.append(bytes);
  if (stdoutBuffer_.size() >= kStdoutBufferSize) FlushStdout();
}

void TerminalPlatform::FlushStdout() {
  if (stdoutBuffer_.empty()) return;
  std::string bytes;
  bytes.swap(stdoutBuffer_);
  WriteAll(setup_.outputFd, bytes);
}

void TerminalPlatform::TakeDecodedKeys() {
  while (std::optional<Key> key = decoder_.Next()) keys_.push_back(*key);
}

void TerminalPlatform::ReadInputOnce() {
  char bytes[4096];
  ssize_t count = read(setup_.inputFd, bytes, sizeof bytes);
  if (count > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(count)));
    TakeDecodedKeys();
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    // The terminal hung up: no key will come any more.
    inputEnded_ = true;
  }
}

void TerminalPlatform::ReadWaitingInput() {
  while (!inputEnded_) {
    pollfd input{setup_.inputFd, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0 || input.revents == 0) return;
    ReadInputOnce();
  }
}

void TerminalPlatform::TakeSignalEvents(bool repaint) {
  if (int breaks = shared.breaks.exchange(0); breaks > 0) {
    // The break comes after everything typed before it.
    ReadWaitingInput();
    if (decoder_.Pending()) {
      decoder_.Expire();
      TakeDecodedKeys();
    }
    keys_.insert(keys_.end(), static_cast<size_t>(breaks), Key::Char(3));
  }
  if (repaint && (shared.resized != 0 || shared.continued != 0)) FlushScreen();
}

bool TerminalPlatform::KeyWaiting() {
  if (!setup_.inputIsTerminal) return true;
  TakeSignalEvents(false);
  if (keys_.empty() && !decoder_.Pending()) {
    pollfd input{setup_.inputFd, POLLIN, 0};
    if (poll(&input, 1, 0) > 0 && input.revents != 0) ReadInputOnce();
  }
  return !keys_.empty() || decoder_.Pending() || inputEnded_;
}

Key TerminalPlatform::ReadKey() {
  if (!setup_.inputIsTerminal) {
    // Output (to the screen and to standard output) waits only while the
    // next byte is already at hand.
    if (inputPosition_ < inputLength_)
      return KeyFromInputByte(static_cast<uint8_t>(inputBuffer_[inputPosition_++]));
    FlushStdout();
    FlushScreen();
    return ReadRedirectedKey();
  }
  FlushStdout();
  FlushScreen();
  for (;;) {
    TakeSignalEvents(true);
    if (!keys_.empty()) {
      Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (inputEnded_) return Key::Named(KeyId::EndOfInput);
    pollfd waits[2] = {{setup_.inputFd, POLLIN, 0}, {shared.wakeRead, POLLIN, 0}};
    const int timeout =
        decoder_.Pending() ? static_cast<int>(KeyDecoder::kEscapeTimeout.count()) : -1;
    const int ready = poll(waits, 2, timeout);
    if (ready < 0) {
      if (errno != EINTR) inputEnded_ = true;
    } else if (ready == 0) {
      // Nothing followed the start of a sequence in time: a lone Esc.
      decoder_.Expire();
      TakeDecodedKeys();
    } else {
      if (waits[1].revents != 0) DrainWakePipe();
      if (waits[0].revents != 0) ReadInputOnce();
    }
  }
}

Key TerminalPlatform::ReadRedirectedKey() {
  while (inputPosition_ >= inputLength_) {
    if (inputEnded_) return Key::Named(KeyId::EndOfInput);
    TakeSignalEvents(true);
    pollfd waits[2] = {{setup_.inputFd, POLLIN, 0}, {shared.wakeRead, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno != EINTR) inputEnded_ = true;
      continue;
    }
    if (waits[1].revents != 0) DrainWakePipe();
    if (waits[0].revents == 0) continue;
    ssize_t count = read(setup_.inputFd, inputBuffer_.data(), inputBuffer_.size());
    if (count > 0) {
      inputLength_ = static_cast<size_t>(count);
      inputPosition_ = 0;
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      inputEnded_ = true;
    }
  }
  return KeyFromInputByte(static_cast<uint8_t>(inputBuffer_[inputPosition_++]));
}

void TerminalPlatform::DiscardTypeAhead() {
  if (!setup_.inputIsTerminal) return;
  tcflush(setup_.inputFd, TCIFLUSH);
  decoder_.Clear();
  keys_.clear();
  shared.breaks = 0;
}

TimeOfDay TimeOfDayAt(const timespec& instant) {
  tm local{};
  localtime_r(&instant.tv_sec, &local);
  TimeOfDay time;
  time.hours = local.tm_hour;
  time.minutes = local.tm_min;
  time.seconds = std::min(local.tm_sec, 59);  // a leap second reads as :59
  time.hundredths = static_cast<int>(instant.tv_nsec / 10'000'000);
  return time;
}

TimeOfDay TerminalPlatform::LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return TimeOfDayAt(now);
}

void TerminalPlatform::Pause(std::chrono::milliseconds duration) {
  FlushStdout();
  FlushScreen();
  if (duration.count() <= 0) return;
  timespec remaining{static_cast<time_t>(duration.count() / 1000),
                     static_cast<long>(duration.count() % 1000) * 1'000'000};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void TerminalPlatform::Finish() {
  FlushStdout();
  if (shared.resized.exchange(0) != 0) QueryTerminalSize();
  if (shared.continued.exchange(0) != 0) renderer_.Invalidate();
  SignalsHeld held;
  if (shared.phase != kTaken || setup_.displayFd < 0) {
    Restore();
    return;
  }
  // The last frame and the restore go out in one write.
  std::string bytes;
  renderer_.Render(screen_, bytes, TerminalRenderer::CursorPolicy::LeaveToRestore);
  PublishRestoreSequence();
  bytes.append(shared.restore, shared.restoreLength);
  shared.restoreLength = 0;
  WriteOrGiveUp(setup_.displayFd, bytes.data(), bytes.size());
  GiveBack(kFinished);
}

void TerminalPlatform::Restore() {
  if (!stdoutBuffer_.empty()) {
    std::string bytes;
    bytes.swap(stdoutBuffer_);
    WriteOrGiveUp(setup_.outputFd, bytes.data(), bytes.size());
  }
  SignalsHeld held;
  if (shared.phase == kTaken) PublishRestoreSequence();
  GiveBack(kFinished);
}

}  // namespace bookquiz
