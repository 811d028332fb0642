/*
 * Runs a program on a pseudo-terminal and plays the terminal's part: output read from the master
 * goes to an emulator, whose screen the tests inspect, and typed bytes go back the other way.
 * Launch sets up the terminal, the pipes and the child; after that nothing moves by itself, and
 * PumpOnce carries the traffic whenever a sending or waiting method calls it. Reap notes the end
 * of the program, saves the terminal settings and drains the remaining output. The session holds
 * the slave open until then, so the settings can be read while the program runs and after it has
 * gone.
 */
#include "support/pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

/// How long the end of output may take to come through once the program has
/// gone; only a process that outlives it and keeps the terminal open (never
/// bookquiz) makes the drain wait this long.
constexpr int kDrainLimitMs = 2000;

// The # flag adds the 0x prefix except for zero: 31 gives "0x1f", 0 gives "0".
std::string Hex(unsigned long v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%#lx", v);
  return buf;
}

}  // namespace

::testing::AssertionResult SameTerminalSettings(const termios& want, const termios& got) {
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
  return ::testing::AssertionFailure() << "terminal settings differ:" << diff.str();
}

// --- PtySession --------------------------------------------------------------

std::unique_ptr<PtySession> PtySession::Start(const PtyOptions& options) {
  // Launch runs on a fully constructed object, so when it throws, the destructor still releases
  // the descriptors, the child and the clock files the session already holds.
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
  terminal_ =
      std::make_unique<Emulator>(rows_, cols_, EmulatorOptions{.altScreen = options.altScreen});
  terminal_->Feed(options.initialScreen);
  // Answers, bells and scrolling caused by the initial screen are dropped: the program did not
  // cause them and must not receive replies to questions it never asked.
  terminal_->TakeAnswers();
  terminal_->bells = 0;
  terminal_->scrolledLines = 0;

  if (options.faketime) {
    char dir[] = "/tmp/bookquiz-e2e-XXXXXX";
    if (!mkdtemp(dir)) throw SystemError("mkdtemp");
    clockDir_ = dir;
    clockFile_ = clockDir_ + "/clock";
    // Needs clockFile_ to be set, and comes before the fork so that the clock exists when the
    // program starts.
    SetFakeTime(*options.faketime);
  }
  // Built before the fork, since memory allocation in a forked child can deadlock when the parent
  // has other threads.
  ExecArgs args(options.argv, BuildEnvironment(options.env, options.faketime, clockFile_));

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
    // Lets the kernel's own line editing erase a whole UTF-8 character instead of one byte.
    // Settings given by the test are taken as they are.
    initialSettings_.c_iflag |= IUTF8;
  }
  if (tcsetattr(slave_, TCSANOW, &initialSettings_) != 0) {
    throw SystemError("tcsetattr");
  }
  // Read back what the kernel kept, so that comparisons start from it.
  tcgetattr(slave_, &initialSettings_);

  // An end left at -1 marks a pipe that was not asked for. Close-on-exec keeps the original
  // descriptors out of the program; the copies dup2 makes on 0 and 1 do not inherit that flag and
  // stay open.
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
    // Has to follow login_tty, which puts the terminal on 0 to 2 and would overwrite these
    // redirections.
    if (inPipe[0] >= 0) dup2(inPipe[0], 0);
    if (outPipe[1] >= 0) dup2(outPipe[1], 1);
    ExecChild(args, errPipe[1]);
  }
  // The parent's copies of the child's ends must go: while a write end is open here, reading that
  // pipe cannot reach its end.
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
    // Collects the failed child here, so the destructor finds it finished and does not signal its
    // process id.
    Reap(/*block=*/true);
    throw SystemError("cannot run " + options.argv[0], err);
  }
  pidfd_ = PidfdOpen(pid_);
}

PtySession::~PtySession() {
  // Killed first, as the blocking wait could otherwise last forever. The descriptors are closed
  // afterwards because Reap still drains through them.
  if (pid_ > 0 && !status_.finished) {
    KillGroup(pid_);
    Reap(/*block=*/true);
  }
  CloseFd(pidfd_);
  CloseFd(master_);
  CloseFd(slave_);
  CloseFd(stdinPipe_);
  CloseFd(stdoutPipe_);
  if (!clockFile_.empty()) {
    unlink(clockFile_.c_str());
    // The temporary file is left over if a clock update failed halfway, and rmdir removes only an
    // empty directory.
    unlink((clockFile_ + ".new").c_str());
  }
  if (!clockDir_.empty()) rmdir(clockDir_.c_str());
}

void PtySession::Reap(bool block) {
  // Once collected, the process id may belong to another process, so it is not waited for again.
  if (pid_ <= 0 || status_.finished) return;
  int waitStatus = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &waitStatus, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    // Set before the drain below: PumpOnce then sees a finished program and does not call Reap
    // again from inside it.
    status_ = FromWaitStatus(waitStatus);
    // Settings can no longer change; keep them, then let go of the slave
    // so that the master reports the end of output once all of it is read.
    termios now{};
    if (slave_ >= 0 && tcgetattr(slave_, &now) == 0) finalSettings_ = now;
    CloseFd(slave_);
    DrainAfterExit();
  }
}

