// bookquiz_bench: what bookquiz costs, each figure beside a yardstick
// measured in the same run.
//
//   bookquiz_bench [--runs N] [--questions N] [--bookquiz PATH] [--keep]
//                  [--document PATH] [--check-document]
//
// In a pseudo-terminal read back through libvterm, with the clock frozen so
// that every run draws the same books:
//   - the bytes and write calls (counted by strace) of every kind of frame:
//     the first question, a typed character, a paste of 16, Backspace, Left,
//     the verdict, the next question, a refused line, a scroll, the end,
//     the break and the end after it; and of a 10-question session typed
//     key by key; each against the fewest bytes that give the same cells,
//     colours and cursor (computed from the screens read back, and replayed
//     through a fresh emulator to prove them);
//   - exec to the first prompt waiting for a key, and the peak resident
//     memory then, against minimal_first_screen writing the same screen.
// In a pseudo-terminal of its own, read without an emulator:
//   - the time from a typed key to the first byte of its echo, against
//     raw_echo (raw mode, a read and a write a key), keys sent to the two
//     in turn; and the system calls one typed key costs (strace).
// With both standard handles redirected to files:
//   - instructions (callgrind) for start-up and one question, and for ten
//     more, against minimal_loop, which reads the same input and writes the
//     same bytes;
//   - questions per second over a long scripted run against minimal_loop
//     and against reference_quiz.py, the quiz written plainly in Python,
//     all three checked to write the same bytes.
//
// Prints a table in the form doc/benchmarks.md quotes it, then compares
// the figures that are the same in every run (bytes, write calls, and the
// instruction counts of a Release build) with the document's table and
// names every row that no longer matches.  The figures never decide the
// exit status: it is 0 when the table could be made, 1 when the program
// could not be run at all.  --check-document measures the terminal
// session's bytes and write calls alone and exits with 1 when the
// document does not match them (a ctest test runs it so).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"
#include "screen_reference.h"
#include "terminal_bytes.h"

#ifndef MINIMAL_FIRST_SCREEN
#error "MINIMAL_FIRST_SCREEN must name the minimal start-up program"
#endif
#ifndef MINIMAL_LOOP
#error "MINIMAL_LOOP must name the minimal redirected loop"
#endif
#ifndef RAW_ECHO
#error "RAW_ECHO must name the raw echo program"
#endif
#ifndef REFERENCE_QUIZ
#error "REFERENCE_QUIZ must name the Python reference quiz"
#endif
#ifndef BENCH_DOCUMENT
#error "BENCH_DOCUMENT must name the document that quotes the table"
#endif
#ifndef BENCH_BUILD_TYPE
#error "BENCH_BUILD_TYPE must name the build type"
#endif

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int runs = 21;
  int questions = 100000;
  bool keep = false;
  std::string bookquiz = e2e::BookquizPath();
  std::string document = BENCH_DOCUMENT;
  bool checkDocument = false;
};

/// The instant every frozen run stands at, as libfaketime takes it.
std::string FrozenInstant() { return e2e::FrozenClock(13, 45, 27, 38); }

void Progress(const std::string& what) { std::cerr << "bench: " << what << std::endl; }

