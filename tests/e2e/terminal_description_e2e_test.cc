// The terminal's description as outside input: crafted and broken entries
// (compiled with tic into a directory of the test's own, searched first
// through TERMINFO), padding, and a description read only where a screen
// is drawn; and the cursor's shapes on terminals known to set them whose
// descriptions cannot.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

/// A terminfo directory of the test's own.
class TerminfoDirectory : public TempDir {
 public:
  TerminfoDirectory() : TempDir("bookquiz-terminfo") {}
  /// Compiles `source` with tic into the directory.
  ::testing::AssertionResult Compile(const std::string& source) const {
    const std::string file = path() + "/source";
    std::ofstream(file) << source;
    const std::string command = "tic -x -o " + path() + " " + file + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
      return ::testing::AssertionFailure() << "tic failed on " << source;
    return ::testing::AssertionSuccess();
  }
  /// Where `term`'s entry goes, its directory made.
  std::string EntryPath(const std::string& term) const {
    std::filesystem::create_directories(path() + "/" + term[0]);
    return path() + "/" + term[0] + "/" + term;
  }
};

/// Plays one question and declines another: the program ran whole.
void PlaysAndEnds(PtySession& s) {
  ASSERT_TRUE(WaitForAnswerEntry(s)) << s.Dump();
  s.Send("zephaniah\r");
  ASSERT_TRUE(WaitForAgainEntry(s));
  EXPECT_EQ(s.Text(20, 29, 9), "GOOD JOB!");
  s.Send("n\r");
  EXPECT_TRUE(EndsWithStatus(s, 0));
  EXPECT_TRUE(TerminalGivenBack(s));
}

/// An Ss that asks for a string parameter would have the expansion read
/// the style number as an address (the program died by SIGSEGV before its
/// first screen): such a description cannot set the shape.
TEST(TerminalDescriptionE2eTest, AShapeRequestTakingAStringIsNotExpanded) {
  TerminfoDirectory terminfo;
  ASSERT_TRUE(terminfo.Compile(
      "crafted|a description whose shape request takes a string,\n"
      "\tam, bce, colors#256, cols#80, lines#25,\n"
      "\tcivis=\\E[?25l, cnorm=\\E[?25h, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
      "\tSs=\\E[%p1%s q, Se=\\E[2 q,\n"));
  PtyOptions o = WorkedExample();
  o.env = {{"TERM", "crafted"}, {"TERMINFO", terminfo.path()}};
  auto s = PtySession::Start(o);
  PlaysAndEnds(*s);
  EXPECT_EQ(LastCursorStyle(s->output()), "none") << "no shape it cannot set";
  EXPECT_EQ(s->CellAt(1, 1).bg.index, 34) << "the rest of the description counts: 256 colours";
}

/// A FIFO where the entry should be hung the start in the library's read;
/// a directory or a huge file there is no entry either. The TERM is then
/// one without a description (xterm-like).
TEST(TerminalDescriptionE2eTest, AnEntryThatIsNoRegularFileIsNotRead) {
  for (const char* kind : {"fifo", "directory", "huge"}) {
    SCOPED_TRACE(kind);
    TerminfoDirectory terminfo;
    const std::string entry = terminfo.EntryPath("xterm-256color");
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
    } else if (std::string(kind) == "directory") {
      std::filesystem::create_directory(entry);
    } else {
      std::ofstream(entry) << std::string(1 << 20, '\x1a');
    }
    PtyOptions o = WorkedExample();
    o.env = {{"TERMINFO", terminfo.path()}};
    auto s = PtySession::Start(o);
    PlaysAndEnds(*s);
    EXPECT_EQ(s->CellAt(1, 1).bg.index, 2) << "ANSI colours: no description was read";
  }
}

