/*
 * Runs a child program on three pipes and moves its input and output from a single poll loop, so
 * neither side blocks the other on a full pipe. Sending, waiting for text and finishing each
 * repeat that round until their condition holds or a deadline passes. Bytes queue in pending_
 * until the pipe takes them, and a descriptor of -1 marks a stream as over. The run has ended once
 * the child is reaped and both outputs are closed.
 */
#include "support/redirected_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace e2e {

ScriptedRun::ScriptedRun(const RedirectOptions& options) : pending_(options.stdinBytes) {
  IgnoreSigpipe();
  ExecArgs args(options.argv, BuildEnvironment(options.env, options.faketime, std::string()));
  int in[2], out[2], err[2], execErr[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) ||
      pipe2(execErr, O_CLOEXEC)) {
    throw SystemError("pipe");
  }
  pid_ = fork();
  if (pid_ < 0) throw SystemError("fork");
  if (pid_ == 0) {
    // A session of its own has no controlling terminal.
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecChild(args, execErr[1]);
  }
  // The parent must drop the child's ends: a write end left open here would keep the outputs from
  // ever reaching end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(execErr[1]);
  const int execErrno = ReadExecError(execErr[0]);
  close(execErr[0]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  SetFlags(in_, true);
  SetFlags(out_, true);
  SetFlags(err_, true);
  // A throwing constructor skips the destructor, so the pipes are closed and the child reaped
  // here.
  if (execErrno != 0) {
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    throw SystemError("cannot run " + options.argv[0], execErrno);
  }
  pidfd_ = PidfdOpen(pid_);
}

ScriptedRun::~ScriptedRun() {
  // Once reaped, the pid may belong to another process, so it must not be signalled again.
  if (!reaped_) {
    KillGroup(pid_);
    waitpid(pid_, nullptr, 0);
  }
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  CloseFd(pidfd_);
}

void ScriptedRun::TryReap() {
  if (reaped_) return;
  pid_t r;
  do {
    r = waitpid(pid_, &waitStatus_, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) reaped_ = true;
}

void ScriptedRun::Pump(int waitMs) {
  if (in_ >= 0 && pending_.empty() && closeInput_) CloseFd(in_);
  pollfd fds[4];
  int n = 0;
  // With nothing pending the input is left out, since a writable pipe would make poll return at
  // once and the loop spin.
  const int iIn = Watch(fds, n, pending_.empty() ? -1 : in_, POLLOUT);
  const int iOut = Watch(fds, n, out_, POLLIN);
  const int iErr = Watch(fds, n, err_, POLLIN);
  const int iPid = Watch(fds, n, reaped_ ? -1 : pidfd_, POLLIN);
  // Without a pidfd the end is looked for every 20 ms.
  const int wait = (!reaped_ && pidfd_ < 0) ? std::min(waitMs, 20) : waitMs;
  const int r = poll(fds, n, wait);
  if (r < 0 && errno != EINTR) throw SystemError("poll");
  if (r > 0 && iIn >= 0 && fds[iIn].revents) {
    const ssize_t put = write(in_, pending_.data(), pending_.size());
    if (put > 0) {
      // A write may be partial: if 4 of 10 bytes go in, the other 6 wait for the next round.
      pending_.erase(0, static_cast<size_t>(put));
    } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
      // The reader has gone: what is left can never be read.
      pending_.clear();
      CloseFd(in_);
    }
    if (closeInput_ && pending_.empty()) CloseFd(in_);
  }
  if (r > 0 && iOut >= 0 && fds[iOut].revents) ReadPipe(out_, stdout_);
  if (r > 0 && iErr >= 0 && fds[iErr].revents) ReadPipe(err_, stderr_);
  if (pidfd_ < 0 || (r > 0 && iPid >= 0 && fds[iPid].revents)) TryReap();
}

bool ScriptedRun::Send(const std::string& bytes, int timeoutMs) {
  if (in_ < 0 || closeInput_) return false;
  pending_ += bytes;
  const auto deadline = DeadlineIn(timeoutMs);
  while (!pending_.empty() && in_ >= 0 && MsLeft(deadline) > 0) Pump(MsLeft(deadline));
  // A failed write also empties pending_, so only an input still open proves delivery. After a
  // timeout the remainder stays queued and later rounds still write it.
  return pending_.empty() && in_ >= 0;
}

void ScriptedRun::CloseInput() {
  closeInput_ = true;
  if (pending_.empty()) CloseFd(in_);
}

bool ScriptedRun::ReadUntil(const std::string& text, size_t count, int timeoutMs) {
  auto holds = [&] {
    size_t n = 0;
    // Stepping by one counts overlapping matches, so "aa" occurs twice in "aaa". The search covers
    // all output since the start.
    for (size_t at = stdout_.find(text); at != std::string::npos && n < count;
         at = stdout_.find(text, at + 1))
      ++n;
    return n >= count;
  };
  const auto deadline = DeadlineIn(timeoutMs);
  while (!holds() && out_ >= 0 && MsLeft(deadline) > 0) Pump(std::min(MsLeft(deadline), 10));
  return holds();
}

ExitStatus ScriptedRun::Finish(int timeoutMs) {
  CloseInput();
  const auto deadline = DeadlineIn(timeoutMs);
  while (!Ended() && MsLeft(deadline) > 0) Pump(MsLeft(deadline));
  if (out_ >= 0) ReadPipe(out_, stdout_);
  if (err_ >= 0) ReadPipe(err_, stderr_);
  // A reaped child keeps its real status even if the deadline passed with an output still open.
  if (reaped_) return FromWaitStatus(waitStatus_);
  KillGroup(pid_);
  waitpid(pid_, nullptr, 0);
  reaped_ = true;
  if (out_ >= 0) ReadPipe(out_, stdout_);
  if (err_ >= 0) ReadPipe(err_, stderr_);
  return ExitStatus{};
}

RedirectedRun RunRedirected(const RedirectOptions& options) {
  ScriptedRun child(options);
  RedirectedRun run;
  run.status = child.Finish(options.timeoutMs);
  run.stdoutBytes = child.stdoutBytes();
  run.stderrBytes = child.stderrBytes();
  return run;
}

}  // namespace e2e