std::string FindTool(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

using e2e::ReadFile;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Fixed(double v, int digits) {
  if (std::isnan(v)) return "n/a";
  char buf[64];
  snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::string Ratio(double a, double b) {
  if (std::isnan(a) || std::isnan(b) || b == 0) return "n/a";
  return Fixed(a / b, 2) + "x";
}

std::string Thousands(long long v) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  std::string out = v < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// --- write calls, from an strace log -------------------------------------------

/// strace's command line up to the program it runs: every write call of
/// the program and its children logged to `log`, with the file it went to.
std::vector<std::string> StraceWrites(const std::string& strace, const std::string& log) {
  return {strace, "-f", "-qq", "-y", "-s", "0", "-e", "trace=write,writev,pwrite64,pwritev",
          "-o",   log};
}

/// Write calls, as strace logged them so far.
struct WriteTally {
  long calls = 0;
  long bytes = 0;
  std::vector<long> sizes;
};

bool IsTerminalPath(const std::string& path) {
  return path.rfind("/dev/pts/", 0) == 0 || path.rfind("/dev/tty", 0) == 0 ||
         path.rfind("/dev/console", 0) == 0;
}

/// Lines look like `PID write(1</dev/pts/3>, ""..., 13)   = 13`, the PID
/// padded with blanks to five columns; a call cut in two by another
/// process's call ends in `<unfinished ...>` and goes on in a
/// `PID <... write resumed>) = 13` line.
WriteTally TallyWrites(const std::string& logPath,
                       const std::function<bool(const std::string&)>& counted = IsTerminalPath) {
  WriteTally t;
  std::ifstream f(logPath);
  std::string line;
  std::map<std::string, bool> pendingToTerminal;  // by pid
  auto resultOf = [](const std::string& l) -> long {
    // strace pads before the "=" to line results up.
    size_t close = l.rfind(')');
    size_t eq = close == std::string::npos ? close : l.find('=', close);
    if (eq == std::string::npos) return -1;
    return strtol(l.c_str() + eq + 1, nullptr, 10);
  };
  while (std::getline(f, line)) {
    size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string pid = line.substr(0, sp);
    // Below 10000 the PID is followed by more than one blank.
    const size_t call = line.find_first_not_of(' ', sp);
    if (call == std::string::npos) continue;
    std::string rest = line.substr(call);
    bool toTerminal = false;
    if (rest.rfind("<... ", 0) == 0) {
      auto it = pendingToTerminal.find(pid);
      if (it == pendingToTerminal.end()) continue;
      toTerminal = it->second;
      pendingToTerminal.erase(it);
    } else {
      size_t open = rest.find('(');
      if (open == std::string::npos) continue;
      std::string name = rest.substr(0, open);
      if (name.rfind("write", 0) != 0 && name.rfind("pwrite", 0) != 0) continue;
      size_t lt = rest.find('<', open), gt = rest.find('>', open);
      if (lt == std::string::npos || gt == std::string::npos || gt < lt) continue;
      toTerminal = counted(rest.substr(lt + 1, gt - lt - 1));
      if (rest.find("<unfinished ...>") != std::string::npos) {
        pendingToTerminal[pid] = toTerminal;
        continue;
      }
    }
    if (!toTerminal) continue;
    long n = resultOf(rest);
    if (n < 0) continue;
    ++t.calls;
    t.bytes += n;
    t.sizes.push_back(n);
  }
  return t;
}

// --- the session in a pseudo-terminal ------------------------------------------

/// One waiting point: the program shows `what` and waits for a key.
struct Step {
  std::string what;
  std::function<void(e2e::PtySession&)> act;
  std::function<bool(e2e::PtySession&)> ready;
};

struct Phase {
  std::string name;
  bool measured = false;
  std::string error;
  std::string bytes;      ///< what reached the terminal
  std::string reference;  ///< the fewest bytes for the same pictures
  std::string replay;     ///< "" when the reference replays to the pictures
  long writes = -1;       ///< write calls to the terminal; -1: not counted
  long writeBytes = -1;
  long largestWrite = -1;
  bool ending = false;  ///< the run's end: the pen given back too
};

bool PromptWaiting(e2e::PtySession& s) {
  return s.Text(8, 15, 11) == "What is the" && s.Text(10, 25, 21) == e2e::kAnswerPrompt &&
         e2e::CursorShownAt(s, 10, 46);
}

bool AgainWaiting(e2e::PtySession& s) {
  return s.Text(22, 15, 34) == e2e::kAgainPrompt && e2e::CursorShownAt(s, 22, 49);
}

bool RowBlank(e2e::PtySession& s, int row) {
  return s.RowText(row).find_first_not_of(' ') == std::string::npos;
}

/// A question after another: the verdict and the go-again question gone.
bool NextQuestionWaiting(e2e::PtySession& s) {
  return PromptWaiting(s) && RowBlank(s, 20) && RowBlank(s, 22);
}

/// The first step of a run: the first question, waiting for its answer.
Step FirstQuestion() {
  return {"the first question waiting for its answer", nullptr, PromptWaiting};
}

/// `keys` end the answer's line: the verdict and the go-again question.
Step GoAgainAfter(const std::string& keys) {
  return {"the go-again question", [keys](e2e::PtySession& s) { s.Send(keys); }, AgainWaiting};
}

class TerminalRun {
 public:
  /// `quietMs`: how long the terminal must stay quiet after a step before
  /// its screen is read.
  TerminalRun(const std::string& program, const std::string& strace, const std::string& work,
              int quietMs = 150)
      : quietMs_(quietMs) {
    e2e::PtyOptions o;
    o.argv = {program};
    std::string frozen = FrozenInstant();
    auto faketime = e2e::FaketimeLibrary();
    if (!strace.empty()) {
      log_ = work + "/strace.log";
      o.argv = StraceWrites(strace, log_);
      if (faketime) {
        // The preload goes to bookquiz only, not to strace.
        o.argv.insert(o.argv.end(), {"-E", "LD_PRELOAD=" + *faketime});
        o.env = {{"FAKETIME", frozen}, {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
      }
      o.argv.push_back(program);
    } else if (faketime) {
      o.faketime = frozen;
    }
    session_ = e2e::PtySession::Start(o);
    before_ = FreshPicture(session_->rows(), session_->cols());
  }

  bool countingWrites() const { return !log_.empty(); }

  /// Runs the steps one after the other; the phase's bytes, write calls and
  /// reference cover them all.
  Phase Run(const std::string& name, const std::vector<Step>& steps) {
    Phase p;
    p.name = name;
    if (broken_) {
      p.error = "not reached";
      return p;
    }
    size_t start = session_->output().size();
    WriteTally tallyStart = Tally();
    // The reference is drawn step by step in an emulator that has seen what
    // the program wrote so far, so that each step starts from the pen and
    // cursor the reference itself left.
    e2e::Emulator replay(session_->rows(), session_->cols(), kReplayTerminal);
    replay.Feed(std::string_view(session_->output()).substr(0, start));
    TermPicture from = before_;
    for (const Step& step : steps) {
      if (step.act) {
        if (!session_->Running()) {
          p.error = "the program ended before: " + step.what;
          broken_ = true;
          return p;
        }
        step.act(*session_);
      }
      auto ok = session_->WaitFor([&] { return step.ready(*session_); }, step.what, 10000);
      if (ok) ok = session_->WaitUntilIdle(quietMs_, 10000);
      if (!ok) {
        p.error = ok.message();
        broken_ = true;
        return p;
      }
      TermPicture after = Snapshot(*session_);
      std::string ref = FewestBytes(from, after);
      p.reference += ref;
      replay.Feed(ref);
      TermPicture got = Picture(replay);
      std::string diff = PictureDifferences(after, got);
      if (!diff.empty() && p.replay.empty()) p.replay = step.what + ": " + diff;
      from = got;
      before_ = after;
    }
    p.measured = true;
    p.bytes = session_->output().substr(start);
    if (countingWrites()) {
      WriteTally now = CountWritesSince(tallyStart, p);
      p.largestWrite = 0;
      for (size_t i = tallyStart.sizes.size(); i < now.sizes.size(); ++i) {
        p.largestWrite = std::max(p.largestWrite, now.sizes[i]);
      }
    }
    return p;
  }

  /// Sends `keys` that end the program and waits for the end; the
  /// reference gives the terminal the picture it was left with, the pen
  /// included.
  Phase End(const std::string& name, const std::string& keys) {
    Phase p;
    p.name = name;
    p.ending = true;
    if (broken_ || !session_->Running()) {
      p.error = "not reached";
      return p;
    }
    size_t start = session_->output().size();
    WriteTally tallyStart = Tally();
    session_->Send(keys);
    e2e::ExitStatus status = session_->WaitForExit(10000);
    if (!status.ExitedWith(0)) {
      p.error = "did not end with status 0: " + status.Describe();
      return p;
    }
    p.measured = true;
    p.bytes = session_->output().substr(start);
    e2e::Emulator replay(session_->rows(), session_->cols(), kReplayTerminal);
    replay.Feed(std::string_view(session_->output()).substr(0, start));
    TermPicture after = Snapshot(*session_);
    p.reference = FewestBytes(Picture(replay), after, /*restorePen=*/true);
    replay.Feed(p.reference);
    p.replay = PictureDifferences(after, Picture(replay));
    if (p.replay.empty()) {
      const e2e::Cell pen = Picture(replay).pen;
      auto same = [](const e2e::Colour& x, const e2e::Colour& y) {
        return x.kind == y.kind && x.index == y.index && x.r == y.r && x.g == y.g && x.b == y.b;
      };
      if (!same(pen.fg, after.pen.fg) || !same(pen.bg, after.pen.bg) ||
          pen.bold != after.pen.bold || pen.blink != after.pen.blink ||
          pen.reverse != after.pen.reverse || pen.underline != after.pen.underline)
        p.replay = "the pen differs";
    }
    if (countingWrites()) CountWritesSince(tallyStart, p);
    return p;
  }

  e2e::PtySession& session() { return *session_; }
  const TermPicture& lastPicture() const { return before_; }

 private:
  WriteTally Tally() const { return log_.empty() ? WriteTally{} : TallyWrites(log_); }
  /// Puts the write calls and bytes since `start` into `p`; the tally now.
  WriteTally CountWritesSince(const WriteTally& start, Phase& p) const {
    // strace logs a call after it returned, possibly after the terminal
    // showed its bytes: waits, for at most two seconds, until the log has
    // as many bytes as the terminal received.
    WriteTally now = Tally();
    for (int waited = 0;
         waited < 2000 && now.bytes - start.bytes < static_cast<long>(p.bytes.size());
         waited += 20) {
      usleep(20000);
      now = Tally();
    }
    p.writes = now.calls - start.calls;
    p.writeBytes = now.bytes - start.bytes;
    return now;
  }

  const int quietMs_;
  std::unique_ptr<e2e::PtySession> session_;
  std::string log_;
  TermPicture before_;
  bool broken_ = false;
};

// --- processes with redirected handles -----------------------------------------

struct ChildRun {
  bool ok = false;
  std::string error;
  double seconds = NAN;
  long maxRssKb = -1;
};

std::vector<std::string> RedirectedEnvironment(bool frozen) {
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp", "LANG=C.UTF-8",
                                  "TZ=UTC"};
  if (frozen) {
    if (auto lib = e2e::FaketimeLibrary()) {
      env.push_back("LD_PRELOAD=" + *lib);
      env.push_back("FAKETIME=" + FrozenInstant());
      env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    }
  }
  return env;
}

/// Runs `argv` in a session of its own (no controlling terminal), standard
/// input from `in`, output to `out`, errors to `err`; times it from fork to
/// reaping and takes its peak resident memory from wait4.
ChildRun RunFiles(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& in, const std::string& out, const std::string& err) {
  ChildRun run;
  std::vector<char*> av, ev;
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  for (const auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);
  int inFd = open(in.c_str(), O_RDONLY | O_CLOEXEC);
  int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (inFd < 0 || outFd < 0 || errFd < 0) {
    run.error = "cannot open the run's files";
    return run;
  }
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execve(av[0], av.data(), ev.data());
    _exit(127);
  }
  close(inFd);
  close(outFd);
  close(errFd);
  if (pid < 0) {
    run.error = "fork failed";
    return run;
  }
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  run.maxRssKb = ru.ru_maxrss;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.ok = true;
  } else {
    run.error = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                  : "killed by signal " + std::to_string(WTERMSIG(status));
  }
  return run;
}

/// The scripted input of `questions` questions: each answered "genesis"
/// and followed by "y", the last by "n".
std::string Script(int questions) {
  std::string s;
  for (int q = 1; q <= questions; ++q) s += q < questions ? "genesis\ry\r" : "genesis\rn\r";
  return s;
}

/// Total instructions of a callgrind run, or -1.
long long CallgrindInstructions(const std::string& valgrind, const std::string& program,
                                const std::string& work, const std::string& input,
                                const std::string& tag) {
  std::string outFile = work + "/callgrind." + tag;
  ChildRun r = RunFiles({valgrind, "--tool=callgrind", "--callgrind-out-file=" + outFile, program},
                        RedirectedEnvironment(false), input, work + "/cg-out." + tag,
                        work + "/cg-err." + tag);
  if (!r.ok) return -1;
  std::ifstream f(outFile);
  std::string line;
  long long total = -1;
  while (std::getline(f, line)) {
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
      total = strtoll(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
  }
  return total;
}

long ProcStatusKb(pid_t pid, const char* field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::string want = std::string(field) + ":";
  while (std::getline(f, line)) {
    if (line.rfind(want, 0) == 0) return strtol(line.c_str() + want.size(), nullptr, 10);
  }
  return -1;
}

// --- echo latency -------------------------------------------------------------

/// A program on a pseudo-terminal of the benchmark's own, read without an
/// emulator, so that the time from a key to its echo is the program's and
/// the kernel's alone.
class EchoPty {
 public:
  EchoPty(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> av, ev;
    for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (const auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
    ev.push_back(nullptr);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      execve(av[0], av.data(), ev.data());
      _exit(127);
    }
  }
  ~EchoPty() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  EchoPty(const EchoPty&) = delete;
  EchoPty& operator=(const EchoPty&) = delete;

  bool ok() const { return pid_ > 0 && master_ >= 0; }
  /// Reads until `text` has come (5 s at most), then until nothing comes
  /// for `quietMs`; whether the text came.
  bool ReadUntil(const std::string& text, int quietMs) {
    std::string seen;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (seen.find(text) == std::string::npos && Clock::now() < deadline)
      if (!ReadFor(50, seen)) break;
    while (ReadFor(quietMs, seen)) {
    }
    return seen.find(text) != std::string::npos;
  }
  /// Microseconds from writing `key` to the first byte back (NAN after a
  /// second of nothing); what else the echo writes is read after it.
  double Echo(char key) {
    const auto t0 = Clock::now();
    if (write(master_, &key, 1) != 1) return NAN;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return NAN;
    const auto t1 = Clock::now();
    std::string rest;
    while (ReadFor(2, rest)) {
    }
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
  }

 private:
  /// One read within `ms`, appended to `to`; whether anything came.
  bool ReadFor(int ms, std::string& to) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    to.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
};

std::vector<std::string> TerminalEnvironment() {
  return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp", "LANG=C.UTF-8", "TZ=UTC",
          "TERM=xterm-256color"};
}

/// The system calls of one typed key, from strace's log of a program that
/// waits for a key on a pseudo-terminal: the calls that returned after the
/// key was typed, up to the next wait, which is still waiting.
std::vector<std::string> SystemCallsOfAKey(const std::string& strace, const std::string& program,
                                           const std::string& prompt, const std::string& log) {
  EchoPty run({strace, "-f", "-qq", "-o", log, program}, TerminalEnvironment());
  if (!run.ok() || !run.ReadUntil(prompt, 300)) return {};
  usleep(200000);  // strace writes a call to its log once the call returned
  std::string before = ReadFile(log);
  if (std::isnan(run.Echo('a'))) return {};
  usleep(300000);
  std::string after = ReadFile(log);
  // From the line of the wait that the key ended: strace writes a call's
  // name and arguments as it starts and its result as it returns.
  const size_t lastLine = before.rfind('\n');
  const size_t from = lastLine == std::string::npos ? 0 : lastLine + 1;
  std::vector<std::string> calls;
  std::istringstream lines(after.substr(std::min(from, after.size())));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" = ") == std::string::npos) continue;  // not returned yet
    // "pid name(arguments) = result", or "pid <... name resumed>) = result".
    const size_t resumed = line.find("<... ");
    size_t start = resumed != std::string::npos ? resumed + 5 : line.find(' ');
    if (start == std::string::npos) continue;
    start = line.find_first_not_of(' ', start);
    const size_t end = line.find_first_of("( ", start);
    if (start == std::string::npos || end == std::string::npos) continue;
    calls.push_back(line.substr(start, end - start));
  }
  return calls;
}

