// The quiz inside a real GNU screen, whose output is read back through
// libvterm: screen does not fill erased cells with the current background
// colour (its descriptions have no bce), so every blank of the quiz's
// screen must be written, not erased.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

/// A private directory for screen's sockets and its configuration: no
/// start-up message, nothing from the user's own screenrc.
class ScreenDirectory : public TempDir {
 public:
  ScreenDirectory() : TempDir("bookquiz-screen") {
    chmod(path().c_str(), 0700);  // screen refuses a socket directory others can read
    std::ofstream(path() + "/screenrc") << "startup_message off\nvbell off\n";
  }
};

bool ScreenInstalled() { return access("/usr/bin/screen", X_OK) == 0; }

TEST(GnuScreenE2eTest, EveryBlankCellIsInTheQuizsBackground) {
  ASSERT_TRUE(ScreenInstalled()) << "GNU screen is needed (scripts/install-test-deps.sh)";
  ScreenDirectory dir;
  PtyOptions o = WorkedExample();
  o.argv = {"/usr/bin/screen", "-c",          dir.path() + "/screenrc", "-S",
            "bookquiz-test",   BookquizPath()};
  o.env = {{"SCREENDIR", dir.path()}, {"SHELL", "/bin/sh"}};
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt)) << s->Dump();
  // Inside an xterm-256color, screen runs as screen.xterm-256color, whose
  // description sets the cursor's shape, and screen passes the request on:
  // insert mode shows as a block, overtype as an underline, each blinking
  // as the PC's (screen turns a show into its host's, which stops the
  // blinking: the shape must come after it).
  ASSERT_TRUE(s->WaitUntilIdle());
  EXPECT_EQ(s->cursor().shape, CursorShape::Underline) << "overtype where the entry starts";
  EXPECT_TRUE(s->cursor().blinking) << "the underline blinks where the entry starts";
  s->Send("\x1b[2~");
  EXPECT_TRUE(
      s->WaitFor([&] { return s->cursor().shape == CursorShape::Block && s->cursor().blinking; },
                 "a blinking block in insert mode"));
  s->Send("\x1b[2~");
  EXPECT_TRUE(s->WaitFor(
      [&] { return s->cursor().shape == CursorShape::Underline && s->cursor().blinking; },
      "a blinking underline in overtype mode"));
  s->Send("zephaniah\r");
  ASSERT_TRUE(s->WaitForText(22, 15, kAgainPrompt)) << s->Dump();
  ASSERT_TRUE(s->WaitUntilIdle());
  ASSERT_TRUE(EveryCellIn(*s, 0x21));
  EXPECT_EQ(s->Text(8, 15, 33), "What is the 36 book of the Bible?");
  EXPECT_EQ(s->Text(20, 29, 9), "GOOD JOB!");
  // The next question's clear is drawn in the colours too.
  s->Send("y\r");
  ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt)) << s->Dump();
  ASSERT_TRUE(s->WaitUntilIdle());
  ASSERT_TRUE(EveryCellIn(*s, 0x21));
  EXPECT_EQ(s->Text(20, 29, 9), "         ") << "the verdict cleared";
  s->Send("\x03");
  ASSERT_TRUE(s->WaitForScreenText(kHitAnyKey));
  // The closing key wait drops what was typed during its pause, and the
  // program's own process is screen's child: a key every fifth of a second
  // until the program, and with it screen, ends.
  for (int tries = 0; tries < 50 && s->Running(); ++tries) {
    s->Send("x");
    s->Pump(200);
  }
  EXPECT_TRUE(s->WaitForExit().ExitedWith(0)) << "screen ends with the program";
}

}  // namespace
}  // namespace e2e
