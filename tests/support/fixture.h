#ifndef BOOKQUIZ_SUPPORT_FIXTURE_H_
#define BOOKQUIZ_SUPPORT_FIXTURE_H_

// The fixtures every unit test shares: one scope that gives a test a fresh
// program (platform, console, generator, text store), the way to run a
// step that may end the run, and a console test on the in-memory platform.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/failure.h"
#include "base/text_value.h"
#include "console/console.h"
#include "draw/random_draw.h"
#include "frame/ending.h"
#include "frame/program.h"
#include "support/memory_platform.h"

namespace bookquiz {

/// Makes `platform` current with the program-wide records as at start
/// (the start's own reset), and puts the generator and the text store back
/// when the test is over.
class ProgramScope {
 public:
  explicit ProgramScope(Platform& platform) { ResetProgramRecords(platform); }
  ~ProgramScope() {
    GeneratorState::Reset();
    TextStore::SetCapacity(TextStore::kDefaultCapacity);
    SetCurrentPlatform(nullptr);
  }
  ProgramScope(const ProgramScope&) = delete;
  ProgramScope& operator=(const ProgramScope&) = delete;
};

/// Runs `step` as the program would: when it ends the run, what that
/// ending writes ("*Break*", a failure report) is written as the program's
/// ending writes it, and its failure code is given (0: the step did not
/// end the run, or the player declined).
template <typename Step>
uint16_t EndingCodeOf(Step step) {
  try {
    step();
  } catch (const ProgramEnding& ending) {
    WriteEndingMessage(CurrentPlatform(), ending);
    return ending.failureCode;
  }
  return 0;
}

/// A fresh in-memory platform and console for each test.
template <typename PlatformType = MemoryPlatform>
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { scope_.emplace(platform); }
  void TearDown() override { scope_.reset(); }
  /// Starts afresh within one test (for a table of cases).
  void Restart() {
    scope_.reset();
    platform = PlatformType();
    SetUp();
  }

  const Display& screen() const { return platform.screen; }
  /// Columns `from`..`to` of a row.
  std::string Cells(int row, int from, int to) const { return Text(screen(), row, from, to); }
  ConsoleState& state() { return Console(); }
  std::pair<int, int> cursor() const { return {Console().cursorRow, Console().cursorColumn}; }

  PlatformType platform;

 private:
  std::optional<ProgramScope> scope_;
};

using ConsoleTest = ProgramTest<>;

}  // namespace bookquiz

#endif  // BOOKQUIZ_SUPPORT_FIXTURE_H_