/// A compiled entry made byte by byte (as term(5) lays it out): names,
/// 256 colours, and one extended string, Se, whose name is at
/// `nameOffset` in the extended table's names (-1: not there).
std::string CraftedEntry(int nameOffset) {
  auto shorts = [](std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
    return bytes;
  };
  const std::string names("crafted|a crafted entry", 24);  // with its NUL: 24 bytes
  const std::string table("\x1b[2 q\0Se", 9);              // the value, then the name
  std::string entry = shorts({0432, static_cast<int>(names.size()), 0, 14, 0, 0}) + names;
  for (int n = 0; n < 13; ++n) entry += shorts({-1});
  entry += shorts({256});  // colors, the 14th number
  // The extended part: no booleans or numbers, one string; two items
  // (its value and its name) in a table of 9 bytes.
  entry += shorts({0, 0, 1, 2, static_cast<int>(table.size() + 1), 0, nameOffset});
  return entry + table + '\0';
}

/// An extended capability without a name made the library compare the
/// capability asked for with a null pointer (the program died by SIGSEGV
/// inside tigetstr before its first screen): such an entry is no
/// description, and the TERM plays as one without a description.
TEST(TerminalDescriptionE2eTest, ABrokenEntryIsNoDescription) {
  struct Case {
    int nameOffset;
    int background;  // the first cell's
  };
  const Case cases[] = {{0, 34}, {-1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameOffset);
    TerminfoDirectory terminfo;
    std::ofstream(terminfo.EntryPath("crafted"), std::ios::binary) << CraftedEntry(c.nameOffset);
    PtyOptions o = WorkedExample();
    o.env = {{"TERM", "crafted"}, {"TERMINFO", terminfo.path()}};
    auto s = PtySession::Start(o);
    PlaysAndEnds(*s);
    EXPECT_EQ(s->CellAt(1, 1).bg.index, c.background)
        << (c.background == 2 ? "ANSI colours: no description" : "the whole entry's 256 colours");
  }
}

