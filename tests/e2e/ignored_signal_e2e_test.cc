// The real bookquiz started with a signal ignored by its parent (`nohup`,
// `trap '' HUP`, `trap '' PIPE`, a script's background job), and ended
// by a signal while its terminal takes no output (XOFF).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"
#include "support/redirected_run.h"

namespace e2e {
namespace {

// --- Signals ignored by the parent --------------------------------------------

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
  RedirectOptions o;
  o.argv = GetParam().argv;
  ScriptedRun run(o);
  std::string answers;
  for (int i = 0; i < 30; ++i) answers += "genesis\ry\r";
  ASSERT_TRUE(run.Send(answers));
  ASSERT_TRUE(run.ReadUntil("Would you like to go again (y/n)? y\r\n", 30)) << run.stdoutBytes();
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
  const ExitStatus status = run.Finish();
  EXPECT_TRUE(status.ExitedWith(0)) << status.Describe();
  EXPECT_EQ(Count(run.stdoutBytes(), "What is the "), 101u);
  EXPECT_TRUE(run.stdoutBytes().ends_with("n\r\n")) << run.stdoutBytes();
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
                      IgnoredSignalCase{
                          "backgroundJobInt",
                          {"/bin/sh", "-c", "exec 3<&0; \"$0\" <&3 3<&- & wait $!", BookquizPath()},
                          SIGINT,
                          true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnignoredSignalTest, HangUpLeftAloneByTheParentStillEndsTheRun) {
  // The other side: a signal the parent left alone ends the run as ever.
  ScriptedRun run(RedirectOptions{});
  ASSERT_TRUE(run.Send("genesis\ry\r"));
  ASSERT_TRUE(run.ReadUntil("Would you like to go again (y/n)? y\r\n")) << run.stdoutBytes();
  ASSERT_EQ(kill(run.pid(), SIGHUP), 0);
  const ExitStatus status = run.Finish();
  EXPECT_TRUE(status.finished && !status.exited && status.signal == SIGHUP) << status.Describe();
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
            std::string(GetParam().prelude) + "\"$0\" | true; echo \"status ${PIPESTATUS[0]}\" >&2",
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

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminalTest,
                         ::testing::Values(StalledCase{"termWhileWaiting", SIGTERM, false},
                                           StalledCase{"termWithAFrameWaiting", SIGTERM, true},
                                           StalledCase{"hupWithAFrameWaiting", SIGHUP, true},
                                           StalledCase{"quitWithAFrameWaiting", SIGQUIT, true},
                                           StalledCase{"termAsAnotherUser", SIGTERM, true, true},
                                           StalledCase{"hupAsAnotherUserWhileWaiting", SIGHUP,
                                                       false, true}),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
}  // namespace e2e