// --- the table ------------------------------------------------------------------

/// What a row's figures are.
enum class Kind {
  Measured,      ///< timings and memory: they move from run to run
  Exact,         ///< bytes and write calls: the same in every run
  Instructions,  ///< the same in every run of one build
};

struct Row {
  std::string figure, bookquiz, reference, ratio, target, met;
  Kind kind = Kind::Measured;
};

std::string TableLine(const Row& r) {
  return "| " + r.figure + " | " + r.bookquiz + " | " + r.reference + " | " + r.ratio + " | " +
         r.target + " | " + r.met + " |";
}

std::string Verdict(std::optional<bool> met) {
  if (!met) return "";
  return *met ? "yes" : "**no**";
}

/// The verdict on a figure beside its yardstick: none while either is
/// missing (NaN).
std::string Verdict(double figure, double yardstick, bool met) {
  if (std::isnan(figure) || std::isnan(yardstick)) return "";
  return Verdict(met);
}

void PrintTable(const std::vector<Row>& rows) {
  std::cout << "| Figure | bookquiz | Reference | Ratio | Target | Met |\n"
               "|---|---|---|---|---|---|\n";
  for (const Row& r : rows) std::cout << TableLine(r) << "\n";
}

/// The rows of the document's table of the terminal program (the first
/// table after its heading), by figure, as lines.
std::map<std::string, std::string> DocumentRows(const std::string& text) {
  std::map<std::string, std::string> rows;
  std::istringstream in(text);
  std::string line;
  bool inSection = false, inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      inSection = line == "## The terminal program";
      continue;
    }
    if (!inSection) continue;
    if (line.rfind("|", 0) == 0) {
      inTable = true;
      const size_t end = line.find(" | ", 2);
      if (line.rfind("| ", 0) == 0 && end != std::string::npos)
        rows[line.substr(2, end - 2)] = line;
    } else if (inTable) {
      break;
    }
  }
  return rows;
}

