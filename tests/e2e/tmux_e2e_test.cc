// The quiz inside a real tmux, whose output is read back through libvterm:
// tmux draws the cursor on the terminal outside by its own description of
// it (xterm-256color here), so what the quiz asks of the cursor reaches
// that terminal only as tmux passes it on.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

bool TmuxInstalled() { return access("/usr/bin/tmux", X_OK) == 0; }

/// A private socket directory and configuration: nothing from the user's
/// own tmux.conf, no status line (the quiz takes all 25 rows), and the
/// pane kept after the program ends, so that what is seen then is what the
/// program gave back (tmux gives the cursor back itself when it ends).
class TmuxDirectory : public TempDir {
 public:
  TmuxDirectory() : TempDir("bookquiz-tmux") {
    std::ofstream(path() + "/tmux.conf") << "set -g status off\nset -g remain-on-exit on\n";
  }
  /// The server, kept by the pane that remains, ends with the test.
  ~TmuxDirectory() { KillServer(); }
  std::string socket() const { return path() + "/socket"; }
  int KillServer() const {
    const std::string command = "/usr/bin/tmux -S " + socket() + " kill-server 2>/dev/null";
    return std::system(command.c_str());
  }
};

TEST(TmuxE2eTest, TheCursorsShapeAndColourReachTheTerminalOutsideAndComeBack) {
  ASSERT_TRUE(TmuxInstalled()) << "tmux is needed (scripts/install-test-deps.sh)";
  TmuxDirectory dir;
  PtyOptions o = WorkedExample();
  o.argv = {"/usr/bin/tmux",           "-S",          dir.socket(),  "-f",
            dir.path() + "/tmux.conf", "new-session", BookquizPath()};
  o.env = {{"SHELL", "/bin/sh"}};
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt)) << s->Dump();
  // Under tmux-256color (tmux's TERM inside) the description's Ss and Cs
  // set the shape and the colour; tmux passes both on.
  EXPECT_TRUE(s->WaitFor(
      [&] {
        const Cursor c = s->cursor();
        // tmux names the colour in X's rgb: form.
        return c.shape == CursorShape::Underline && c.blinking &&
               (c.colour == "#0000aa" || c.colour == "rgb:00/00/aa");
      },
      "a blinking underline in the text's blue where the entry starts"))
      << s->cursor().shape << (s->cursor().blinking ? " blinking " : " ") << s->cursor().colour;
  s->Send("zephaniah\r");
  ASSERT_TRUE(s->WaitForText(22, 15, kAgainPrompt)) << s->Dump();
  s->Send("n\r");
  EXPECT_TRUE(s->WaitFor([&] { return s->cursor().colour.empty(); },
                         "the terminal's own colour back when the program ends"))
      << s->cursor().colour;
  EXPECT_EQ(dir.KillServer(), 0);
  EXPECT_TRUE(s->WaitForExit().finished);
}

}  // namespace
}  // namespace e2e
