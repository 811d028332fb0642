#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/fixture.h"

namespace bookquiz {
namespace {

class RedirectedFitTest : public ConsoleTest {
 protected:
  void SetUp() override {
    platform.stdoutIsConsole = false;
    ConsoleTest::SetUp();
  }
};

// A redirected line can run past the screen width (nothing wraps it); an
// empty item still fits there, while any other item gets its line end.
TEST_F(RedirectedFitTest, EmptyItemFitsEvenAfterAnOverfullLine) {
  WriteText(std::string(100, '.'));
  PrintText("");
  EnsureItemFits(0);
  EXPECT_EQ(platform.stdoutBytes, std::string(100, '.'));
  PrintText("x");
  EXPECT_EQ(platform.stdoutBytes, std::string(100, '.') + "\r\nx");
}

}  // namespace
}  // namespace bookquiz
