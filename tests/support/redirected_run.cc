/*
 * Forks a child onto three pipes, learns over a fourth whether exec worked, then feeds input,
 * collects both outputs and reaps the child in one poll loop. Serving the pipes together keeps a
 * child that fills one of them from blocking against the parent. The loop ends when the child is
 * reaped and both outputs are closed, or at the deadline.
 */
#include "support/redirected_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace e2e {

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
  // The parent drops its copies of the child's ends; a write end left open here would keep that
  // pipe from ever reaching end of file.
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
    // A pidfd stays readable after the exit, so watching it once reaped would make poll return at
    // once.
    const int iPid = Watch(fds, n, reaped ? -1 : pidfd, POLLIN);
    // Without a pidfd no event reports the exit, so the wait is capped: 5000 ms left gives 20, 7
    // left gives 7.
    int wait = (!reaped && pidfd < 0) ? std::min(left, 20) : left;
    int r = poll(fds, n, wait);
    if (r < 0 && errno != EINTR) throw SystemError("poll");
    if (r > 0 && iIn >= 0 && fds[iIn].revents) WritePipe(inFd, pending);
    if (r > 0 && iOut >= 0 && fds[iOut].revents) ReadPipe(outFd, run.stdoutBytes);
    if (r > 0 && iErr >= 0 && fds[iErr].revents) ReadPipe(errFd, run.stderrBytes);
    if (pidfd < 0 || (r > 0 && iPid >= 0 && fds[iPid].revents)) tryReap();
  }
  // A child already reaped keeps its real exit status, even when the deadline passed because a
  // descendant still held an output open.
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