void PtySession::Feed(const char* bytes, size_t len) {
  terminal_->Feed(std::string_view(bytes, len));
  // Taken out even when they are not wanted, so that they do not pile up in the emulator. Wanted
  // ones are queued here and written by a later round of PumpOnce.
  std::string answers = terminal_->TakeAnswers();
  if (answerQueries_) toTerminal_ += answers;
}

// Does one round of traffic, waiting at most `waitMs` for something to happen. The result tells
// whether terminal output was read; bytes from the stdout pipe do not count.
bool PtySession::PumpOnce(int waitMs) {
  pollfd fds[4];
  int n = 0;
  // Room to write is asked for only when bytes are queued; a master that is ready to take input
  // would otherwise end each poll at once.
  const int iMaster =
      Watch(fds, n, master_, static_cast<short>(POLLIN | (toTerminal_.empty() ? 0 : POLLOUT)));
  const int iOut = Watch(fds, n, stdoutPipe_, POLLIN);
  const int iIn = Watch(fds, n, stdinPipe_, POLLOUT);
  bool running = pid_ > 0 && !status_.finished;
  const int iPid = Watch(fds, n, running ? pidfd_ : -1, POLLIN);
  // Without a pidfd the end of the program is noticed by polling for it.
  if (running && pidfd_ < 0) waitMs = std::min(waitMs, 20);
  int r = poll(fds, n, waitMs);
  // An interrupted poll counts as a round in which nothing happened; callers loop on their own
  // deadlines.
  if (r < 0 && errno != EINTR) throw SystemError("poll");

  bool gotOutput = false;
  if (r > 0 && iMaster >= 0) {
    if (fds[iMaster].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[65536];
      // Reads until the master has no more, which relies on its being non-blocking.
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
      // The kernel may take just a part: of 10 queued bytes, 4 written leave 6 for the next round.
      // On a lasting error the queue is dropped, so that Send does not wait for it.
      ssize_t put = write(master_, toTerminal_.data(), toTerminal_.size());
      if (put > 0)
        toTerminal_.erase(0, static_cast<size_t>(put));
      else if (put < 0 && errno != EAGAIN && errno != EINTR)
        toTerminal_.clear();
    }
  }
  if (r > 0 && iOut >= 0 && (fds[iOut].revents & (POLLIN | POLLHUP | POLLERR))) {
    ReadPipe(stdoutPipe_, stdoutBytes_);
  }
  if (r > 0 && iIn >= 0 && (fds[iIn].revents & (POLLOUT | POLLERR | POLLHUP))) {
    WritePipe(stdinPipe_, stdinPending_);
  }
  // Comes after the reads above. Output that Reap drains reaches the screen but is not counted in
  // this round's result.
  if (running && (pidfd_ < 0 || (r > 0 && (fds[iPid].revents & POLLIN)))) {
    Reap(/*block=*/false);
  }
  return gotOutput;
}

void PtySession::DrainAfterExit() {
  // The program is gone and the slave closed: the master reads what is
  // still in flight and then EIO; a pipe reads to its end.
  auto deadline = DeadlineIn(kDrainLimitMs);
  // Both streams must end, in whatever order; the time limit covers the two together.
  while ((master_ >= 0 && !masterEof_) || stdoutPipe_ >= 0) {
    int left = MsLeft(deadline);
    if (left == 0) break;
    PumpOnce(left);
  }
  CloseFd(stdinPipe_);
}

// More than a query: the call that notices the end also drains the last output, so once this gives
// false the screen is as final as the drain could make it.
bool PtySession::Running() {
  if (!status_.finished) Reap(/*block=*/false);
  return !status_.finished;
}

void PtySession::Pump(int ms) {
  // The loop tests at its end, so even 0 ms gives one round.
  auto deadline = DeadlineIn(ms);
  do {
    PumpOnce(MsLeft(deadline));
  } while (MsLeft(deadline) > 0 && Running());
}

void PtySession::Send(std::string_view bytes) {
  if (!Running()) {
    ADD_FAILURE() << "cannot type into a program that has ended (" << status_.Describe() << ")";
    return;
  }
  toTerminal_.append(bytes);
  auto deadline = DeadlineIn(kDefaultTimeoutMs);
  // Waits until the terminal has taken the bytes, which does not mean the program has read them.
  // After a timeout the rest stays queued, and later rounds still try to write it.
  while (!toTerminal_.empty() && Running()) {
    int left = MsLeft(deadline);
    if (left == 0) {
      ADD_FAILURE() << "the program did not take " << toTerminal_.size() << " typed bytes in time";
      return;
    }
    PumpOnce(left);
  }
}

void PtySession::Press(VTermKey key, VTermModifier mod) { Send(terminal_->KeyBytes(key, mod)); }

void PtySession::Type(char32_t ch, VTermModifier mod) { Send(terminal_->CharacterBytes(ch, mod)); }

void PtySession::Kill(int signal) {
  // The negative id signals the whole process group. login_tty made the child a session leader, so
  // its group has the same number as its process.
  if (Running()) kill(-pid_, signal);
}

