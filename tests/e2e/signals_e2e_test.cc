// The real bookquiz met by signals and terminal states from outside: a
// fault sent with kill, or ignored by the parent and then sent, a real
// SIGSYS from a seccomp filter, an end of file typed after the terminal
// was put back in canonical mode from elsewhere, a run as another user
// with and without a controlling terminal on a terminal that takes no
// output, and the escape timeout as the terminal's bytes arrive.

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

#ifndef HOSTILE_LAUNCHER
#error "HOSTILE_LAUNCHER must name the launcher of hostile starts"
#endif

namespace e2e {
namespace {

/// bookquiz started through the launcher with `options`.
std::vector<std::string> Launched(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {HOSTILE_LAUNCHER};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("--");
  argv.push_back(BookquizPath());
  return argv;
}

/// The file status flags of descriptor `fd` of process `pid`, -1 when it
/// has none.
long DescriptorFlags(pid_t pid, int fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  for (std::string key; info >> key;) {
    std::string value;
    info >> value;
    if (key == "flags:") return std::stol(value, nullptr, 8);
  }
  return -1;
}

/// The descriptors of process `pid` past the standard three that lead to
/// a terminal.
std::vector<int> TerminalDescriptorsOfItsOwn(pid_t pid) {
  std::vector<int> found;
  std::error_code error;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const int fd = std::stoi(entry.path().filename().string());
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (fd > 2 && (target.starts_with("/dev/pts/") || target == "/dev/tty")) found.push_back(fd);
  }
  return found;
}

/// Sends `signal` with the terminal's output stopped and a frame waiting
/// to go out; whether the run ended by it within 1.5 s (the message says
/// how long it took, or how it ended).
::testing::AssertionResult StalledRunEndsBy(PtySession& s, int signal) {
  std::optional<StoppedOutput> stopped(s.pid());
  if (!stopped->ok()) return ::testing::AssertionFailure() << "the terminal cannot be stopped";
  s.Send("genesis\r");  // the verdict and the next prompt cannot go out
  s.Pump(300);
  const auto start = std::chrono::steady_clock::now();
  s.Kill(signal);
  const bool ended = EndsWithin(s.pid(), 5000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  stopped.reset();
  const ExitStatus status = s.WaitForExit();
  if (!ended || !status.finished)
    return ::testing::AssertionFailure() << "still running 5 s after the signal";
  if (status.exited || status.signal != signal)
    return ::testing::AssertionFailure() << status.Describe();
  if (took.count() >= 1500)
    return ::testing::AssertionFailure() << "the signal took " << took.count() << " ms";
  return ::testing::AssertionSuccess() << took.count() << " ms";
}

// --- Faults -------------------------------------------------------------------

/// A build with the address sanitizer, whose run-time takes SEGV, BUS and
/// FPE over at its start (the parent's disposition with them) and ends a
/// fault with its report and status 1, after the program's handler has
/// given the terminal back.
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

bool SanitizerTakes(int signal) {
  return kAddressSanitized && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE);
}

struct FaultCase {
  const char* name;
  int signal;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaults[] = {{"SEGV", SIGSEGV}, {"BUS", SIGBUS}, {"FPE", SIGFPE},  {"ILL", SIGILL},
                             {"TRAP", SIGTRAP}, {"SYS", SIGSYS}, {"ABRT", SIGABRT}};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, SentByAnotherProcessEndsTheRunByItWithTheTerminalGivenBack) {
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->Send("gen");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 49));
  s->Kill(GetParam().signal);
  const ExitStatus status = s->WaitForExit(3000);
  ASSERT_TRUE(status.finished) << "still running after the signal";
  if (SanitizerTakes(GetParam().signal)) {
    EXPECT_FALSE(status.ExitedWith(0)) << "the sanitizer's report ends it";
  } else {
    EXPECT_FALSE(status.exited) << status.Describe();
    EXPECT_EQ(status.signal, GetParam().signal);
  }
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST_P(FaultTest, IgnoredAtStartAndSentStaysIgnoredAndTheQuizGoesOn) {
  // The handler gave the terminal back and the run went on in cooked
  // mode: the answer was echoed by the terminal and never reached the quiz.
  if (SanitizerTakes(GetParam().signal)) GTEST_SKIP() << "the sanitizer takes the signal over";
  PtyOptions o = WorkedExample();
  o.argv = {"/bin/sh", "-c", std::string("trap '' ") + GetParam().name + "; exec \"$0\"",
            BookquizPath()};
  auto s = PtySession::Start(o);
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  s->Kill(GetParam().signal);
  s->Pump(200);
  ASSERT_TRUE(s->Running());
  EXPECT_EQ(s->CurrentSettings().c_lflag & (ICANON | ECHO), 0u) << "the terminal is kept";
  s->Send("genesis\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  s->Send("n\r");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_TRUE(TerminalGivenBack(*s));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RealFaultTest, TrappedSystemCallEndsTheRunBySigsysWithTheTerminalGivenBack) {
  // The handler gave the terminal back and returned; the trapped call
  // failed, and the quiz went on in cooked mode.
#if defined(__x86_64__)
  PtyOptions o = WorkedExample();
  // On the real clock: no known time is needed, and the frozen clock's
  // preloaded library hung at start with the filter in place in the
  // sanitized build.
  o.faketime.reset();
  o.argv = Launched({"--trap-window-size-query"});
  auto s = PtySession::Start(o);
  const ExitStatus status = s->WaitForExit(3000);
  ASSERT_TRUE(status.finished) << "still running after the trapped call\n" << s->Dump();
  EXPECT_FALSE(status.exited) << status.Describe();
  EXPECT_EQ(status.signal, SIGSYS);
  EXPECT_TRUE(TerminalGivenBack(*s));
#else
  GTEST_SKIP() << "the launcher's seccomp filter is written for x86-64";
#endif
}

// --- The terminal's settings changed from elsewhere ----------------------------

TEST(CanonicalModeTest, EndOfFileTypedInCanonicalModeIsTheEndOfInput) {
  // Readable, with nothing to read: the wait returned at once, again and
  // again, with all of a processor, and the end of file never ended it.
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  {
    const int fd = open(("/proc/" + std::to_string(s->pid()) + "/fd/0").c_str(),
                        O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(fd, &mode), 0);
    mode.c_lflag |= ICANON;  // `stty icanon` from another terminal
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &mode), 0);
    close(fd);
  }
  s->Send(std::string(1, static_cast<char>(s->CurrentSettings().c_cc[VEOF])));
  ASSERT_TRUE(s->WaitForScreenText("Input past end of file in module BOOKQUIZ at address", 3000));
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_TRUE(SameTerminalSettings(s->initialSettings(), s->CurrentSettings()));
}

