#include "support/pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef BOOKQUIZ_BINARY
#error "BOOKQUIZ_BINARY must name the program under test"
#endif

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

/// How long the end of output may take to come through once the program has
/// gone; only a process that outlives it and keeps the terminal open (never
/// bookquiz) makes the drain wait this long.
constexpr int kDrainLimitMs = 2000;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline - Clock::now())
                  .count();
  return left < 0 ? 0 : static_cast<int>(left);
}

Clock::time_point DeadlineIn(int ms) {
  return Clock::now() + std::chrono::milliseconds(ms);
}

std::runtime_error SystemError(const std::string& what, int err = errno) {
  return std::runtime_error(what + ": " + strerror(err));
}

void SetFlags(int fd, bool nonblock) {
  if (nonblock) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

/// Adds `fd` to the poll set unless it is closed (-1); returns its place
/// in the set, or -1.
int Watch(pollfd* fds, int& n, int fd, short events) {
  if (fd < 0) return -1;
  fds[n] = {fd, events, 0};
  return n++;
}

/// Reads all a non-blocking pipe holds now into `sink`; closes it at its end.
void ReadPipe(int& fd, std::string& sink) {
  char buf[65536];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got > 0) {
      sink.append(buf, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) CloseFd(fd);
    return;
  }
}

/// Writes what a non-blocking pipe takes now of `pending`; closes it once
/// all is written, or when the reader has gone (the rest is dropped).
void WritePipe(int& fd, std::string& pending) {
  if (!pending.empty()) {
    ssize_t put = write(fd, pending.data(), pending.size());
    if (put > 0) pending.erase(0, static_cast<size_t>(put));
    else if (put < 0 && errno != EAGAIN && errno != EINTR) pending.clear();
  }
  if (pending.empty()) CloseFd(fd);
}