void PtySession::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator changes first, so that what the program draws in reply to the signal meets a
  // screen of the new size.
  terminal_->Resize(rows, cols);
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
    // The inner block closes the stream, and so writes out its buffer, before the rename.
    std::ofstream f(tmp, std::ios::trunc);
    f << faketime << "\n";
    if (!f) throw std::runtime_error("cannot write " + tmp);
  }
  // Atomic, so the program never reads a half-written clock.
  if (rename(tmp.c_str(), clockFile_.c_str()) != 0) throw SystemError("rename");
}

::testing::AssertionResult PtySession::WaitFor(const std::function<bool()>& pred,
                                               const std::string& what, int timeoutMs) {
  auto deadline = DeadlineIn(timeoutMs);
  for (;;) {
    // Tested before the deadline is looked at, so output that came in the last round still counts.
    if (pred()) return ::testing::AssertionSuccess();
    if (!Running()) {
      // Running() may just have drained the final output, so the condition can hold now though it
      // did not a moment ago.
      if (pred()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "the program ended (" << status_.Describe() << ") without showing " << what << "\n"
             << Dump();
    }
    int left = MsLeft(deadline);
    if (left == 0) break;
    PumpOnce(left);
  }
  return ::testing::AssertionFailure()
         << "timed out after " << timeoutMs << " ms waiting for " << what << "\n"
         << Dump();
}

::testing::AssertionResult PtySession::WaitForText(int row, int col, const std::string& text,
                                                   int timeoutMs) {
  // The text's length in cells: one per code point (no wide glyphs here).
  int cells = 0;
  // Skips UTF-8 continuation bytes, which have the form 10xxxxxx: "é" is C3 A9, and only C3
  // counts, giving one cell.
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  std::ostringstream what;
  what << "\"" << text << "\" at row " << row << ", column " << col;
  return WaitFor([&] { return Text(row, col, cells) == text; }, what.str(), timeoutMs);
}

::testing::AssertionResult PtySession::WaitForScreenText(const std::string& text, int timeoutMs) {
  return WaitFor(
      [&] {
        for (int r = 1; r <= rows_; ++r) {
          // The text has to lie within one row; a phrase wrapped onto the next is not found.
          if (RowText(r).find(text) != std::string::npos) return true;
        }
        return false;
      },
      "\"" + text + "\" on the screen", timeoutMs);
}

::testing::AssertionResult PtySession::WaitUntilIdle(int quietMs, int timeoutMs) {
  auto deadline = DeadlineIn(timeoutMs);
  auto quietUntil = DeadlineIn(quietMs);
  for (;;) {
    // A program that has ended counts as idle.
    if (!Running()) return ::testing::AssertionSuccess();
    int left = MsLeft(deadline);
    int quietLeft = MsLeft(quietUntil);
    if (quietLeft == 0) return ::testing::AssertionSuccess();
    if (left == 0) break;
    // Terminal output restarts the quiet period: with 50 ms asked for, output at 30 ms moves its
    // end to about 80 ms. The overall deadline stays put.
    if (PumpOnce(std::min(left, quietLeft))) quietUntil = DeadlineIn(quietMs);
  }
  return ::testing::AssertionFailure() << "the program kept writing for " << timeoutMs << " ms\n"
                                       << Dump();
}

ExitStatus PtySession::WaitForExit(int timeoutMs) {
  auto deadline = DeadlineIn(timeoutMs);
  while (Running()) {
    int left = MsLeft(deadline);
    if (left == 0) break;
    PumpOnce(left);
  }
  // After a timeout the program is still running and `finished` is false, so callers must check it
  // before using the rest.
  return status_;
}

Cell PtySession::CellAt(int row, int col) const {
  Cell cell;
  // Rows and columns count from 1. A position off the screen fails the test but still returns a
  // default cell, so the test goes on.
  if (row < 1 || row > rows_ || col < 1 || col > cols_) {
    ADD_FAILURE() << "cell (" << row << ", " << col << ") is off the " << rows_ << "x" << cols_
                  << " screen";
    return cell;
  }
  return terminal_->ReadCell(row, col);
}

std::string PtySession::Text(int row, int col, int length) const {
  return terminal_->Text(row, col, length);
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
  os << "screen " << rows_ << "x" << cols_ << ", cursor at (" << c.row << ", " << c.col << ") "
     << (c.visible ? "shown" : "hidden") << " " << c.shape << (c.blinking ? " blinking" : "")
     << ", pen PC " << pen.PcForeground() << " on " << pen.PcBackground() << ", bells "
     << bellCount() << "\n";
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    snprintf(label, sizeof label, "%2d|", r);
    os << label << RowText(r) << "|\n";
  }
  return os.str();
}

termios PtySession::CurrentSettings() const {
  termios t{};
  // While the slave is open the kernel is asked afresh; Reap closes it and leaves the copy it took
  // at the end.
  if (slave_ >= 0) {
    tcgetattr(slave_, &t);
    return t;
  }
  return finalSettings_;
}

}  // namespace e2e