// --- Another user's run on a terminal that takes no output ----------------------

TEST(OtherUserTest, WithTheTerminalAsControllingItWritesThroughADescriptorOfItsOwn) {
  // After su the terminal cannot be opened by its name; /dev/tty can.  The
  // screen must go through a descriptor of the program's own that does not
  // block, the shared one left as it was.
  if (geteuid() != 0) GTEST_SKIP() << "another user's run needs the tests to run as root";
  PtyOptions o = WorkedExample();
  o.faketime.reset();  // the frozen clock's file is the test's own
  o.argv = Launched({"--user=65534"});
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt));
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  EXPECT_EQ(DescriptorFlags(s->pid(), 1) & O_NONBLOCK, 0) << "the shared description changed";
  const std::vector<int> own = TerminalDescriptorsOfItsOwn(s->pid());
  ASSERT_EQ(own.size(), 1u) << "no descriptor of its own on the terminal";
  EXPECT_NE(DescriptorFlags(s->pid(), own[0]) & O_NONBLOCK, 0) << "its own descriptor blocks";
  EXPECT_TRUE(StalledRunEndsBy(*s, SIGTERM));
  EXPECT_TRUE(SameTerminalSettings(s->initialSettings(), s->CurrentSettings()));
}

TEST(OtherUserTest, WithNoControllingTerminalTermAndHupEndAStalledRunWithinASecond) {
  // Neither by name nor as /dev/tty: the screen went through the shared,
  // blocking standard output with the signals held, and under XOFF the
  // signal waited until the output resumed.
  if (geteuid() != 0) GTEST_SKIP() << "another user's run needs the tests to run as root";
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    PtyOptions o = WorkedExample();
    o.faketime.reset();
    o.argv = Launched({"--no-controlling-terminal", "--user=65534"});
    auto s = PtySession::Start(o);
    ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt));
    ASSERT_TRUE(WaitUntilReadingKeys(*s));
    EXPECT_TRUE(TerminalDescriptorsOfItsOwn(s->pid()).empty());
    // The shared description, held by the test too, to see its flags after
    // the end.
    int shared = -1;
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, s->pid(), 0));
    if (pidfd >= 0) {
      shared = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, 1, 0));
      close(pidfd);
    }
#endif
    EXPECT_TRUE(StalledRunEndsBy(*s, signal));
    EXPECT_TRUE(SameTerminalSettings(s->initialSettings(), s->CurrentSettings()));
    if (shared >= 0) {
      EXPECT_EQ(fcntl(shared, F_GETFL) & O_NONBLOCK, 0)
          << "the shared description left non-blocking";
      close(shared);
    }
  }
}

// --- The escape timeout ----------------------------------------------------------

class EscapeTimeoutTest : public ::testing::TestWithParam<int> {};

TEST_P(EscapeTimeoutTest, CursorKeyWhoseBytesComeLateAfterItsEscIsThatKey) {
  // A slow link or a loaded terminal sends Esc, then the rest of the
  // sequence some milliseconds later.
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->Send("abc");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 49));
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  s->Send("\x1b");
  s->Pump(GetParam());
  s->Send("[D");
  s->Send("x");  // over the "c", the entry starting in overtype
  ASSERT_TRUE(s->WaitForText(10, 46, "abx "));
  EXPECT_TRUE(WaitForCursorAt(*s, 10, 49));
}

INSTANTIATE_TEST_SUITE_P(Delays, EscapeTimeoutTest, ::testing::Values(5, 10, 20),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

TEST(EscapeTimeoutTest, LoneEscIsEscOnceNothingFollowsIt) {
  auto s = PtySession::Start(WorkedExample());
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  s->Send("abc");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 49));
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  s->Send("\x1b");
  // Esc clears the line, and the clearing shows without another key.
  s->Pump(100);
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 46, 1000));
  EXPECT_EQ(s->Text(10, 46, 4), "    ");
  s->Send("x");
  ASSERT_TRUE(WaitForCursorAt(*s, 10, 47));
  EXPECT_EQ(s->Text(10, 46, 4), "x   ");
}

}  // namespace
}  // namespace e2e
