/*
 * Provides the steps for running a child process and following it to its end. ExecArgs lays out
 * the argument arrays before fork, ExecChild resets signals and execs in the child, and
 * ReadExecError picks up an exec failure in the parent. Watch, ReadPipe and WritePipe then serve a
 * poll loop in which -1 marks a closed descriptor, and FromWaitStatus turns the wait result into
 * an ExitStatus.
 */
#include "support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace e2e {

int MsLeft(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped because poll takes a negative timeout as no limit; a remainder under one millisecond
  // is cut to 0 too.
  return left < 0 ? 0 : static_cast<int>(left);
}

Clock::time_point DeadlineIn(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

std::runtime_error SystemError(const std::string& what, int err) {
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

int Watch(pollfd* fds, int& n, int fd, short events) {
  if (fd < 0) return -1;
  fds[n] = {fd, events, 0};
  return n++;
}

void ReadPipe(int& fd, std::string& sink) {
  char buf[65536];
  // Ends with EAGAIN once the pipe is drained, so a blocking descriptor would hang here.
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

void WritePipe(int& fd, std::string& pending) {
  if (!pending.empty()) {
    ssize_t put = write(fd, pending.data(), pending.size());
    if (put > 0)
      pending.erase(0, static_cast<size_t>(put));
    else if (put < 0 && errno != EAGAIN && errno != EINTR)
      pending.clear();
  }
  // With nothing to send, the first call closes the pipe and so gives the child its end of input.
  if (pending.empty()) CloseFd(fd);
}

void KillGroup(pid_t pid) {
  kill(-pid, SIGKILL);
  // Reaches the child even when it does not lead a group yet.
  kill(pid, SIGKILL);
}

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

ExitStatus FromWaitStatus(int waitStatus) {
  ExitStatus status;
  status.finished = true;
  if (WIFEXITED(waitStatus)) {
    status.exited = true;
    status.code = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    status.signal = WTERMSIG(waitStatus);
  }
  return status;
}

ExecArgs::ExecArgs(std::vector<std::string> a, std::vector<std::string> e)
    : argvStorage(std::move(a)), envpStorage(std::move(e)) {
  if (argvStorage.empty()) throw std::runtime_error("empty argv");
  // These pointers lead into the stored strings, which must stay unchanged from here on.
  for (auto& s : argvStorage) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : envpStorage) envp.push_back(s.data());
  envp.push_back(nullptr);
}

void ExecChild(const ExecArgs& args, int errorFd) {
  // Ignored signals and the signal mask survive exec, so the setting of IgnoreSigpipe would
  // otherwise pass to the program.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvpe(args.argv[0], args.argv.data(), args.envp.data());
  int err = errno;
  ssize_t ignored = write(errorFd, &err, sizeof err);
  (void)ignored;
  // Skips the exit handlers and stdio buffers inherited from the parent, which must not run or be
  // flushed twice.
  _exit(127);
}

int ReadExecError(int errorFd) {
  int err = 0;
  ssize_t n;
  do {
    // Returns 0 bytes once every write end is closed, so the parent has to close its own copy
    // first.
    n = read(errorFd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

std::string ExitStatus::Describe() const {
  if (!finished) return "still running";
  if (exited) return "exited with status " + std::to_string(code);
  return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

void PrintTo(const ExitStatus& status, std::ostream* os) { *os << status.Describe(); }

}  // namespace e2e
