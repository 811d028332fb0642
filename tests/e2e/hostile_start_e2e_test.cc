// The real bookquiz started the ways a careless script or a hostile user
// starts it, most of them from a real shell: a standard handle closed
// (`<&-`, `>&-`), a signal ignored by the parent (`nohup`, `trap '' HUP`,
// `trap '' PIPE`), a terminal that takes no output (XOFF) when an ending
// signal comes, a locale that is not UTF-8, and TERM=dumb with hostile
// bytes typed and piped.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

/// The quiz started by a shell that first does `prelude` to it, e.g.
/// "<&-": sh -c 'exec "$0" <&-' bookquiz.
std::vector<std::string> FromShell(const std::string& redirections,
                                   const std::string& prelude = "") {
  return {"/bin/sh", "-c", prelude + "exec \"$0\" " + redirections, BookquizPath()};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// --- Closed standard handles -------------------------------------------------
//
// These runs go on the real clock: a preloaded library (the frozen clock's)
// opens files of its own before the program starts, and would take the
// closed descriptor itself.

/// Whether `text` holds a question of the quiz ("What is the N book of the
/// Bible?") followed by `after`.
bool HoldsQuestionThen(const std::string& text, const std::string& after) {
  const size_t at = text.find("What is the ");
  if (at == std::string::npos) return false;
  const size_t end = text.find(" book of the Bible?", at);
  return end != std::string::npos && end - at <= 15 &&
         text.compare(end + 19, after.size(), after) == 0;
}

TEST(ClosedHandleE2eTest, ClosedInputIsAnInputThatHasEnded) {
  // The wake-up pipe used to take descriptor 0 and be read as the
  // keyboard: the run waited for ever.
  PtyOptions o;
  o.argv = FromShell("<&-");
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForScreenText("Input past end of file in module BOOKQUIZ at address"));
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_TRUE(HoldsQuestionThen(s->RowText(8), "")) << s->Dump();
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST(ClosedHandleE2eTest, ClosedInputWithOutputToAFileReportsTheEndThere) {
  // The terminal used to be opened as descriptor 0 and read, CR turned
  // into LF, as redirected input: no entry could end.
  TempDir dir("bookquiz-hostile");
  const std::string out = dir.path() + "/out";
  PtyOptions o;
  o.argv = {"/bin/sh", "-c", "exec \"$0\" <&- >\"$1\"", BookquizPath(), out};
  auto s = PtySession::Start(o);
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  const std::string bytes = ReadFile(out);
  EXPECT_TRUE(HoldsQuestionThen(bytes, "\r\nPlease enter answer: \r\n"
                                       "Input past end of file in module BOOKQUIZ at address "))
      << bytes;
  EXPECT_EQ(bytes.rfind("What is the ", 0), 0u) << bytes;
  EXPECT_TRUE(SameTerminalSettings(s->initialSettings(), s->CurrentSettings()));
}

TEST(ClosedHandleE2eTest, ClosedOutputIsAWriteErrorAtTheFirstWrite) {
  // The terminal used to be opened as descriptor 1, and the plain output
  // was written onto it between the frames, with status 0.
  PtyOptions o;
  o.argv = FromShell(">&-");
  auto s = PtySession::Start(o);
  EXPECT_TRUE(EndsWithStatus(*s, 1));
  EXPECT_NE(s->output().find("bookquiz: write error: Bad file descriptor"), std::string::npos)
      << s->output();
  EXPECT_EQ(s->output().find("What is the"), std::string::npos) << s->output();
  EXPECT_TRUE(SameTerminalSettings(s->initialSettings(), s->CurrentSettings()));
}

TEST(ClosedHandleE2eTest, ClosedErrorOutputTakesNothingOfTheProgramsOwn) {
  // With descriptor 2 closed the terminal or the wake-up pipe could have
  // taken it; the quiz must play as ever.
  PtyOptions o;
  o.argv = FromShell("2>&-");
  auto s = PtySession::Start(o);
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->Send("genesis\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  s->Send("n\r");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_TRUE(TerminalGivenBack(*s));
}

// --- Signals ignored by the parent --------------------------------------------

/// A run with no terminal, its input a pipe that the test feeds as it
/// goes, its output and error output pipes that the test reads.
class ScriptedRun {
 public:
  explicit ScriptedRun(const std::vector<std::string>& argv) {
    // A run that ended early closes its input: a write to it is to fail,
    // not to end the test.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    input_ = in[1];
    output_ = out[0];
    error_ = err[0];
  }
  ~ScriptedRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {input_, output_, error_})
      if (fd >= 0) close(fd);
  }

  pid_t pid() const { return pid_; }
  /// Whether all of `bytes` went into the input (not when the program
  /// has ended).
  bool Send(const std::string& bytes) {
    return write(input_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void CloseInput() {
    close(input_);
    input_ = -1;
  }
  /// Reads the output until it holds `count` times `text` (5 s at most).
  bool ReadUntil(const std::string& text, size_t count) {
    for (int waited = 0; waited < 5000 && Count(stdoutBytes, text) < count; waited += 10)
      Read(10);
    return Count(stdoutBytes, text) >= count;
  }
  /// Reads everything to the end and waits for the status.
  int Finish() {
    while (Read(100)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return status;
  }

  std::string stdoutBytes;
  std::string stderrBytes;

 private:
  /// One round of reading; false once both outputs have ended.
  bool Read(int waitMs) {
    pollfd fds[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
    if (poll(fds, 2, waitMs) <= 0) return output_ >= 0 || error_ >= 0;
    char buffer[65536];
    for (pollfd& p : fds) {
      if (p.revents == 0) continue;
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      std::string& to = p.fd == output_ ? stdoutBytes : stderrBytes;
      if (n > 0) {
        to.append(buffer, static_cast<size_t>(n));
      } else if (p.fd == output_) {
        close(output_);
        output_ = -1;
      } else {
        close(error_);
        error_ = -1;
      }
    }
    return output_ >= 0 || error_ >= 0;
  }

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1, error_ = -1;
  bool ended_ = false;
};

struct IgnoredSignalCase {
  const char* name;
  std::vector<std::string> argv;
  int signal;
  /// The quiz runs as a child of the shell: the signal goes to it alone.
  bool child = false;
};

/// The first child of process `pid`, or -1.
pid_t FirstChildOf(pid_t pid) {
  for (int waited = 0; waited < 2000; waited += 10) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child = -1;
    if (children >> child) return child;
    usleep(10'000);
  }
  return -1;
}
void PrintTo(const IgnoredSignalCase& c, std::ostream* os) { *os << c.name; }


class IgnoredSignalTest : public ::testing::TestWithParam<IgnoredSignalCase> {};

TEST_P(IgnoredSignalTest, SignalIgnoredByTheParentLeavesAScriptedRunToFinish) {
  // SIGHUP used to be taken over and end the run: 30 of 101 questions.
  ScriptedRun run(GetParam().argv);
  std::string answers;
  for (int i = 0; i < 30; ++i) answers += "genesis\ry\r";
  ASSERT_TRUE(run.Send(answers));
  ASSERT_TRUE(run.ReadUntil("Would you like to go again (y/n)? y\r\n", 30)) << run.stdoutBytes;
  if (GetParam().child) {
    const pid_t quiz = FirstChildOf(run.pid());
    ASSERT_GT(quiz, 0);
    ASSERT_EQ(kill(quiz, GetParam().signal), 0);
  } else {
    // The shell has made way for the quiz.
    ASSERT_EQ(kill(run.pid(), GetParam().signal), 0);
  }
  usleep(100'000);
  answers.clear();
  for (int i = 30; i < 100; ++i) answers += "genesis\ry\r";
  ASSERT_TRUE(run.Send(answers + "genesis\rn\r"));
  run.CloseInput();
  const int status = run.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "");
  EXPECT_EQ(Count(run.stdoutBytes, "What is the "), 101u);
  EXPECT_EQ(run.stdoutBytes.substr(run.stdoutBytes.size() - 3), "n\r\n");
}

std::vector<std::string> IgnoringInShell(const char* signal) {
  return {"/bin/sh", "-c", std::string("trap '' ") + signal + "; exec \"$0\"", BookquizPath()};
}

INSTANTIATE_TEST_SUITE_P(
    Parents, IgnoredSignalTest,
    ::testing::Values(IgnoredSignalCase{"nohup", {"/usr/bin/nohup", BookquizPath()}, SIGHUP},
                      IgnoredSignalCase{"trapHup", IgnoringInShell("HUP"), SIGHUP},
                      IgnoredSignalCase{"trapInt", IgnoringInShell("INT"), SIGINT},
                      IgnoredSignalCase{"trapQuit", IgnoringInShell("QUIT"), SIGQUIT},
                      // A script's background job starts with INT and QUIT
                      // ignored; the shell's status is the quiz's.
                      IgnoredSignalCase{"backgroundJobInt",
                                        {"/bin/sh", "-c", "exec 3<&0; \"$0\" <&3 3<&- & wait $!",
                                         BookquizPath()},
                                        SIGINT,
                                        true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnignoredSignalTest, HangUpLeftAloneByTheParentStillEndsTheRun) {
  // The other side: a signal the parent left alone ends the run as ever.
  ScriptedRun run({BookquizPath()});
  ASSERT_TRUE(run.Send("genesis\ry\r"));
  ASSERT_TRUE(run.ReadUntil("Would you like to go again (y/n)? y\r\n", 1)) << run.stdoutBytes;
  ASSERT_EQ(kill(run.pid(), SIGHUP), 0);
  const int status = run.Finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
}

struct BrokenPipeCase {
  const char* name;
  const char* prelude;
  /// What the quiz writes to standard error, then its status as the
  /// shell reports it.
  const char* errorOutput;
};

void PrintTo(const BrokenPipeCase& c, std::ostream* os) { *os << c.name; }

class BrokenPipeTest : public ::testing::TestWithParam<BrokenPipeCase> {};

TEST_P(BrokenPipeTest, ClosedPipeEndsBySignalUnlessTheSignalWasIgnored) {
  // With SIGPIPE ignored by the shell, the run used to end by SIGPIPE all
  // the same.
  RedirectOptions o;
  o.argv = {"/bin/bash", "-c",
            std::string(GetParam().prelude) +
                "\"$0\" | true; echo \"status ${PIPESTATUS[0]}\" >&2",
            BookquizPath()};
  // The program may end before it has read them all.
  for (int i = 0; i < 2000; ++i) o.stdinBytes += "genesis\ry\r";
  const RedirectedRun run = RunRedirected(o);
  EXPECT_TRUE(run.status.finished) << run.status.Describe();
  EXPECT_EQ(run.stderrBytes, GetParam().errorOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, BrokenPipeTest,
    ::testing::Values(BrokenPipeCase{"byDefault", "", "status 141\n"},  // 128 + SIGPIPE
                      BrokenPipeCase{"ignored", "trap '' PIPE; ",
                                     "bookquiz: write error: Broken pipe\nstatus 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A terminal that takes no output -----------------------------------------

/// Stops the output of the program's terminal, as XOFF does, from a
/// descriptor of the test's own on it.
class StoppedOutput {
 public:
  explicit StoppedOutput(pid_t pid) {
    fd_ = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(),
               O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) tcflow(fd_, TCOOFF);
  }
  ~StoppedOutput() {
    if (fd_ >= 0) {
      tcflow(fd_, TCOON);
      close(fd_);
    }
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// Whether process `pid` (a child not yet reaped) has ended within
/// `timeoutMs`: it is a zombie or gone.
bool EndsWithin(pid_t pid, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    if (name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z') return true;
    usleep(5000);
  }
  return false;
}

struct StalledCase {
  const char* name;
  int signal;
  bool frameWaiting;  ///< a frame is waiting to go out when the signal comes
  /// Run as another user than the terminal's owner (as after `su`), who
  /// cannot open the terminal by its name.
  bool otherUser = false;
};
void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }


class StalledTerminalTest : public ::testing::TestWithParam<StalledCase> {};

TEST_P(StalledTerminalTest, EndingSignalEndsTheRunWithinASecond) {
  // Frames were written with the ending signals held, and the handler's
  // restore blocked: only SIGKILL ended it.  As another user the screen
  // went to the shared, blocking standard output, and the signal waited
  // until output resumed.
  PtyOptions o = WorkedExample();
  if (GetParam().otherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's run needs the tests to run as root";
    // The frozen clock's file is the test's own: the real clock serves.
    o.faketime.reset();
    o.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
              BookquizPath()};
  }
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt));
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  std::optional<StoppedOutput> stopped(s->pid());
  ASSERT_TRUE(stopped->ok());
  if (GetParam().frameWaiting) {
    s->Send("genesis\r");  // the verdict and the next prompt cannot go out
    s->Pump(300);
  }
  const auto start = std::chrono::steady_clock::now();
  s->Kill(GetParam().signal);
  // The terminal stays stopped until the program has ended; the harness
  // reaps it only once the terminal's output has drained.
  const bool ended = EndsWithin(s->pid(), 5000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  stopped.reset();
  ExitStatus status = s->WaitForExit();
  ASSERT_TRUE(ended && status.finished) << "still running 5 s after the signal";
  EXPECT_FALSE(status.exited);
  EXPECT_EQ(status.signal, GetParam().signal);
  EXPECT_LT(took.count(), 1500) << "the signal took " << took.count() << " ms";
  EXPECT_TRUE(SameTerminalSettings(s->initialSettings(), s->CurrentSettings()));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StalledTerminalTest,
    ::testing::Values(StalledCase{"termWhileWaiting", SIGTERM, false},
                      StalledCase{"termWithAFrameWaiting", SIGTERM, true},
                      StalledCase{"hupWithAFrameWaiting", SIGHUP, true},
                      StalledCase{"quitWithAFrameWaiting", SIGQUIT, true},
                      StalledCase{"termAsAnotherUser", SIGTERM, true, true},
                      StalledCase{"hupAsAnotherUserWhileWaiting", SIGHUP, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Few descriptors and little memory -----------------------------------------

/// A build with the address sanitizer (and the undefined-behaviour one
/// beside it), whose run-time needs address space and descriptors of its
/// own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif


TEST(FewDescriptorsE2eTest, NoResizeIsLostWithoutRoomForAWakeUpPipe) {
  // With `ulimit -n 4` there was no room for the wake-up pipe, and a
  // resize that came between the look for one and the wait was missed
  // until the next key: 4 to 9 bursts of 30 kept the old size shown.
  // Five descriptors leave no room for the pipe either (the standard
  // three and the terminal opened again take four).  The real clock: the
  // frozen one's library wants descriptors of its own.
  if (kAddressSanitized) GTEST_SKIP() << "the sanitizers' run-time needs descriptors of its own";
  PtyOptions o;
  o.argv = {"/bin/sh", "-c", "ulimit -n 5; exec \"$0\"", BookquizPath()};
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt));
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  int lost = 0;
  for (int burst = 0; burst < 30; ++burst) {
    // Sizes below 80x25, each burst ending on another one.
    for (int step = 0; step < 4; ++step) s->Resize(15 + (burst + step) % 8, 50 + step);
    const int rows = 15 + (burst + 3) % 8;
    const std::string notice = "this terminal is 53x" + std::to_string(rows);
    if (!s->WaitFor([&] { return s->Text(rows, 1, 60).find(notice) != std::string::npos; },
                    notice, 1000))
      ++lost;
  }
  EXPECT_EQ(lost, 0) << "bursts whose last size was not shown";
  s->Send("genesis\r");
  ASSERT_TRUE(s->WaitForScreenText(kAgainPrompt));
  s->Send("n\r");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
}

TEST(MemoryLimitE2eTest, TooLittleMemoryToSetUpIsTheStartUpReportNotAnAbort) {
  // An allocation of the platform's set-up was outside the program's
  // catch: "terminate called after throwing an instance of
  // 'std::bad_alloc'", status 134 and a core dump.
  if (kAddressSanitized) GTEST_SKIP() << "the address sanitizer needs more address space";
  // The limits from where the system's loader can no longer start the
  // program to where the quiz runs, in steps small enough to meet each
  // stage of the set-up.  TERM unset: the terminal library reads no
  // description, as it dies itself of a failed allocation (its own fault,
  // not the program's to catch).
  int reports = 0, runs = 0;
  for (int limitKib = 2400; limitKib <= 4000; limitKib += 20) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limitKib));
    RedirectOptions o;
    o.argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(limitKib) + "; exec \"$0\"",
              BookquizPath()};
    o.env = {{"TERM", std::nullopt}};
    o.stdinBytes = "n\r";
    const RedirectedRun run = RunRedirected(o);
    ASSERT_TRUE(run.status.finished) << run.status.Describe();
    if (run.status.ExitedWith(127)) continue;  // the loader could not map a library
    EXPECT_TRUE(run.status.ExitedWith(0)) << run.status.Describe() << "\n" << run.stderrBytes;
    EXPECT_EQ(run.stderrBytes, "");
    if (run.stdoutBytes == "\r\nOut of memory\r\n") {
      ++reports;
    } else {
      EXPECT_EQ(run.stdoutBytes.rfind("What is the ", 0), 0u) << run.stdoutBytes;
      ++runs;
    }
  }
  EXPECT_GT(reports, 0) << "no limit met the set-up";
  EXPECT_GT(runs, 0) << "no limit let the quiz run";
}

// --- Locales that are not UTF-8 ---------------------------------------------

/// Bytes that an 8-bit terminal takes for C1 controls.
size_t C1Bytes(const std::string& bytes) {
  return static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b >= 0x80 && b <= 0x9F;
  }));
}

/// An 8-bit terminal: no UTF-8, bytes 0x80 to 0x9F are C1 controls.
constexpr EmulatorOptions kEightBitTerminal{.utf8 = false};

TEST(LocaleE2eTest, AsciiLocaleShowsLookAlikesAndNoByteAbove127) {
  // ☺ ═ ╝ went out as E2 98 BA, E2 95 90, E2 95 9D: an 8-bit terminal
  // swallowed the rest of the screen, the restore included.
  for (const char* locale : {"C", "POSIX"}) {
    SCOPED_TRACE(locale);
    PtyOptions o = WorkedExample();
    o.env = {{"LANG", std::nullopt}, {"LC_ALL", locale}};
    auto s = PtySession::Start(o);
    ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt));
    s->Send("a\x01\x10" "b");  // Ctrl+A ☺ and Ctrl+P ►
    ASSERT_TRUE(s->WaitForText(10, 46, "a??b"));
    s->Send("\r");
    ASSERT_TRUE(s->WaitForScreenText("Would you like to go again (y/n)?"));
    s->Send("n\r");
    ExitStatus status = s->WaitForExit();
    EXPECT_TRUE(status.ExitedWith(0)) << status.Describe();
    EXPECT_EQ(std::count_if(s->output().begin(), s->output().end(),
                            [](char c) { return static_cast<uint8_t>(c) >= 0x80; }),
              0);
    EXPECT_TRUE(s->cursor().visible) << "the restore did not get through";
    // Read as an 8-bit terminal reads it: the whole screen and the restore.
    Emulator eightBit(25, 80, kEightBitTerminal);
    eightBit.Feed(s->output());
    EXPECT_EQ(eightBit.RowText(10).substr(24, 25), "Please enter answer: a??b");
    EXPECT_EQ(eightBit.RowText(22).substr(14, 35), "Would you like to go again (y/n)? n");
    EXPECT_TRUE(eightBit.cursorVisible) << "the restore did not get through";
  }
}

