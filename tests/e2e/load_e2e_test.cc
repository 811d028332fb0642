// Load on the real bookquiz: a megabyte pasted into one entry, on a
// terminal and from a redirected standard input, and a hundred thousand
// questions through redirected handles.  The program must keep taking
// input, keep the line to 255 characters and keep its memory flat.
//
// Peak memory is the kernel's high-water mark of the resident set: read
// from /proc for a program on the terminal (while it waits at the next
// entry), and through GNU time (/usr/bin/time, Debian package "time") for
// a redirected run, which ends before it could be read.  A sanitizer's
// allocator holds freed memory back on purpose, so under a sanitizer the
// loads still run but memory is not held to the bound.

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

constexpr bool kMemoryMeasurable = !kAddressSanitized;

/// How much more memory a load may take than a light run.
constexpr long kMemoryBoundKib = 1024;
constexpr size_t kMiB = 1 << 20;
constexpr int kMaxLine = 255;
/// Typed-ahead characters go in as groups of 16, each taken whole or not at
/// all, so a long paste leaves the line at 240 to 255 characters.
constexpr int kShortestFullLine = kMaxLine - 15;

/// Letters only, so the end of the line on the screen is the first blank.
std::string Paste(size_t length) {
  std::string paste(length, ' ');
  for (size_t i = 0; i < length; ++i) paste[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return paste;
}

/// The answer "x" (never a book) and an empty reply, `questions` times;
/// the last reply is "n".
std::string Questions(int questions) {
  std::string input;
  for (int i = 1; i < questions; ++i) input += "x\r\r";
  input += "x\rn\r";
  return input;
}

/// The resident-set high-water mark of a running process, in KiB.
std::optional<long> PeakRssKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return std::nullopt;
}

constexpr const char* kGnuTime = "/usr/bin/time";
constexpr const char* kPeakMarker = "bookquiz peak rss kib ";

struct MeasuredRun {
  RedirectedRun run;
  long peakKib = -1;
};

/// A run with every handle redirected, under GNU time for its peak memory.
MeasuredRun RunMeasured(const std::string& input, int timeoutMs) {
  RedirectOptions o;
  o.argv = {kGnuTime, "-f", std::string(kPeakMarker) + "%M", BookquizPath()};
  o.stdinBytes = input;
  o.timeoutMs = timeoutMs;
  MeasuredRun measured;
  measured.run = RunRedirected(o);
  std::string& err = measured.run.stderrBytes;
  size_t at = err.rfind(kPeakMarker);
  if (at != std::string::npos) {
    measured.peakKib = std::stol(err.substr(at + std::string(kPeakMarker).size()));
    err.erase(at);
  }
  return measured;
}

class LoadE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kGnuTime, X_OK), 0)
        << "the load checks measure memory with GNU time: apt-get install time";
  }

  static void Report(const std::string& what, long kib) {
    std::cout << "[ figures  ] " << what << ": peak resident set " << kib << " KiB\n";
  }
};