/// TERMINFO and HOME are lists of directories split at ':', as the
/// terminfo library splits them: a folder "dc:" with a whole entry beside
/// "dc" with a broken one had the program check the first and the library
/// read the second (SIGSEGV before the first screen).  The entry taken is
/// the one in the first directory the list names.
TEST(TerminalDescriptionE2eTest, ADirectoryWithAColonIsAList) {
  TerminfoDirectory root;
  const std::string r = root.path();
  auto write = [&](const std::string& directory, int nameOffset) {
    std::filesystem::create_directories(r + "/" + directory + "/c");
    std::ofstream(r + "/" + directory + "/c/crafted", std::ios::binary) << CraftedEntry(nameOffset);
  };
  write("dc:", 0);
  write("dc", -1);
  write("h:x/.terminfo", 0);
  write("h", -1);
  write("dir2", 0);
  std::filesystem::create_directories(r + "/dir1");
  struct Case {
    const char* what;
    std::string terminfo, home;
    int background;  // the first cell's: 34 with the whole entry's 256 colours
  };
  const Case cases[] = {
      {"TERMINFO=dc:", r + "/dc:", r, 2},
      {"HOME=h:x", "", r + "/h:x", 2},
      {"TERMINFO=dir1:dir2", r + "/dir1:" + r + "/dir2", r, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyOptions o = WorkedExample();
    o.env = {{"TERM", "crafted"}, {"TERMINFO", c.terminfo}, {"HOME", c.home}};
    auto s = PtySession::Start(o);
    PlaysAndEnds(*s);
    EXPECT_EQ(s->CellAt(1, 1).bg.index, c.background);
  }
}

/// Padding in a description ("$<4>" in ergo4000's keypad strings) is a
/// delay for the terminal, not text to show.
TEST(TerminalDescriptionE2eTest, PaddingNeverReachesTheScreen) {
  PtyOptions o = WorkedExample();
  o.env = {{"TERM", "ergo4000"}};
  auto s = PtySession::Start(o);
  ASSERT_TRUE(WaitForAnswerEntry(*s)) << s->Dump();
  EXPECT_NE(s->output().find("\x1b="), std::string::npos) << "ergo4000's smkx";
  s->Send("zephaniah\r");
  ASSERT_TRUE(WaitForAgainEntry(*s));
  s->Send("n\r");
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  EXPECT_EQ(s->output().find("$<"), std::string::npos) << ::testing::PrintToString(s->output());
  EXPECT_FALSE(s->WaitForScreenText("$<", 0));
}

/// With no terminal at all (both handles redirected, no /dev/tty) nothing
/// is drawn: the description is not even opened.
TEST(TerminalDescriptionE2eTest, NoDescriptionIsReadWithoutATerminal) {
  TerminfoDirectory terminfo;
  const std::string entry = terminfo.EntryPath("xterm-256color");
  std::filesystem::copy_file("/lib/terminfo/x/xterm-256color", entry);  // ncurses-base
  // The entry where the library would look first, watched for opens.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, entry.c_str(), IN_OPEN), 0);
  {
    // The watch sees opens: the program's own, on a drawn screen.
    PtyOptions o = WorkedExample();
    o.env = {{"TERMINFO", terminfo.path()}};
    auto s = PtySession::Start(o);
    ASSERT_TRUE(WaitForAnswerEntry(*s));
    alignas(inotify_event) char events[sizeof(inotify_event) + 256];
    ASSERT_GT(read(watch, events, sizeof events), 0) << "the entry is read for a screen";
    s->Kill(SIGTERM);
    s->WaitForExit();
  }
  char drain[4096];
  while (read(watch, drain, sizeof drain) > 0) {
  }
  RedirectOptions r;
  r.stdinBytes = "genesis\nn\n";
  r.env = {{"TERMINFO", terminfo.path()}};
  r.faketime = FrozenClock(13, 45, 27, 38);
  const RedirectedRun run = RunRedirected(r);
  ASSERT_TRUE(run.status.ExitedWith(0)) << run.status.Describe();
  EXPECT_NE(run.stdoutBytes.find("What is the 36 book"), std::string::npos) << run.stdoutBytes;
  EXPECT_LT(read(watch, drain, sizeof drain), 1) << "the description was opened";
  close(watch);
}

/// kitty and rxvt-unicode (whose descriptions lack Ss) and the terminals
/// that set a shape terminal's variable show insert mode as a block; a
/// multiplexer's TERM without Ss gets no shape request, whatever the
/// outer terminal's variables say.
TEST(TerminalDescriptionE2eTest, ShapesWhereTheTerminalIsKnownToSetThem) {
  struct Case {
    const char* term;
    const char* variable;
    bool shapes;
    /// The style the end gives back: the terminal's own ("" for 0), or
    /// "none" where no shape was set.
    const char* reset;
  };
  const Case cases[] = {
      {"xterm-kitty", nullptr, true, ""},        {"rxvt-unicode-256color", nullptr, true, "2"},
      {"vt220", "VTE_VERSION", true, ""},        {"vt220", "KITTY_WINDOW_ID", true, ""},
      {"vt220", "WEZTERM_EXECUTABLE", true, ""}, {"vt220", "ALACRITTY_SOCKET", true, ""},
      {"vt220", nullptr, false, "none"},         {"screen", "KITTY_WINDOW_ID", false, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.term << " " << (c.variable ? c.variable : ""));
    PtyOptions o = WorkedExample();
    o.env = {{"TERM", c.term}};
    if (c.variable) o.env.emplace_back(c.variable, "1");
    auto s = PtySession::Start(o);
    ASSERT_TRUE(WaitForAnswerEntry(*s));
    s->Send("\x1b[2~");  // Ins, as all of these send it
    ASSERT_TRUE(WaitUntilReadingKeys(*s));
    if (c.shapes) {
      EXPECT_TRUE(s->WaitFor([&] { return s->cursor().shape == CursorShape::Block; },
                             "a block in insert mode"));
    } else {
      EXPECT_EQ(LastCursorStyle(s->output()), "none");
    }
    s->Send("\x1b[2~\r");
    ASSERT_TRUE(WaitForAgainEntry(*s));
    s->Send("n\r");
    EXPECT_TRUE(EndsWithStatus(*s, 0));
    EXPECT_EQ(LastCursorStyle(s->output()), c.reset) << "the default back";
  }
}

}  // namespace
}  // namespace e2e