/// A Latin-1 locale made for the test (none may be installed).
std::optional<std::string> MakeLatin1Locale(const std::string& dir) {
  const std::string command = "localedef -c -i en_US -f ISO-8859-1 '" + dir +
                              "/en_US.ISO-8859-1' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 &&
      !std::filesystem::exists(dir + "/en_US.ISO-8859-1/LC_CTYPE"))
    return std::nullopt;
  return "en_US.ISO-8859-1";
}

TEST(LocaleE2eTest, Latin1LocaleShowsItsOwnGlyphsTakesItsOwnKeysAndNoC1Byte) {
  TempDir dir("bookquiz-hostile");
  std::optional<std::string> locale = MakeLatin1Locale(dir.path());
  ASSERT_TRUE(locale) << "localedef could not make an ISO-8859-1 locale (package locales)";
  PtyOptions o = WorkedExample();
  o.env = {{"LANG", std::nullopt}, {"LC_ALL", *locale}, {"LOCPATH", dir.path()}};
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt));
  // é and ½ in Latin-1, a C1 CSI typed raw, then Ctrl+A, whose ☺ Latin-1
  // does not have.
  s->Send("\xE9\xBD\x9B" "2J\x01");
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  s->Send("\r");
  ASSERT_TRUE(s->WaitForScreenText("Would you like to go again (y/n)?"));
  s->Send("n\r");
  ExitStatus status = s->WaitForExit();
  EXPECT_TRUE(status.ExitedWith(0)) << status.Describe();
  const std::string& out = s->output();
  EXPECT_EQ(C1Bytes(out), 0u);
  EXPECT_NE(out.find("\xE9\xBD" "2J?"), std::string::npos) << "the typed line as it went out";
  // libvterm's 8-bit reading shows bytes from 0xA0 up in a set of its
  // own, not Latin-1; what counts is that no byte was taken for a control
  // and nothing after it swallowed.
  Emulator eightBit(25, 80, kEightBitTerminal);
  eightBit.Feed(out);
  EXPECT_EQ(eightBit.RowText(10).substr(24, 21), "Please enter answer: ");
  EXPECT_EQ(eightBit.RowText(10).substr(47, 3), "2J?");
  EXPECT_EQ(eightBit.RowText(22).substr(14, 34), "Would you like to go again (y/n)? ");
  EXPECT_TRUE(eightBit.cursorVisible) << "the restore did not get through";
}