/// Kills the child and every process of its group (it leads one).
void KillGroup(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

/// A broken pipe to a child that stopped reading is an ordinary event for
/// the harness, not a reason for the test binary to die.
void IgnoreSigpipe() {
  static bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#else
  (void)pid;
  return -1;
#endif
}

ExitStatus FromWaitStatus(int st) {
  ExitStatus s;
  s.finished = true;
  if (WIFEXITED(st)) {
    s.exited = true;
    s.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    s.signal = WTERMSIG(st);
  }
  return s;
}


using EnvList = std::vector<std::pair<std::string, std::string>>;

void SetEnv(EnvList& env, const std::string& name, const std::string& value) {
  for (auto& [n, v] : env) {
    if (n == name) {
      v = value;
      return;
    }
  }
  env.emplace_back(name, value);
}

void UnsetEnv(EnvList& env, const std::string& name) {
  env.erase(std::remove_if(env.begin(), env.end(),
                           [&](const auto& e) { return e.first == name; }),
            env.end());
}

/// The child's environment: a fixed base, the sanitizer settings of the
/// runner (so a sanitized build reports the same way), libfaketime when
/// asked for, then the test's own changes, which win.
std::vector<std::string> BuildEnvironment(
    const EnvOverrides& overrides, const std::optional<std::string>& faketime,
    const std::string& clockFile) {
  EnvList env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                 {"HOME", "/tmp"},
                 {"LANG", "C.UTF-8"},
                 {"TERM", "xterm-256color"},
                 {"TZ", "UTC"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                           "LLVM_PROFILE_FILE", "GCOV_PREFIX",
                           "GCOV_PREFIX_STRIP"}) {
    if (const char* value = getenv(name)) SetEnv(env, name, value);
  }
  if (faketime) {
    auto lib = FaketimeLibrary();
    if (!lib) {
      throw std::runtime_error(
          "a fake clock was asked for but libfaketime is not installed");
    }
    SetEnv(env, "LD_PRELOAD", *lib);
    SetEnv(env, "FAKETIME_DONT_FAKE_MONOTONIC", "1");
    if (clockFile.empty()) {
      SetEnv(env, "FAKETIME", *faketime);
    } else {
      // FAKETIME, when set, would win over the file.
      SetEnv(env, "FAKETIME_TIMESTAMP_FILE", clockFile);
      SetEnv(env, "FAKETIME_NO_CACHE", "1");
    }
    // A sanitized binary refuses to start when a preload comes before its
    // runtime.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    SetEnv(env, "ASAN_OPTIONS",
           asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0");
  }
  for (const auto& [name, value] : overrides) {
    if (value) {
      SetEnv(env, name, *value);
    } else {
      UnsetEnv(env, name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [n, v] : env) out.push_back(n + "=" + v);
  return out;
}

/// argv/envp as the exec call wants them, built before fork so that the
/// child allocates nothing.
struct ExecArgs {
  std::vector<std::string> argvStorage, envpStorage;
  std::vector<char*> argv, envp;

  ExecArgs(std::vector<std::string> a, std::vector<std::string> e)
      : argvStorage(std::move(a)), envpStorage(std::move(e)) {
    if (argvStorage.empty()) throw std::runtime_error("empty argv");
    for (auto& s : argvStorage) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envpStorage) envp.push_back(s.data());
    envp.push_back(nullptr);
  }
};

/// In the child, after its descriptors are in place: default signal
/// handling, no blocked signals, then exec; on failure report errno through
/// `errorFd` (close-on-exec, so a successful exec reports nothing).
[[noreturn]] void ExecChild(const ExecArgs& args, int errorFd) {
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvpe(args.argv[0], args.argv.data(), args.envp.data());
  int err = errno;
  ssize_t ignored = write(errorFd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

/// Parent side of ExecChild's report: 0 when the exec succeeded.
int ReadExecError(int errorFd) {
  int err = 0;
  ssize_t n;
  do {
    n = read(errorFd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

std::string Hex(unsigned long v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%#lx", v);
  return buf;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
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

// --- free helpers ------------------------------------------------------------

std::string BookquizPath() { return BOOKQUIZ_BINARY; }

std::optional<std::string> FaketimeLibrary() {
  std::vector<std::string> candidates;
#ifdef BOOKQUIZ_FAKETIME_LIBRARY
  candidates.push_back(BOOKQUIZ_FAKETIME_LIBRARY);
#endif
  for (const char* dir :
       {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
        "/usr/lib/i386-linux-gnu", "/usr/lib64", "/usr/lib",
        "/usr/local/lib"}) {
    candidates.push_back(std::string(dir) + "/faketime/libfaketime.so.1");
  }
  for (const auto& path : candidates) {
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return std::nullopt;
}

std::string FrozenClock(int hour, int minute, int second, int hundredths,
                        const std::string& date) {
  char buf[64];
  snprintf(buf, sizeof buf, "%s %02d:%02d:%02d.%02d5", date.c_str(), hour,
           minute, second, hundredths);
  return buf;
}

std::string ExitStatus::Describe() const {
  if (!finished) return "still running";
  if (exited) return "exited with status " + std::to_string(code);
  return "killed by signal " + std::to_string(signal) + " (" +
         strsignal(signal) + ")";
}

void PrintTo(const ExitStatus& status, std::ostream* os) {
  *os << status.Describe();
}

const Rgb kPcPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA}, {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
};

namespace {
// PC colour order (blue, green, cyan, red, ...) against ANSI's (red, green,
// yellow, blue, ...): the mapping swaps bits 0 and 2, so it is its own
// inverse.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The entries of the 256-colour table (cube and grey ramp) nearest each PC
// colour, worked out by hand: PC blue #0000AA is #0000AF (19), green
// #00AA00 is #00AF00 (34), light grey #AAAAAA the grey #A8A8A8 (248).
constexpr int kPcTo256[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                              240, 63, 83, 87, 203, 207, 227, 231};
}  // namespace

int AnsiIndexOfPcColour(int pc) {
  if (pc < 0 || pc > 15) return -1;
  return kPcToAnsi[pc & 7] | (pc & 8);
}

int PcColourNumber(const Colour& colour) {
  switch (colour.kind) {
    case Colour::Kind::Default:
      return -1;
    case Colour::Kind::Indexed:
      for (int pc = 0; pc < 16; ++pc) {
        if (kPcTo256[pc] == colour.index) return pc;
      }
      if (colour.index < 0 || colour.index > 15) return -1;
      return kPcToAnsi[colour.index & 7] | (colour.index & 8);
    case Colour::Kind::Rgb:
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

::testing::AssertionResult SameTerminalSettings(const termios& want,
                                                const termios& got) {
  std::ostringstream diff;
  auto field = [&](const char* name, unsigned long w, unsigned long g) {
    if (w != g) diff << "\n  " << name << ": want " << Hex(w) << ", got " << Hex(g);
  };
  field("c_iflag", want.c_iflag, got.c_iflag);
  field("c_oflag", want.c_oflag, got.c_oflag);
  field("c_cflag", want.c_cflag, got.c_cflag);
  field("c_lflag", want.c_lflag, got.c_lflag);
  field("c_line", want.c_line, got.c_line);
  field("input speed", cfgetispeed(&want), cfgetispeed(&got));
  field("output speed", cfgetospeed(&want), cfgetospeed(&got));
  for (int i = 0; i < NCCS; ++i) {
    std::string name = "c_cc[" + std::to_string(i) + "]";
    field(name.c_str(), want.c_cc[i], got.c_cc[i]);
  }
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "terminal settings differ:" << diff.str();
}

// --- PtySession --------------------------------------------------------------

std::unique_ptr<PtySession> PtySession::Start(const PtyOptions& options) {
  std::unique_ptr<PtySession> session(new PtySession);
  session->Launch(options);
  return session;
}

void PtySession::Launch(const PtyOptions& options) {
  IgnoreSigpipe();
  if (options.rows < 1 || options.cols < 1) {
    throw std::runtime_error("window size must be at least 1x1");
  }
  rows_ = options.rows;
  cols_ = options.cols;
  answerQueries_ = options.answerQueries;

  // The emulator first, so that the initial screen is in place before the
  // program can ask about it.
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySession::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = {
      /*damage=*/nullptr,
      /*moverect=*/nullptr,
      /*movecursor=*/nullptr,
      /*settermprop=*/&PtySession::OnSetTermProp,
      /*bell=*/&PtySession::OnBell,
      /*resize=*/nullptr,
      /*sb_pushline=*/&PtySession::OnPushLine,
      /*sb_popline=*/nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, options.altScreen ? 1 : 0);
  vterm_screen_reset(screen_, 1);
  Feed(options.initialScreen.data(), options.initialScreen.size());
  toTerminal_.clear();
  bellCount_ = 0;
  scrolledOffLines_ = 0;

  if (options.faketime) {
    char dir[] = "/tmp/bookquiz-e2e-XXXXXX";
    if (!mkdtemp(dir)) throw SystemError("mkdtemp");
    clockDir_ = dir;
    clockFile_ = clockDir_ + "/clock";
    SetFakeTime(*options.faketime);
  }
  ExecArgs args(options.argv,
                BuildEnvironment(options.env, options.faketime, clockFile_));

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
    throw SystemError("openpty");
  }
  SetFlags(master_, /*nonblock=*/true);
  SetFlags(slave_, /*nonblock=*/false);
  if (options.settings) {
    initialSettings_ = *options.settings;
  } else {
    if (tcgetattr(slave_, &initialSettings_) != 0) throw SystemError("tcgetattr");
    initialSettings_.c_iflag |= IUTF8;
  }
  if (tcsetattr(slave_, TCSANOW, &initialSettings_) != 0) {
    throw SystemError("tcsetattr");
  }
  // Read back what the kernel kept, so that comparisons start from it.
  tcgetattr(slave_, &initialSettings_);

  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2];
  if (options.stdinBytes && pipe2(inPipe, O_CLOEXEC) != 0) {
    throw SystemError("pipe");
  }
  if (options.stdoutPipe && pipe2(outPipe, O_CLOEXEC) != 0) {
    throw SystemError("pipe");
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw SystemError("pipe");

  pid_ = fork();
  if (pid_ < 0) throw SystemError("fork");
  if (pid_ == 0) {
    close(master_);
    // New session, the terminal as its controlling one, on fds 0 to 2.
    if (login_tty(slave_) != 0) _exit(126);
    if (inPipe[0] >= 0) dup2(inPipe[0], 0);
    if (outPipe[1] >= 0) dup2(outPipe[1], 1);
    ExecChild(args, errPipe[1]);
  }
  close(errPipe[1]);
  CloseFd(inPipe[0]);
  CloseFd(outPipe[1]);
  stdinPipe_ = inPipe[1];
  stdoutPipe_ = outPipe[0];
  if (stdinPipe_ >= 0) {
    SetFlags(stdinPipe_, true);
    stdinPending_ = *options.stdinBytes;
  }
  if (stdoutPipe_ >= 0) SetFlags(stdoutPipe_, true);
  int err = ReadExecError(errPipe[0]);
  close(errPipe[0]);
  if (err != 0) {
    Reap(/*block=*/true);
    throw SystemError("cannot run " + options.argv[0], err);
  }
  pidfd_ = PidfdOpen(pid_);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !status_.finished) {
    KillGroup(pid_);
    Reap(/*block=*/true);
  }
  CloseFd(pidfd_);
  CloseFd(master_);
  CloseFd(slave_);
  CloseFd(stdinPipe_);
  CloseFd(stdoutPipe_);
  if (vt_) vterm_free(vt_);
  if (!clockFile_.empty()) {
    unlink(clockFile_.c_str());
    unlink((clockFile_ + ".new").c_str());
  }
  if (!clockDir_.empty()) rmdir(clockDir_.c_str());
}

void PtySession::Reap(bool block) {
  if (pid_ <= 0 || status_.finished) return;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    status_ = FromWaitStatus(st);
    // Settings can no longer change; keep them, then let go of the slave
    // so that the master reports the end of output once all of it is read.
    termios now{};
    if (slave_ >= 0 && tcgetattr(slave_, &now) == 0) finalSettings_ = now;
    CloseFd(slave_);
    DrainAfterExit();
  }
}

void PtySession::Feed(const char* bytes, size_t len) {
  if (len > 0) vterm_input_write(vt_, bytes, len);
}

bool PtySession::PumpOnce(int waitMs) {
  pollfd fds[4];
  int n = 0;
  const int iMaster = Watch(fds, n, master_,
                            static_cast<short>(POLLIN | (toTerminal_.empty() ? 0 : POLLOUT)));
  const int iOut = Watch(fds, n, stdoutPipe_, POLLIN);
  const int iIn = Watch(fds, n, stdinPipe_, POLLOUT);
  bool running = pid_ > 0 && !status_.finished;
  const int iPid = Watch(fds, n, running ? pidfd_ : -1, POLLIN);
  // Without a pidfd the end of the program is noticed by polling for it.
  if (running && pidfd_ < 0) waitMs = std::min(waitMs, 20);
  int r = poll(fds, n, waitMs);
  if (r < 0 && errno != EINTR) throw SystemError("poll");

  bool gotOutput = false;
  if (r > 0 && iMaster >= 0) {
    if (fds[iMaster].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[65536];
      for (;;) {
        ssize_t got = read(master_, buf, sizeof buf);
        if (got > 0) {
          output_.append(buf, static_cast<size_t>(got));
          Feed(buf, static_cast<size_t>(got));
          gotOutput = true;
          continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // EAGAIN: all read for now. EIO: the slave is closed and empty.
        if (got < 0 && errno == EIO) masterEof_ = true;
        break;
      }
    }
    if ((fds[iMaster].revents & POLLOUT) && !toTerminal_.empty()) {
      ssize_t put = write(master_, toTerminal_.data(), toTerminal_.size());
      if (put > 0) toTerminal_.erase(0, static_cast<size_t>(put));
      else if (put < 0 && errno != EAGAIN && errno != EINTR) toTerminal_.clear();
    }
  }
  if (r > 0 && iOut >= 0 && (fds[iOut].revents & (POLLIN | POLLHUP | POLLERR))) {
    ReadPipe(stdoutPipe_, stdoutBytes_);
  }
  if (r > 0 && iIn >= 0 && (fds[iIn].revents & (POLLOUT | POLLERR | POLLHUP))) {
    WritePipe(stdinPipe_, stdinPending_);
  }
  if (running && (pidfd_ < 0 || (r > 0 && (fds[iPid].revents & POLLIN)))) {
    Reap(/*block=*/false);
  }
  return gotOutput;
}

void PtySession::DrainAfterExit() {
  // The program is gone and the slave closed: the master reads what is
  // still in flight and then EIO; a pipe reads to its end.
  auto deadline = DeadlineIn(kDrainLimitMs);
  while ((master_ >= 0 && !masterEof_) || stdoutPipe_ >= 0) {
    int left = MsLeft(deadline);
    if (left == 0) break;
    PumpOnce(left);
  }
  CloseFd(stdinPipe_);
}

bool PtySession::Running() {
  if (!status_.finished) Reap(/*block=*/false);
  return !status_.finished;
}

void PtySession::Pump(int ms) {
  auto deadline = DeadlineIn(ms);
  do {
    PumpOnce(MsLeft(deadline));
  } while (MsLeft(deadline) > 0 && Running());
}

void PtySession::Send(std::string_view bytes) {
  if (!Running()) {
    ADD_FAILURE() << "cannot type into a program that has ended ("
                  << status_.Describe() << ")";
    return;
  }
  toTerminal_.append(bytes);
  auto deadline = DeadlineIn(kDefaultTimeoutMs);
  while (!toTerminal_.empty() && Running()) {
    int left = MsLeft(deadline);
    if (left == 0) {
      ADD_FAILURE() << "the program did not take " << toTerminal_.size()
                    << " typed bytes in time";
      return;
    }
    PumpOnce(left);
  }
}

void PtySession::Press(VTermKey key, VTermModifier mod) {
  keyboardActive_ = true;
  vterm_keyboard_key(vt_, key, mod);
  keyboardActive_ = false;
  std::string bytes;
  bytes.swap(typed_);
  Send(bytes);
}

void PtySession::Type(char32_t ch, VTermModifier mod) {
  keyboardActive_ = true;
  vterm_keyboard_unichar(vt_, static_cast<uint32_t>(ch), mod);
  keyboardActive_ = false;
  std::string bytes;
  bytes.swap(typed_);
  Send(bytes);
}

void PtySession::Kill(int signal) {
  if (Running()) kill(-pid_, signal);
}

void PtySession::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // On the master this sets the slave's size and signals its foreground
  // process group.
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::SetFakeTime(const std::string& faketime) {
  if (clockFile_.empty()) {
    throw std::runtime_error("SetFakeTime needs a session started with a fake clock");
  }
  std::string tmp = clockFile_ + ".new";
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << faketime << "\n";
    if (!f) throw std::runtime_error("cannot write " + tmp);
  }
  // Atomic, so the program never reads a half-written clock.
  if (rename(tmp.c_str(), clockFile_.c_str()) != 0) throw SystemError("rename");
}

::testing::AssertionResult PtySession::WaitFor(const std::function<bool()>& pred,
                                               const std::string& what,
                                               int timeoutMs) {
  auto deadline = DeadlineIn(timeoutMs);
  for (;;) {
    if (pred()) return ::testing::AssertionSuccess();
    if (!Running()) {
      if (pred()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "the program ended (" << status_.Describe()
             << ") without showing " << what << "\n"
             << Dump();
    }
    int left = MsLeft(deadline);
    if (left == 0) break;
    PumpOnce(left);
  }
  return ::testing::AssertionFailure()
         << "timed out after " << timeoutMs << " ms waiting for " << what
         << "\n"
         << Dump();
}

::testing::AssertionResult PtySession::WaitForText(int row, int col,
                                                   const std::string& text,
                                                   int timeoutMs) {
  // The text's length in cells: one per code point (no wide glyphs here).
  int cells = 0;
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  std::ostringstream what;
  what << "\"" << text << "\" at row " << row << ", column " << col;
  return WaitFor([&] { return Text(row, col, cells) == text; }, what.str(),
                 timeoutMs);
}

::testing::AssertionResult PtySession::WaitForScreenText(const std::string& text,
                                                         int timeoutMs) {
  return WaitFor(
      [&] {
        for (int r = 1; r <= rows_; ++r) {
          if (RowText(r).find(text) != std::string::npos) return true;
        }
        return false;
      },
      "\"" + text + "\" on the screen", timeoutMs);
}

::testing::AssertionResult PtySession::WaitUntilIdle(int quietMs,
                                                     int timeoutMs) {
  auto deadline = DeadlineIn(timeoutMs);
  auto quietUntil = DeadlineIn(quietMs);
  for (;;) {
    if (!Running()) return ::testing::AssertionSuccess();
    int left = MsLeft(deadline);
    int quietLeft = MsLeft(quietUntil);
    if (quietLeft == 0) return ::testing::AssertionSuccess();
    if (left == 0) break;
    if (PumpOnce(std::min(left, quietLeft))) quietUntil = DeadlineIn(quietMs);
  }
  return ::testing::AssertionFailure()
         << "the program kept writing for " << timeoutMs << " ms\n"
         << Dump();
}

ExitStatus PtySession::WaitForExit(int timeoutMs) {
  auto deadline = DeadlineIn(timeoutMs);
  while (Running()) {
    int left = MsLeft(deadline);
    if (left == 0) break;
    PumpOnce(left);
  }
  return status_;
}

Cell PtySession::CellAt(int row, int col) const {
  Cell cell;
  if (row < 1 || row > rows_ || col < 1 || col > cols_) {
    ADD_FAILURE() << "cell (" << row << ", " << col << ") is off the "
                  << rows_ << "x" << cols_ << " screen";
    return cell;
  }
  return ReadScreenCell(screen_, row - 1, col - 1);
}

Colour ColourOf(VTermScreen* screen, const VTermColor& vc, bool foreground) {
  Colour c;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&vc) : VTERM_COLOR_IS_DEFAULT_BG(&vc)) {
    c.kind = Colour::Kind::Default;
  } else if (VTERM_COLOR_IS_INDEXED(&vc)) {
    c.kind = Colour::Kind::Indexed;
    c.index = vc.indexed.idx;
  } else {
    c.kind = Colour::Kind::Rgb;
  }
  VTermColor rgb = vc;
  vterm_screen_convert_color_to_rgb(screen, &rgb);
  c.r = rgb.rgb.red;
  c.g = rgb.rgb.green;
  c.b = rgb.rgb.blue;
  return c;
}

Cell ReadScreenCell(VTermScreen* screen, int row0, int col0) {
  Cell cell;
  VTermScreenCell vc{};
  vterm_screen_get_cell(screen, VTermPos{row0, col0}, &vc);
  if (vc.chars[0] == static_cast<uint32_t>(-1)) {
    cell.width = 0;  // right half of a wide glyph
  } else {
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
  cell.fg = ColourOf(screen, vc.fg, /*foreground=*/true);
  cell.bg = ColourOf(screen, vc.bg, /*foreground=*/false);
  return cell;
}

Cell ReadPen(VTerm* vt, VTermScreen* screen) {
  VTermState* state = vterm_obtain_state(vt);
  Cell pen;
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
  pen.fg = ColourOf(screen, v.color, /*foreground=*/true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  pen.bg = ColourOf(screen, v.color, /*foreground=*/false);
  return pen;
}

std::string PtySession::Text(int row, int col, int length) const {
  std::string out;
  for (int c = col; c < col + length && c <= cols_; ++c) {
    Cell cell = CellAt(row, c);
    if (cell.width == 0) continue;
    out += cell.Text();
  }
  return out;
}

std::string PtySession::RowText(int row) const { return Text(row, 1, cols_); }

std::string PtySession::ScreenText() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) out += '\n';
    out += RowText(r);
  }
  return out;
}

std::string PtySession::Dump() const {
  std::ostringstream os;
  Cursor c = cursor();
  Cell pen = Pen();
  os << "screen " << rows_ << "x" << cols_ << ", cursor at (" << c.row << ", "
     << c.col << ") " << (c.visible ? "shown" : "hidden") << " " << c.shape
     << (c.blinking ? " blinking" : "") << ", pen PC " << pen.PcForeground()
     << " on " << pen.PcBackground() << ", bells " << bellCount_ << "\n";
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    snprintf(label, sizeof label, "%2d|", r);
    os << label << RowText(r) << "|\n";
  }
  return os.str();
}

Cursor PtySession::cursor() const {
  Cursor c;
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  c.row = pos.row + 1;
  c.col = pos.col + 1;
  c.visible = cursorVisible_;
  c.blinking = cursorBlinking_;
  c.shape = cursorShape_;
  return c;
}

Cell PtySession::Pen() const { return ReadPen(vt_, screen_); }

termios PtySession::CurrentSettings() const {
  termios t{};
  if (slave_ >= 0) {
    tcgetattr(slave_, &t);
    return t;
  }
  return finalSettings_;
}

int PtySession::OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<PtySession*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursorVisible_ = val->boolean;
      break;
    case VTERM_PROP_CURSORBLINK:
      self->cursorBlinking_ = val->boolean;
      break;
    case VTERM_PROP_CURSORSHAPE:
      self->cursorShape_ =
          val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::Underline
          : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                           : CursorShape::Block;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->altScreenActive_ = val->boolean;
      break;
    default:
      break;
  }
  return 1;
}

int PtySession::OnBell(void* user) {
  ++static_cast<PtySession*>(user)->bellCount_;
  return 1;
}

int PtySession::OnPushLine(int, const VTermScreenCell*, void* user) {
  ++static_cast<PtySession*>(user)->scrolledOffLines_;
  return 1;
}

void PtySession::OnOutput(const char* s, size_t len, void* user) {
  auto* self = static_cast<PtySession*>(user);
  if (self->keyboardActive_) {
    self->typed_.append(s, len);
  } else if (self->answerQueries_) {
    self->toTerminal_.append(s, len);
  }
}

// --- RunRedirected -----------------------------------------------------------

RedirectedRun RunRedirected(const RedirectOptions& options) {
  IgnoreSigpipe();
  RedirectedRun run;
  ExecArgs args(options.argv,
                BuildEnvironment(options.env, options.faketime, std::string()));
  int in[2], out[2], err[2], execErr[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) ||
      pipe2(execErr, O_CLOEXEC)) {
    throw SystemError("pipe");
  }
  pid_t pid = fork();
  if (pid < 0) throw SystemError("fork");
  if (pid == 0) {
    // A session of its own has no controlling terminal.
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecChild(args, execErr[1]);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(execErr[1]);
  int execErrno = ReadExecError(execErr[0]);
  close(execErr[0]);
  int inFd = in[1], outFd = out[0], errFd = err[0];
  SetFlags(inFd, true);
  SetFlags(outFd, true);
  SetFlags(errFd, true);
  if (execErrno != 0) {
    close(inFd);
    close(outFd);
    close(errFd);
    waitpid(pid, nullptr, 0);
    throw SystemError("cannot run " + options.argv[0], execErrno);
  }
  int pidfd = PidfdOpen(pid);

  std::string pending = options.stdinBytes;
  if (pending.empty()) CloseFd(inFd);
  auto deadline = DeadlineIn(options.timeoutMs);
  bool reaped = false;
  int waitStatus = 0;
  auto tryReap = [&] {
    if (reaped) return;
    pid_t r;
    do {
      r = waitpid(pid, &waitStatus, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) reaped = true;
  };

  bool timedOut = false;
  while (!reaped || outFd >= 0 || errFd >= 0) {
    int left = MsLeft(deadline);
    if (left == 0) {
      timedOut = true;
      break;
    }
    pollfd fds[4];
    int n = 0;
    const int iIn = Watch(fds, n, inFd, POLLOUT);
    const int iOut = Watch(fds, n, outFd, POLLIN);
    const int iErr = Watch(fds, n, errFd, POLLIN);
    const int iPid = Watch(fds, n, reaped ? -1 : pidfd, POLLIN);
    int wait = (!reaped && pidfd < 0) ? std::min(left, 20) : left;
    int r = poll(fds, n, wait);
    if (r < 0 && errno != EINTR) throw SystemError("poll");
    if (r > 0 && iIn >= 0 && fds[iIn].revents) WritePipe(inFd, pending);
    if (r > 0 && iOut >= 0 && fds[iOut].revents) ReadPipe(outFd, run.stdoutBytes);
    if (r > 0 && iErr >= 0 && fds[iErr].revents) ReadPipe(errFd, run.stderrBytes);
    if (pidfd < 0 || (r > 0 && iPid >= 0 && fds[iPid].revents)) tryReap();
  }
  if (timedOut && !reaped) {
    KillGroup(pid);
    waitpid(pid, nullptr, 0);
    if (outFd >= 0) ReadPipe(outFd, run.stdoutBytes);
    if (errFd >= 0) ReadPipe(errFd, run.stderrBytes);
  } else {
    run.status = FromWaitStatus(waitStatus);
  }
  CloseFd(inFd);
  CloseFd(outFd);
  CloseFd(errFd);
  CloseFd(pidfd);
  return run;
}

}  // namespace e2e
