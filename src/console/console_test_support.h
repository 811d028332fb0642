#ifndef BOOKQUIZ_CONSOLE_CONSOLE_TEST_SUPPORT_H_
#define BOOKQUIZ_CONSOLE_CONSOLE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "frame/ending.h"
#include "platform/memory_platform.h"

namespace bookquiz {

/// Runs `step` and gives the failure code it ended the run with (0: it did
/// not end the run).
template <typename Step>
uint16_t EndingCodeOf(Step step) {
  try {
    step();
  } catch (const ProgramEnding& ending) {
    return ending.failureCode;
  }
  return 0;
}

/// A fresh in-memory platform and console for each test.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentPlatform(&platform);
    ResetConsole();
  }
  void TearDown() override { SetCurrentPlatform(nullptr); }

  const MemoryDisplay& screen() const { return platform.screen; }
  /// Columns `from`..`to` of a row.
  std::string Cells(int row, int from, int to) const {
    return screen().RowText(row).substr(from - 1, to - from + 1);
  }
  ConsoleState& state() { return Console(); }
  std::pair<int, int> cursor() { return {state().cursorRow, state().cursorColumn}; }

  template <typename Step>
  uint16_t EndingCode(Step step) {
    return EndingCodeOf(step);
  }

  MemoryPlatform platform;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_CONSOLE_CONSOLE_TEST_SUPPORT_H_