// --- TERM=dumb -------------------------------------------------------------------

struct DumbTerminalCase {
  const char* name;
  bool piped;          ///< the bytes piped into standard input, not typed
  const char* locale;  ///< LC_ALL
  /// The answer line as it reaches the terminal.  155 is ¢ in code page
  /// 437; typed, it is no UTF-8 and is dropped.
  const char* answerLine;
};

void PrintTo(const DumbTerminalCase& c, std::ostream* os) { *os << c.name; }

class DumbTerminalE2eTest : public ::testing::TestWithParam<DumbTerminalCase> {};

TEST_P(DumbTerminalE2eTest, ControlBytesTypedOrPipedGoOutAsGlyphs) {
  // A dumb terminal was treated exactly as a file: Ctrl+A, Ctrl+P, Ctrl+V,
  // Ctrl+Z and 9B 32 4A went out raw.
  const DumbTerminalCase& c = GetParam();
  const std::string hostile = "\x01\x10\x16\x1a\x9b" "2J\r";
  PtyOptions o = WorkedExample();
  o.env = {{"TERM", "dumb"}, {"LC_ALL", c.locale}};
  if (c.piped) o.stdinBytes = hostile + "n\r";
  auto s = PtySession::Start(o);
  if (!c.piped) {
    ASSERT_TRUE(WaitUntilReadingKeys(*s));
    s->Send(hostile);
    ASSERT_TRUE(WaitUntilReadingKeys(*s));
    s->Send("n\r");
  }
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  const std::string& out = s->output();
  for (char control : {'\x01', '\x10', '\x16', '\x1a', '\x1b', '\x9b'})
    EXPECT_EQ(out.find(control), std::string::npos)
        << "byte " << static_cast<int>(static_cast<uint8_t>(control)) << " reached the terminal";
  // The terminal's own output processing (untouched when the keyboard is
  // not read) may add a CR before the LF.
  EXPECT_NE(out.find(std::string("Please enter answer: ") + c.answerLine + "\r"),
            std::string::npos)
      << out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DumbTerminalE2eTest,
    ::testing::Values(
        DumbTerminalCase{"typed", false, "C.UTF-8", "\u263a\u25ba\u25ac\u2192" "2J"},
        DumbTerminalCase{"piped", true, "C.UTF-8", "\u263a\u25ba\u25ac\u2192\u00a2" "2J"},
        DumbTerminalCase{"pipedAscii", true, "C", "?????2J"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