TEST_F(LoadE2eTest, MegabytePastedOnATerminalIsCappedAndEnterStillAnswers) {
  auto s = PtySession::Start();
  ASSERT_TRUE(WaitForAnswerEntry(*s));
  std::optional<long> before = PeakRssKib(s->pid());
  ASSERT_TRUE(before);

  // Each chunk must be taken within the harness's send timeout, so the
  // program keeps reading all through the paste.
  const std::string paste = Paste(kMiB);
  constexpr size_t kChunk = 16 * 1024;
  for (size_t at = 0; at < paste.size() && !::testing::Test::HasFailure(); at += kChunk)
    s->Send(std::string_view(paste).substr(at, kChunk));
  ASSERT_FALSE(::testing::Test::HasFailure());
  s->Send("\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));

  // The line, from row 10, column 46, on across the rows below.
  std::string shown = s->Text(10, 46, 35) + s->RowText(11) + s->RowText(12) + s->RowText(13);
  std::string line = shown.substr(0, shown.find(' '));
  EXPECT_LE(line.size(), size_t(kMaxLine));
  EXPECT_GE(line.size(), size_t(kShortestFullLine));
  EXPECT_EQ(line.substr(0, kShortestFullLine), paste.substr(0, kShortestFullLine));
  EXPECT_EQ(s->RowText(14), kBlankRow);
  EXPECT_GE(s->bellCount(), 1);
  EXPECT_EQ(s->Text(20, 30, 15), "SORRY TRY AGAIN");

  std::optional<long> after = PeakRssKib(s->pid());
  ASSERT_TRUE(after);
  Report("1 MiB pasted on a terminal, before", *before);
  Report("1 MiB pasted on a terminal, after", *after);
  if (kMemoryMeasurable) {
    EXPECT_LE(*after, *before + kMemoryBoundKib);
  }

  s->Send("n\r");
  EXPECT_TRUE(s->WaitForExit().ExitedWith(0));
  EXPECT_TRUE(TerminalGivenBack(*s));
}

TEST_F(LoadE2eTest, MegabyteFromRedirectedInputIsCappedInBoundedMemory) {
  MeasuredRun light = RunMeasured("x\rn\r", 10000);
  ASSERT_TRUE(light.run.status.ExitedWith(0)) << light.run.status.Describe();
  ASSERT_GT(light.peakKib, 0) << light.run.stderrBytes;

  const std::string paste = Paste(kMiB);
  MeasuredRun heavy = RunMeasured(paste + "\rn\r", 60000);
  ASSERT_TRUE(heavy.run.status.ExitedWith(0)) << heavy.run.status.Describe();
  EXPECT_EQ(heavy.run.stderrBytes, "");
  // Without waits every group holds 16 characters: fifteen go in, the
  // sixteenth and all after it are refused.
  const std::string& out = heavy.run.stdoutBytes;
  std::string entry = kAnswerPrompt + paste.substr(0, kShortestFullLine) + "\r\n";
  EXPECT_NE(out.find(entry + "SORRY TRY AGAIN\r\n" + kAgainPrompt + "n\r\n"), std::string::npos)
      << out.substr(0, 400);
  EXPECT_LT(out.size(), size_t(1000));

  Report("1 MiB from redirected input, light run", light.peakKib);
  Report("1 MiB from redirected input", heavy.peakKib);
  if (kMemoryMeasurable) {
    EXPECT_LE(heavy.peakKib, light.peakKib + kMemoryBoundKib);
  }
}

TEST_F(LoadE2eTest, HundredThousandQuestionsTakeNoMoreMemoryThanAThousand) {
  constexpr int kFew = 1000;
  constexpr int kMany = 100000;
  MeasuredRun few = RunMeasured(Questions(kFew), 30000);
  ASSERT_TRUE(few.run.status.ExitedWith(0)) << few.run.status.Describe();
  MeasuredRun many = RunMeasured(Questions(kMany), 120000);
  ASSERT_TRUE(many.run.status.ExitedWith(0)) << many.run.status.Describe();
  EXPECT_EQ(many.run.stderrBytes, "");

  // Every question asked, answered and judged.
  EXPECT_EQ(Count(few.run.stdoutBytes, "What is the "), size_t(kFew));
  EXPECT_EQ(Count(many.run.stdoutBytes, "What is the "), size_t(kMany));
  EXPECT_EQ(Count(many.run.stdoutBytes, "SORRY TRY AGAIN\r\n"), size_t(kMany));
  EXPECT_EQ(Count(many.run.stdoutBytes, kAgainPrompt), size_t(kMany));

  Report("1,000 questions", few.peakKib);
  Report("100,000 questions", many.peakKib);
  ASSERT_GT(few.peakKib, 0);
  if (kMemoryMeasurable) {
    EXPECT_LE(many.peakKib, few.peakKib + kMemoryBoundKib);
  }
}

}  // namespace
}  // namespace e2e