/// The cells of a table line, "| a | b |" giving a and b.
std::vector<std::string> CellsOf(const std::string& line) {
  std::vector<std::string> cells;
  size_t at = line.find("| ");
  while (at != std::string::npos) {
    const size_t end = line.find(" |", at + 2);
    if (end == std::string::npos) break;
    cells.push_back(line.substr(at + 2, end - at - 2));
    at = line.find("| ", end + 1);
  }
  return cells;
}

/// The number a cell starts with ("179,227" or "119,223 minimal loop"),
/// or -1.
double LeadingNumber(std::string cell) {
  cell.erase(std::remove(cell.begin(), cell.end(), ','), cell.end());
  if (cell.empty() || !std::isdigit(static_cast<unsigned char>(cell[0]))) return -1;
  return strtod(cell.c_str(), nullptr);
}

/// Whether a row of this run says what the document's line says: every
/// cell the same, where instruction counts may differ by 1 % (the real
/// clock's reading decides some of a question's work).
bool SameRow(const Row& r, const std::string& quoted) {
  if (r.kind != Kind::Instructions) return quoted == TableLine(r);
  const std::vector<std::string> want = CellsOf(quoted), got = CellsOf(TableLine(r));
  if (want.size() != got.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    const double a = LeadingNumber(want[i]), b = LeadingNumber(got[i]);
    if (i == 1 || i == 2) {
      if (a < 0 || b < 0 || std::fabs(a - b) > 0.01 * a) return false;
    } else if (i != 3 && want[i] != got[i]) {  // the ratio follows the counts
      return false;
    }
  }
  return true;
}

/// Compares the rows whose figures are the same in every run with the
/// document's; prints what differs.  Instruction counts are compared in a
/// Release build only, the build the document quotes.  Returns whether
/// everything compared matched.
bool MatchesDocument(const std::vector<Row>& rows, const std::string& path) {
  const std::string text = ReadFile(path);
  if (text.empty()) {
    std::cout << "\n" << path << ": cannot be read, not compared\n";
    return false;
  }
  const bool release = std::string(BENCH_BUILD_TYPE) == "Release";
  const std::map<std::string, std::string> quoted = DocumentRows(text);
  int compared = 0, instructionsLeft = 0;
  std::ostringstream differences;
  for (const Row& r : rows) {
    if (r.kind == Kind::Instructions && !release) ++instructionsLeft;
    if (r.kind == Kind::Measured || (r.kind == Kind::Instructions && !release)) continue;
    ++compared;
    const auto it = quoted.find(r.figure);
    if (it == quoted.end()) {
      differences << "- not in the document: " << TableLine(r) << "\n";
    } else if (!SameRow(r, it->second)) {
      differences << "- the document: " << it->second << "\n"
                  << "  this run:     " << TableLine(r) << "\n";
    }
  }
  std::cout << "\n";
  if (differences.str().empty()) {
    std::cout << path << ": its table has the " << compared
              << " figures that are the same in every run as this run has them"
              << (instructionsLeft == 0 ? ""
                                        : " (instruction counts not compared: a " +
                                              std::string(BENCH_BUILD_TYPE) + " build)")
              << "\n";
    return true;
  }
  std::cout << path << " no longer matches this run:\n" << differences.str();
  return false;
}

