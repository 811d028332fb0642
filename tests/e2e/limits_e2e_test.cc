// The real bookquiz started with few descriptors (`ulimit -n`) and little
// address space (`ulimit -v`).

#include <signal.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"
#include "support/redirected_run.h"

namespace e2e {
namespace {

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
    if (!s->WaitFor([&] { return s->Text(rows, 1, 60).find(notice) != std::string::npos; }, notice,
                    1000))
      ++lost;
  }
  EXPECT_EQ(lost, 0) << "bursts whose last size was not shown";
  s->Send("genesis\r");
  ASSERT_TRUE(s->WaitForScreenText(kAgainPrompt));
  s->Send("n\r");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
}

/// How a run under `ulimit -v` ended.
enum class LimitedStart {
  /// The kernel could not set the new program up: killed by SIGSEGV in
  /// the exec, before anything ran.
  ExecRefused,
  NotLoaded,  ///< the system's loader could not map a library: status 127
  Report,     ///< the program's own report of too little memory
  Quiz,       ///< the first question
  Other,      ///< anything else: the fault the test is for
};

struct LimitedRun {
  LimitedStart start;
  RedirectedRun run;
};

/// The quiz with `ulimit -v limitKib`.  TERM unset: the terminal library
/// reads no description, as it dies itself of a failed allocation (its
/// own fault, not the program's to catch).
LimitedRun StartWithAddressSpace(int limitKib) {
  RedirectOptions o;
  o.argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(limitKib) + "; exec \"$0\"",
            BookquizPath()};
  o.env = {{"TERM", std::nullopt}};
  o.stdinBytes = "n\r";
  LimitedRun r{LimitedStart::Other, RunRedirected(o)};
  const RedirectedRun& run = r.run;
  if (run.status.finished && !run.status.exited && run.status.signal == SIGSEGV &&
      run.stdoutBytes.empty() && run.stderrBytes.empty()) {
    r.start = LimitedStart::ExecRefused;
  } else if (run.status.ExitedWith(127)) {
    r.start = LimitedStart::NotLoaded;
  } else if (run.status.ExitedWith(0) && run.stderrBytes.empty()) {
    if (run.stdoutBytes == "\r\nOut of memory\r\n") r.start = LimitedStart::Report;
    if (run.stdoutBytes.rfind("What is the ", 0) == 0) r.start = LimitedStart::Quiz;
  }
  return r;
}

/// The smallest limit in (low, high] at which `reached` holds, `reached`
/// holding at `high` and not at `low`, to within `precisionKib`.
int SmallestLimit(int low, int high, int precisionKib, const std::function<bool(int)>& reached) {
  while (high - low > precisionKib) {
    const int middle = low + (high - low) / 2;
    (reached(middle) ? high : low) = middle;
  }
  return high;
}

TEST(MemoryLimitE2eTest, TooLittleMemoryToSetUpIsTheStartUpReportNotAnAbort) {
  // An allocation of the platform's set-up was outside the program's
  // catch: "terminate called after throwing an instance of
  // 'std::bad_alloc'", status 134 and a core dump.
  if (kAddressSanitized) GTEST_SKIP() << "the address sanitizer needs more address space";
  // Where the loader can start the program and where the quiz runs
  // depend on the build (a debug build's code and its libraries are
  // larger): both are looked for in the build in hand, and every limit
  // between them, in steps small enough to meet each stage of the set-up,
  // must give the report.
  constexpr int kNothingStarts = 64, kEverythingStarts = 1 << 20;  // KiB
  auto loaded = [](LimitedStart start) {
    return start != LimitedStart::ExecRefused && start != LimitedStart::NotLoaded;
  };
  ASSERT_FALSE(loaded(StartWithAddressSpace(kNothingStarts).start));
  const LimitedRun plenty = StartWithAddressSpace(kEverythingStarts);
  ASSERT_EQ(plenty.start, LimitedStart::Quiz) << plenty.run.status.Describe() << "\n"
                                              << plenty.run.stdoutBytes << plenty.run.stderrBytes;
  const int loads = SmallestLimit(kNothingStarts, kEverythingStarts, 4, [&](int limit) {
    return loaded(StartWithAddressSpace(limit).start);
  });
  const int runs = SmallestLimit(loads - 4, kEverythingStarts, 4, [](int limit) {
    return StartWithAddressSpace(limit).start == LimitedStart::Quiz;
  });
  RecordProperty("loader_kib", loads);
  RecordProperty("quiz_kib", runs);
  const int step = std::max(4, (runs - loads) / 64);
  int reports = 0, quizzes = 0;
  for (int limitKib = loads - 40; limitKib <= runs + 40; limitKib += step) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limitKib));
    const LimitedRun r = StartWithAddressSpace(limitKib);
    ASSERT_TRUE(r.run.status.finished) << r.run.status.Describe();
    // Near the loader's limit the kernel's exec always succeeds: a
    // silent SIGSEGV here would be the program's.
    EXPECT_TRUE(r.start == LimitedStart::NotLoaded || r.start == LimitedStart::Report ||
                r.start == LimitedStart::Quiz)
        << r.run.status.Describe() << "\n"
        << r.run.stdoutBytes << "\n"
        << r.run.stderrBytes;
    reports += r.start == LimitedStart::Report;
    quizzes += r.start == LimitedStart::Quiz;
  }
  EXPECT_GT(reports, 0) << "no limit met the set-up: the loader's limit is " << loads
                        << " KiB, the quiz's " << runs << " KiB";
  EXPECT_GT(quizzes, 0) << "no limit let the quiz run";
}

}  // namespace
}  // namespace e2e