std::string WritesText(const Phase& p) {
  if (p.writes < 0) return "";
  return ", " + std::to_string(p.writes) + (p.writes == 1 ? " write" : " writes");
}

int Main(const Options& opt) {
  const std::string& bookquiz = opt.bookquiz;
  if (access(bookquiz.c_str(), X_OK) != 0) {
    std::cerr << "bench: no program at " << bookquiz << "\n";
    return 1;
  }
  char dir[] = "/tmp/bookquiz-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    std::cerr << "bench: cannot make a work directory\n";
    return 1;
  }
  const std::string work = dir;
  const std::string strace = FindTool("strace");
  const std::string valgrind = FindTool("valgrind");
  const bool frozen = e2e::FaketimeLibrary().has_value();
  std::vector<Row> rows;
  std::ostringstream notes;

  // ---- bytes on the wire --------------------------------------------------------
  Progress("terminal session" + std::string(strace.empty() ? "" : " under strace"));
  std::vector<Phase> phases;
  TermPicture firstScreen;
  std::string firstReference;
  bool firstOk = false;
  // The frames of one session: every kind the quiz draws.
  Phase session;  // the 10-question session, every key a step
  try {
    TerminalRun t(bookquiz, strace, work);
    phases.push_back(t.Run("Start: the first question", {FirstQuestion()}));
    firstOk = phases.back().measured;
    if (firstOk) {
      firstScreen = t.lastPicture();
      firstReference = phases.back().reference;
    }
    phases.push_back(t.Run("One typed character",
                           {{"\"g\" typed", [](e2e::PtySession& s) { s.Send("g"); },
                             [](e2e::PtySession& s) {
                               return s.Text(10, 46, 1) == "g" && e2e::CursorShownAt(s, 10, 47);
                             }}}));
    phases.push_back(
        t.Run("A paste of 16 characters",
              {{"16 characters pasted", [](e2e::PtySession& s) { s.Send("enesis 123456789"); },
                [](e2e::PtySession& s) {
                  return s.Text(10, 46, 17) == "genesis 123456789" && e2e::CursorShownAt(s, 10, 63);
                }}}));
    phases.push_back(t.Run("Backspace", {{"Backspace at the end of the line",
                                          [](e2e::PtySession& s) { s.Press(VTERM_KEY_BACKSPACE); },
                                          [](e2e::PtySession& s) {
                                            return s.Text(10, 46, 17) == "genesis 12345678 " &&
                                                   e2e::CursorShownAt(s, 10, 62);
                                          }}}));
    phases.push_back(
        t.Run("Left", {{"Left", [](e2e::PtySession& s) { s.Press(VTERM_KEY_LEFT); },
                        [](e2e::PtySession& s) { return e2e::CursorShownAt(s, 10, 61); }}}));
    phases.push_back(t.Run("The verdict and the go-again prompt", {GoAgainAfter("\r")}));
    phases.push_back(t.Run(
        "The next question",
        {{"the second question", [](e2e::PtySession& s) { s.Send("y\r"); }, NextQuestionWaiting}}));
    // A refused line puts the prompt three rows lower; from row 22 the
    // next one scrolls.
    auto refused = [](int promptRow) {
      return Step{"the prompt again on row " + std::to_string(promptRow),
                  [](e2e::PtySession& s) { s.Send("a,b\r"); },
                  [promptRow](e2e::PtySession& s) {
                    return s.Text(promptRow - 1, 1, 15) == "Redo from start" &&
                           s.Text(promptRow, 1, 21) == e2e::kAnswerPrompt &&
                           e2e::CursorShownAt(s, promptRow, 22);
                  }};
    };
    phases.push_back(t.Run("A refused line", {refused(13)}));
    t.Run("(refused lines down to row 22)", {refused(16), refused(19), refused(22)});
    phases.push_back(t.Run("A scroll (a refused line at the bottom)", {refused(24)}));
    t.Run("(the scrolled question answered)", {GoAgainAfter("genesis\r")});
    phases.push_back(t.End("The end (reply n)", "n\r"));

    std::filesystem::create_directories(work + "/b");
    // Without strace: the key after the break is sent once the program
    // waits for it, which is seen from its own process.
    TerminalRun b(bookquiz, "", work + "/b");
    b.Run("(the first question, for the break)", {FirstQuestion()});
    phases.push_back(b.Run("The break (Ctrl+C)", {{"the break and its key wait",
                                                   [](e2e::PtySession& s) { s.Send("\x03"); },
                                                   [](e2e::PtySession& s) {
                                                     return s.Text(11, 1, e2e::kHitAnyKey.size()) ==
                                                            e2e::kHitAnyKey;
                                                   }}}));
    e2e::WaitUntilReadingKeys(b.session());
    phases.push_back(b.End("The end after the break (a key)", " "));

    // Ten questions typed key by key: every frame of a played session.
    Progress("a 10-question session typed key by key");
    // Each key's frame goes out in one write before the program waits
    // again: the document's check reads the screens sooner.
    TerminalRun ten(bookquiz, "", work, opt.checkDocument ? 30 : 150);
    std::vector<Step> steps = {FirstQuestion()};
    const std::string answer = "genesis";
    for (int q = 1; q <= 10; ++q) {
      for (size_t k = 1; k <= answer.size(); ++k) {
        steps.push_back({"answer character " + std::to_string(k),
                         [c = answer[k - 1]](e2e::PtySession& s) { s.Send(std::string(1, c)); },
                         [prefix = answer.substr(0, k), k](e2e::PtySession& s) {
                           return s.Text(10, 46, prefix.size()) == prefix &&
                                  e2e::CursorShownAt(s, 10, 46 + static_cast<int>(k));
                         }});
      }
      steps.push_back(GoAgainAfter("\r"));
      const std::string reply = q < 10 ? "y" : "n";
      steps.push_back({"the reply typed", [reply](e2e::PtySession& s) { s.Send(reply); },
                       [reply](e2e::PtySession& s) {
                         return s.Text(22, 49, 1) == reply && e2e::CursorShownAt(s, 22, 50);
                       }});
      if (q < 10) {
        steps.push_back(
            {"the next question", [](e2e::PtySession& s) { s.Send("\r"); }, NextQuestionWaiting});
      }
    }
    session = ten.Run("A 10-question session, typed", steps);
    Phase last = ten.End("(the session's end)", "\r");
    if (session.measured && last.measured) {
      session.bytes += last.bytes;
      session.reference += last.reference;
      if (session.replay.empty()) session.replay = last.replay;
    } else if (session.measured) {
      session.measured = false;
      session.error = last.error;
    }
  } catch (const std::exception& e) {
    std::cerr << "bench: cannot run bookquiz in a terminal: " << e.what() << "\n";
    return 1;
  }

  auto bytesRow = [&](const Phase& p) {
    Row r;
    r.figure = p.name + ": bytes";
    if (!p.measured) {
      r.bookquiz = "n/a: " + p.error;
      rows.push_back(r);
      return;
    }
    r.bookquiz = std::to_string(p.bytes.size()) + " B" + WritesText(p);
    if (p.largestWrite >= 0 && p.writes > 1) {
      r.bookquiz += " (largest " + std::to_string(p.largestWrite) + " B)";
    }
    r.reference = std::to_string(p.reference.size()) + " B fewest" +
                  (p.replay.empty() ? "" : " (replay differs)");
    r.ratio = Ratio(static_cast<double>(p.bytes.size()), static_cast<double>(p.reference.size()));
    r.target = "<= 1.05x";
    r.met = Verdict(p.replay.empty() &&
                    p.bytes.size() <= 1.05 * static_cast<double>(p.reference.size()));
    r.kind = Kind::Exact;
    rows.push_back(r);
  };
  for (const Phase& p : phases) bytesRow(p);
  bytesRow(session);
  if (opt.checkDocument) {
    PrintTable(rows);
    const bool matches = MatchesDocument(rows, opt.document);
    std::error_code ec;
    if (!opt.keep)
      std::filesystem::remove_all(work, ec);
    else
      std::cerr << "bench: work files kept in " << work << "\n";
    return matches && firstOk ? 0 : 1;
  }

  // ---- start-up time and memory in a terminal -----------------------------------
  std::vector<double> quizMs, minimalMs, quizHwm, minimalHwm;
  std::string minimalScreenCheck = "not run";
  if (firstOk) {
    Progress("exec to first prompt, " + std::to_string(opt.runs) + " runs each");
    auto minimalReady = [](e2e::PtySession& s) {
      return s.Text(10, 25, 21) == e2e::kAnswerPrompt && e2e::CursorShownAt(s, 10, 46);
    };
    for (int i = 0; i < opt.runs; ++i) {
      for (int which = 0; which < 2; ++which) {
        e2e::PtyOptions o;
        o.argv = {bookquiz};
        if (which == 1) o.argv = {MINIMAL_FIRST_SCREEN, firstReference};
        auto t0 = Clock::now();
        auto s = e2e::PtySession::Start(o);
        bool ok = s->WaitFor([&] { return which == 0 ? PromptWaiting(*s) : minimalReady(*s); },
                             "the first prompt", 10000);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!ok) continue;
        long hwm = ProcStatusKb(s->pid(), "VmHWM");
        (which == 0 ? quizMs : minimalMs).push_back(ms);
        if (hwm > 0) (which == 0 ? quizHwm : minimalHwm).push_back(static_cast<double>(hwm));
        if (which == 1 && i == 0) {
          s->WaitUntilIdle(100, 2000);
          std::string diff = PictureDifferences(firstScreen, Snapshot(*s));
          minimalScreenCheck = diff.empty() ? "the same screen" : diff;
        }
      }
    }
    double q = Median(quizMs), m = Median(minimalMs);
    rows.push_back(
        {"Exec to first prompt, in a terminal (median of " + std::to_string(opt.runs) + ")",
         Fixed(q, 2) + " ms", Fixed(m, 2) + " ms minimal", Ratio(q, m), "<= 2x",
         Verdict(q, m, q <= 2 * m)});
    double qh = Median(quizHwm), mh = Median(minimalHwm);
    rows.push_back({"Peak resident memory at first prompt (VmHWM)", Fixed(qh, 0) + " kB",
                    Fixed(mh, 0) + " kB minimal", Ratio(qh, mh), "<= 2x",
                    Verdict(qh, mh, qh <= 2 * mh)});
  }

  // ---- echo latency: a typed key, against the raw echo ------------------------------
  {
    Progress("echo latency");
    // All three on one processor: a key then costs a switch to the program
    // and back, not the wake-up of an idle processor, which is larger than
    // the work of either program and varies more.
    cpu_set_t before, one;
    sched_getaffinity(0, sizeof before, &before);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    EchoPty quiz({bookquiz}, TerminalEnvironment());
    EchoPty raw({RAW_ECHO}, TerminalEnvironment());
    if (quiz.ok() && raw.ok() && quiz.ReadUntil(e2e::kAnswerPrompt, 300)) {
      std::vector<double> quizUs, rawUs;
      const int keys = 50 * opt.runs;
      for (int i = 0; i < keys; ++i) {
        // A letter, measured, and a Backspace, which keeps the line short.
        const double q = quiz.Echo('a');
        quiz.Echo('\x7f');
        const double r = raw.Echo('a');
        if (!std::isnan(q) && !std::isnan(r)) {
          quizUs.push_back(q);
          rawUs.push_back(r);
        }
      }
      const double q = Median(quizUs), r = Median(rawUs);
      rows.push_back({"Echo latency of a typed key, p50 (" + std::to_string(quizUs.size()) +
                          " keys each, in turn)",
                      Fixed(q, 1) + " us", Fixed(r, 1) + " us raw echo", Ratio(q, r), "<= 1.2x",
                      Verdict(q, r, q <= 1.2 * r)});
    } else {
      notes << "- echo latency not measured: the programs did not start on a terminal.\n";
    }
    sched_setaffinity(0, sizeof before, &before);
    if (!strace.empty()) {
      const auto quizCalls =
          SystemCallsOfAKey(strace, bookquiz, e2e::kAnswerPrompt, work + "/key-calls.log");
      const auto rawCalls = SystemCallsOfAKey(strace, RAW_ECHO, "", work + "/raw-calls.log");
      auto list = [](const std::vector<std::string>& calls) {
        std::string text;
        for (const auto& c : calls) text += (text.empty() ? "" : ", ") + c;
        return text;
      };
      rows.push_back(
          {"System calls of one typed key (strace)", std::to_string(quizCalls.size()),
           std::to_string(rawCalls.size()) + " raw echo", "", "<= 3",
           Verdict(quizCalls.empty() ? std::nullopt : std::optional<bool>(quizCalls.size() <= 3)),
           Kind::Exact});
      notes << "- the calls of one typed key: " << list(quizCalls)
            << " (raw echo: " << list(rawCalls) << ")\n";
    }
  }

  // ---- redirected: instructions, memory, throughput ------------------------------
  const std::string in1 = work + "/in-1", inN = work + "/in-N";
  WriteFile(in1, Script(1));
  const std::string in11 = work + "/in-11";
  WriteFile(in11, Script(11));
  WriteFile(inN, Script(opt.questions));
  if (!valgrind.empty()) {
    Progress("instructions under callgrind");
    long long q1 = CallgrindInstructions(valgrind, bookquiz, work, in1, "q1");
    long long m1 = CallgrindInstructions(valgrind, MINIMAL_LOOP, work, in1, "m1");
    auto show = [](long long v) { return v < 0 ? std::string("n/a") : Thousands(v); };
    rows.push_back(
        {"Instructions, start-up and 1 question (redirected)", show(q1), show(m1) + " minimal loop",
         q1 > 0 && m1 > 0 ? Ratio(static_cast<double>(q1), static_cast<double>(m1)) : "n/a",
         "<= 1.2x",
         Verdict(q1 > 0 && m1 > 0 ? std::optional<bool>(q1 <= 1.2 * static_cast<double>(m1))
                                  : std::nullopt),
         Kind::Instructions});
    // Ten more questions, so that the clock's reading, which decides some
    // of the work of a question, evens out.
    long long q11 = CallgrindInstructions(valgrind, bookquiz, work, in11, "q11");
    long long m11 = CallgrindInstructions(valgrind, MINIMAL_LOOP, work, in11, "m11");
    long long dq = q1 > 0 && q11 > 0 ? (q11 - q1) / 10 : -1;
    long long dm = m1 > 0 && m11 > 0 ? (m11 - m1) / 10 : -1;
    rows.push_back(
        {"Instructions for one more question (redirected; 11 questions less 1, / 10)", show(dq),
         show(dm) + " minimal loop",
         dq > 0 && dm > 0 ? Ratio(static_cast<double>(dq), static_cast<double>(dm)) : "n/a", "", "",
         Kind::Instructions});
  } else {
    notes << "- valgrind not found: no instruction counts.\n";
  }

  Progress("redirected throughput, " + std::to_string(opt.questions) + " questions");
  // The rate leaves start-up out: (N - 1) questions over the time of N
  // questions less the time of one.
  std::vector<double> quizSecondsN, minimalSecondsN, quizSeconds1, minimalSeconds1;
  long quizRssN = -1, minimalRssN = -1, quizRss1 = -1, minimalRss1 = -1;
  std::string identical = "n/a";
  const auto env = RedirectedEnvironment(true);
  // The plain Python quiz, when there is a Python to run it.
  const std::string python = FindTool("python3");
  std::vector<double> scriptSecondsN, scriptSeconds1;
  const int throughputRuns = std::max(5, opt.runs);
  for (int i = 0; i < throughputRuns; ++i) {
    ChildRun q1 = RunFiles({bookquiz}, env, in1, work + "/out-q1", work + "/err-q1");
    ChildRun m1 = RunFiles({MINIMAL_LOOP}, env, in1, work + "/out-m1", work + "/err-m1");
    ChildRun q = RunFiles({bookquiz}, env, inN, work + "/out-qN", work + "/err-qN");
    ChildRun m = RunFiles({MINIMAL_LOOP}, env, inN, work + "/out-mN", work + "/err-mN");
    if (!q.ok || !q1.ok) {
      notes << "- redirected bookquiz run failed: " << (q.ok ? q1.error : q.error) << "\n";
      break;
    }
    quizSecondsN.push_back(q.seconds);
    quizSeconds1.push_back(q1.seconds);
    quizRssN = std::max(quizRssN, q.maxRssKb);
    quizRss1 = std::max(quizRss1, q1.maxRssKb);
    if (m.ok && m1.ok) {
      minimalSecondsN.push_back(m.seconds);
      minimalSeconds1.push_back(m1.seconds);
      minimalRssN = std::max(minimalRssN, m.maxRssKb);
      minimalRss1 = std::max(minimalRss1, m1.maxRssKb);
    }
    if (!python.empty()) {
      ChildRun p1 =
          RunFiles({python, REFERENCE_QUIZ}, env, in1, work + "/out-p1", work + "/err-p1");
      ChildRun p = RunFiles({python, REFERENCE_QUIZ}, env, inN, work + "/out-pN", work + "/err-pN");
      if (p.ok && p1.ok) {
        scriptSecondsN.push_back(p.seconds);
        scriptSeconds1.push_back(p1.seconds);
      }
    }
  }
  /// Whether `other`'s output of the long run is bookquiz's, byte for byte.
  auto compare = [&](const std::string& otherFile, const std::string& otherName) {
    std::string a = ReadFile(work + "/out-qN"), b = ReadFile(otherFile);
    if (a == b) return "identical (" + Thousands(static_cast<long long>(a.size())) + " B)";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    notes << "- redirected outputs differ at byte " << at << ": bookquiz \""
          << Visible(a.substr(at > 40 ? at - 40 : 0, 100)) << "\", " << otherName << " \""
          << Visible(b.substr(at > 40 ? at - 40 : 0, 100)) << "\"\n";
    return "differ from byte " + std::to_string(at) + " (bookquiz " + std::to_string(a.size()) +
           " B, " + otherName + " " + std::to_string(b.size()) + " B)";
  };
  std::string scriptIdentical = "n/a";
  if (!quizSecondsN.empty()) {
    identical = compare(work + "/out-mN", "minimal loop");
    if (!scriptSecondsN.empty()) scriptIdentical = compare(work + "/out-pN", "Python quiz");
  }
  double more = opt.questions - 1;
  double qps = more / (Median(quizSecondsN) - Median(quizSeconds1));
  double mps = more / (Median(minimalSecondsN) - Median(minimalSeconds1));
  double pps =
      scriptSecondsN.empty() ? NAN : more / (Median(scriptSecondsN) - Median(scriptSeconds1));
  const std::string runsText = "median of " + std::to_string(throughputRuns);
  rows.push_back({"Questions per second, both handles redirected (" + Thousands(opt.questions) +
                      " questions, " + runsText + ")",
                  Fixed(qps, 0), Fixed(mps, 0) + " minimal C loop", Ratio(qps, mps), ">= 0.5x",
                  Verdict(qps, mps, qps >= 0.5 * mps)});
  rows.push_back({"The same, against a plain Python print/input quiz", Fixed(qps, 0),
                  python.empty() ? "n/a (no python3)" : Fixed(pps, 0) + " Python quiz",
                  Ratio(qps, pps), ">= 10x", Verdict(qps, pps, qps >= 10 * pps)});
  if (!strace.empty()) {
    // What a redirected question costs in system calls.
    auto writesToFile = [](const std::string& path) { return path.rfind("/tmp/", 0) == 0; };
    auto calls = [&](const std::string& program, const std::string& in, const std::string& tag) {
      std::string log = work + "/strace." + tag;
      std::vector<std::string> argv = StraceWrites(strace, log);
      argv.push_back(program);
      ChildRun r = RunFiles(argv, env, in, work + "/sc-out." + tag, work + "/sc-err." + tag);
      return r.ok ? TallyWrites(log, writesToFile).calls : -1L;
    };
    // Both counts, not their difference: every run writes its question,
    // so a count of none is strace's log misread, not a figure.
    const long q1 = calls(bookquiz, in1, "q1"), q11 = calls(bookquiz, in11, "q11");
    const long m1 = calls(MINIMAL_LOOP, in1, "m1"), m11 = calls(MINIMAL_LOOP, in11, "m11");
    auto show = [](long one, long eleven) {
      if (one < 0 || eleven < 0) return std::string("n/a: the run failed");
      if (one == 0 || eleven == 0) return std::string("n/a: strace's log shows no write");
      return std::to_string(one) + " / " + std::to_string(eleven);
    };
    rows.push_back({"Write calls, redirected: 1 question / 11 questions", show(q1, q11),
                    show(m1, m11) + " minimal loop", "", "", "", Kind::Exact});
  }
  rows.push_back(
      {"Redirected output of the long run, frozen clock", identical + " to the loop's",
       scriptIdentical + " to the Python quiz's", "", "byte-identical",
       Verdict(quizSecondsN.empty()
                   ? std::nullopt
                   : std::optional<bool>(
                         identical.rfind("identical", 0) == 0 &&
                         (python.empty() || scriptIdentical.rfind("identical", 0) == 0)))});
  rows.push_back(
      {"Peak resident memory, redirected: 1 question / " + Thousands(opt.questions) + " questions",
       std::to_string(quizRss1) + " / " + std::to_string(quizRssN) + " kB",
       std::to_string(minimalRss1) + " / " + std::to_string(minimalRssN) + " kB minimal loop",
       quizRss1 > 0 && quizRssN > 0
           ? Ratio(static_cast<double>(quizRssN), static_cast<double>(quizRss1)) + " growth"
           : "n/a",
       "flat",
       Verdict(quizRss1 > 0 && quizRssN > 0 ? std::optional<bool>(quizRssN <= quizRss1 * 11 / 10)
                                            : std::nullopt)});

  // ---- report ----------------------------------------------------------------------
  std::cout << "bookquiz benchmark: " << bookquiz << "\n";
  std::cout << "clock "
            << (frozen ? "frozen at 13:45:27.38 for the terminal session and "
                         "the redirected runs"
                       : "real (libfaketime not found)")
            << "; write calls "
            << (strace.empty() ? "not counted (strace not found)" : "counted by strace") << "\n\n";
  PrintTable(rows);
  std::cout << "\nDetails\n";
  for (const Phase& p : phases) {
    std::cout << "\n* " << p.name << ":";
    if (!p.measured) {
      std::cout << " not measured: " << p.error << "\n";
      continue;
    }
    ByteBreakdown b = Classify(p.bytes);
    std::cout << " " << p.bytes.size() << " B" << WritesText(p) << "; " << b.Summary() << "\n";
    std::cout << "  sequences: " << b.SequenceList() << "\n";
    if (p.bytes.size() <= 400) std::cout << "  bookquiz:  " << Visible(p.bytes) << "\n";
    if (p.measured) {
      std::cout << "  fewest:    " << Visible(p.reference) << " (" << p.reference.size() << " B; "
                << (p.replay.empty() ? "replayed: same picture" : "replay differs: " + p.replay)
                << ")\n";
    }
    if (p.writeBytes >= 0 && static_cast<size_t>(p.writeBytes) != p.bytes.size()) {
      std::cout << "  note: strace counted " << p.writeBytes << " B written, the terminal received "
                << p.bytes.size() << " B\n";
    }
  }
  std::cout << "\n* minimal_first_screen shows: " << minimalScreenCheck << "\n";
  if (!notes.str().empty()) std::cout << "\nNotes\n" << notes.str();
  MatchesDocument(rows, opt.document);

  if (!opt.keep) {
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
  } else {
    std::cerr << "bench: work files kept in " << work << "\n";
  }
  return firstOk ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      opt.runs = std::max(1, atoi(argv[++i]));
    } else if (a == "--questions" && i + 1 < argc) {
      opt.questions = std::max(2, atoi(argv[++i]));
    } else if (a == "--bookquiz" && i + 1 < argc) {
      opt.bookquiz = argv[++i];
    } else if (a == "--keep") {
      opt.keep = true;
    } else if (a == "--document" && i + 1 < argc) {
      opt.document = argv[++i];
    } else if (a == "--check-document") {
      opt.checkDocument = true;
    } else {
      std::cerr << "usage: " << argv[0]
                << " [--runs N] [--questions N] [--bookquiz PATH] [--keep] [--document PATH]"
                   " [--check-document]\n";
      return 2;
    }
  }
  return bench::Main(opt);
}
