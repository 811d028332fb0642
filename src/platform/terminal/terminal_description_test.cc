#include "platform/terminal/terminal_description.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "platform/terminal/terminal_renderer.h"
#include "support/emulator.h"

namespace bookquiz {
namespace {

/// A screen for the renderer to draw.
using Model = Display;

TerminalTraits TraitsOf(const char* term, std::vector<KeySequence>* keys = nullptr,
                        const char* colorterm = nullptr, bool shapeVariable = false) {
  TerminalEnvironment environment;
  environment.term = term;
  environment.colorterm = colorterm;
  environment.shapeTerminalVariable = shapeVariable;
  return ReadTerminalTraits(environment, keys);
}

std::optional<Key> KeyFor(const std::vector<KeySequence>& keys, const std::string& bytes) {
  for (const KeySequence& key : keys)
    if (key.bytes == bytes) return key.key;
  return std::nullopt;
}

TEST(TerminalDescriptionTest, ReadsWhatTheProgramActsOn) {
  std::vector<KeySequence> screenKeys;
  const TerminalTraits screen = TraitsOf("screen", &screenKeys);
  ASSERT_FALSE(screenKeys.empty()) << "ncurses-base has screen";
  EXPECT_FALSE(screen.backgroundColourErase) << "screen does not erase in the colour";
  EXPECT_FALSE(screen.palette256 || screen.truecolor) << "8 colours";
  EXPECT_EQ(screen.keypadOn, "\x1b[?1h\x1b=");
  EXPECT_EQ(screen.keypadOff, "\x1b[?1l\x1b>");
  EXPECT_EQ(screen.underlineCursor, "") << "no Ss: the shape cannot be set";
  EXPECT_EQ(screen.defaultCursor, "");
  EXPECT_EQ(KeyFor(screenKeys, "\x1b[1~"), Key::Named(KeyId::Home));
  EXPECT_EQ(KeyFor(screenKeys, "\x1bOD"), Key::Named(KeyId::Left));

  std::vector<KeySequence> xtermKeys;
  const TerminalTraits xterm = TraitsOf("xterm-256color", &xtermKeys);
  EXPECT_TRUE(xterm.backgroundColourErase);
  EXPECT_TRUE(xterm.palette256);
  EXPECT_FALSE(xterm.truecolor);
  EXPECT_EQ(xterm.underlineCursor, "\x1b[3 q");
  EXPECT_EQ(xterm.blockCursor, "\x1b[1 q");
  EXPECT_EQ(xterm.defaultCursor, "\x1b[2 q") << "Se, xterm's own reset: a steady block";
  EXPECT_EQ(KeyFor(xtermKeys, "\x1b[1;5D"), Key::Named(KeyId::CtrlLeft)) << "kLFT5";
  EXPECT_EQ(KeyFor(xtermKeys, "\x1b[1;5F"), Key::Named(KeyId::CtrlEnd)) << "kEND5";
  EXPECT_EQ(KeyFor(xtermKeys, "\x1bOM"), Key::Char(13)) << "the keypad's Enter, kent";

  // st's ka1 is its Home key's string: the key keeps its meaning.
  std::vector<KeySequence> stKeys;
  TraitsOf("st", &stKeys);
  ASSERT_FALSE(stKeys.empty()) << "ncurses-term has st";
  EXPECT_EQ(KeyFor(stKeys, "\x1b[1~"), Key::Named(KeyId::Home));
  EXPECT_EQ(KeyFor(stKeys, "\x1b[P"), Key::Named(KeyId::Del)) << "with the keypad mode off";
  EXPECT_EQ(KeyFor(stKeys, "\x1b[4h"), Key::Named(KeyId::Ins));

  std::vector<KeySequence> linuxKeys;
  const TerminalTraits linux = TraitsOf("linux", &linuxKeys);
  EXPECT_EQ(linux.keypadOn, "") << "no keypad-transmit mode";
  EXPECT_EQ(linux.hideCursor, "\x1b[?25l\x1b[?1c");
  EXPECT_EQ(KeyFor(linuxKeys, "\x1b[[A"), Key::Named(KeyId::Function, 1));

  // How a scroll may be drawn: SU in a scroll region, or lines deleted and
  // inserted, where the description lists those controls in their ANSI forms.
  EXPECT_TRUE(xterm.scrollUp);
  EXPECT_TRUE(xterm.insertDeleteLines);
  EXPECT_FALSE(linux.scrollUp) << "the Linux console has no SU";
  EXPECT_TRUE(linux.insertDeleteLines);
  const TerminalTraits vt220 = TraitsOf("vt220");
  EXPECT_FALSE(vt220.scrollUp);
  EXPECT_TRUE(vt220.insertDeleteLines);
  // avt's il and dl carry padding ("\E[%p1%dL$<4*>"): without it they are
  // the ANSI forms.
  EXPECT_TRUE(TraitsOf("avt").insertDeleteLines) << "ncurses-term has avt";

  EXPECT_TRUE(TraitsOf("xterm-direct").truecolor) << "RGB";
  // kitty's description has tmux's Tc, and no bce.
  const TerminalTraits kitty = TraitsOf("xterm-kitty");
  EXPECT_TRUE(kitty.truecolor) << "Tc (kitty-terminfo)";
  EXPECT_FALSE(kitty.palette256);
  EXPECT_FALSE(kitty.backgroundColourErase);

  for (const char* term : {"no-such-terminal", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(term ? term : "(unset)");
    std::vector<KeySequence> keys;
    const TerminalTraits none = TraitsOf(term, &keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(none.underlineCursor, TerminalTraits{}.underlineCursor) << "xterm-like";
    EXPECT_FALSE(none.palette256);
  }
}

/// A description's strings go out without their padding, which would
/// otherwise be printed ("$<4>" in ergo4000's keypad strings).
TEST(TerminalDescriptionTest, PaddingNeverReachesTheTerminal) {
  const TerminalTraits ergo = TraitsOf("ergo4000");
  EXPECT_EQ(ergo.keypadOn, "\x1b=") << "ncurses-term has ergo4000";
  EXPECT_EQ(ergo.keypadOff, "\x1b=");
}

TEST(TerminalDescriptionTest, ColourModeFromTheDescriptionAndColorterm) {
  struct Case {
    int colours;
    bool direct;
    const char* colorterm;
    ColourMode want;
  };
  const Case cases[] = {
      {8, false, nullptr, ColourMode::Ansi},       {16, false, nullptr, ColourMode::Ansi},
      {88, false, nullptr, ColourMode::Ansi},      {256, false, nullptr, ColourMode::Palette256},
      {256, false, "yes", ColourMode::Palette256}, {256, false, "truecolor", ColourMode::Direct},
      {8, false, "24bit", ColourMode::Direct},     {256, true, nullptr, ColourMode::Direct},
      {-1, false, nullptr, ColourMode::Ansi},      {-1, false, "truecolor", ColourMode::Direct},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "colors " << c.colours << ", direct " << c.direct
                                      << ", COLORTERM " << (c.colorterm ? c.colorterm : "(unset)"));
    EXPECT_EQ(ChooseColourMode(c.colours, c.direct, c.colorterm), c.want);
  }
}

/// Without a description, the TERM name says what differs from xterm.
TEST(TerminalDescriptionTest, TermNameFallbacksWithoutADescription) {
  struct Case {
    const char* term;
    const char* colorterm;
    bool truecolor, bce, scrollUp;
  };
  const Case cases[] = {
      {"xterm", nullptr, false, true, true},    {nullptr, nullptr, false, true, true},
      {"xterm", "truecolor", true, true, true}, {"xterm", "24bit", true, true, true},
      {"xterm", "yes", false, true, true},      {"xterm-kitty", "truecolor", true, false, true},
      {"linux", nullptr, false, true, false},   {"tmux", nullptr, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "TERM=" << (c.term ? c.term : "(unset)")
                                      << " COLORTERM=" << (c.colorterm ? c.colorterm : ""));
    TerminalEnvironment environment;
    environment.term = c.term;
    environment.colorterm = c.colorterm;
    const TerminalTraits traits = TraitsWithoutDescription(environment);
    EXPECT_EQ(traits.truecolor, c.truecolor);
    EXPECT_EQ(traits.backgroundColourErase, c.bce);
    EXPECT_EQ(traits.scrollUp, c.scrollUp);
  }
}

/// kitty and rxvt-unicode honour DECSCUSR though their descriptions lack
/// Ss; so does any terminal that sets one of the shape terminals'
/// variables, unless a multiplexer (whose own description says what it
/// can do) stands between.
TEST(TerminalDescriptionTest, ShapesWhereTheTerminalIsKnownToSetThem) {
  struct Case {
    const char* term;
    bool variable;
    const char* underline;
    const char* reset;
  };
  const Case cases[] = {
      {"xterm-kitty", false, "\x1b[3 q", "\x1b[ q"},
      // rxvt-unicode takes style 0 as a blinking block: its own is steady.
      {"rxvt-unicode", false, "\x1b[3 q", "\x1b[2 q"},
      {"rxvt-unicode-256color", false, "\x1b[3 q", "\x1b[2 q"},
      {"vt220", true, "\x1b[3 q", "\x1b[ q"},
      {"vt220", false, "", ""},
      {"screen", true, "", ""},
      {"screen", false, "", ""},
      // foot is named (its description, in foot-terminfo, has Ss and an Se
      // of ESC [ SP q too).
      {"foot", false, "\x1b[3 q", "\x1b[ q"},
      // A description with Ss is read as it is: VTE's Se is the blinking
      // block.
      {"vte-256color", false, "\x1b[3 q", "\x1b[1 q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.term << (c.variable ? " with" : " without")
                                      << " a shape terminal's variable");
    const TerminalTraits traits = TraitsOf(c.term, nullptr, nullptr, c.variable);
    EXPECT_EQ(traits.underlineCursor, c.underline);
    EXPECT_EQ(traits.blockCursor, *c.underline ? "\x1b[1 q" : "");
    EXPECT_EQ(traits.defaultCursor, c.reset);
  }
}

/// A terminfo directory of the test's own, searched first (TERMINFO) for
/// the test's length.
class OwnTerminfo {
 public:
  OwnTerminfo() {
    char pattern[] = "/tmp/bookquiz-terminfo-XXXXXX";
    path_ = mkdtemp(pattern);
    if (const char* old = std::getenv("TERMINFO")) old_ = old;
    setenv("TERMINFO", path_.c_str(), 1);
  }
  ~OwnTerminfo() {
    if (old_)
      setenv("TERMINFO", old_->c_str(), 1);
    else
      unsetenv("TERMINFO");
    std::filesystem::remove_all(path_);
  }
  /// Compiles `source` with tic into the directory.
  ::testing::AssertionResult Compile(const std::string& source) {
    const std::string file = path_ + "/source";
    std::ofstream(file) << source;
    const std::string command = "tic -x -o " + path_ + " " + file + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
      return ::testing::AssertionFailure() << "tic failed on " << source;
    return ::testing::AssertionSuccess();
  }
  /// The place of `term`'s entry, its directory made.
  std::string EntryPath(const std::string& term) {
    std::filesystem::create_directories(path_ + "/" + term[0]);
    return path_ + "/" + term[0] + "/" + term;
  }

 private:
  std::string path_;
  std::optional<std::string> old_;
};

/// An `Ss` that asks for a string would have the expansion read the style
/// number as an address: the shape is then taken as one the description
/// cannot set, and everything else of the description still counts.
TEST(TerminalDescriptionTest, AShapeRequestTakingAStringIsNotThere) {
  struct Case {
    const char* ss;
    bool shapes;
  };
  const Case cases[] = {
      {"\\E[%p1%s q", false},
      {"\\E[%p1%l%d q", false},
      {"\\E[%p2%s q", false},
      {"\\E[%p1%d q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ss);
    OwnTerminfo terminfo;
    ASSERT_TRUE(terminfo.Compile(std::string("crafted|a crafted description,\n"
                                             "\tbce, colors#256, smkx=\\E=, rmkx=\\E>,\n"
                                             "\tSs=") +
                                 c.ss + ", Se=\\E[2 q,\n"));
    const TerminalTraits traits = TraitsOf("crafted");
    EXPECT_TRUE(traits.palette256) << "the rest of the description counts";
    EXPECT_EQ(traits.keypadOn, "\x1b=");
    EXPECT_EQ(traits.underlineCursor, c.shapes ? "\x1b[3 q" : "");
    EXPECT_EQ(traits.blockCursor, c.shapes ? "\x1b[1 q" : "");
    EXPECT_EQ(traits.defaultCursor, c.shapes ? "\x1b[2 q" : "") << "no reset without a shape";
  }
}

/// A pair of strings that undo each other is used only whole: tek4125
/// can turn its keypad mode on (smkx) but not off, a crafted description
/// can hide the cursor (civis) but not show it again, or the other way.
TEST(TerminalDescriptionTest, HalfAPairIsNotUsed) {
  const TerminalTraits tek = TraitsOf("tek4125");
  EXPECT_EQ(tek.keypadOn, "") << "ncurses-term has tek4125: smkx, no rmkx";
  EXPECT_EQ(tek.keypadOff, "");
  struct Case {
    const char* strings;
    bool keypad, cursor;
  };
  const Case cases[] = {
      {"civis=\\E[?25l, smkx=\\E=, rmkx=\\E>", true, false},
      {"cnorm=\\E[?25h", false, false},
      {"rmkx=\\E>, civis=\\E[?25l, cnorm=\\E[?25h", false, true},
      {"smkx=\\E=, rmkx=\\E>, civis=\\E[?25l, cnorm=\\E[?25h", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strings);
    OwnTerminfo terminfo;
    ASSERT_TRUE(terminfo.Compile(std::string("halves|half pairs,\n\t") + c.strings + ",\n"));
    const TerminalTraits traits = TraitsOf("halves");
    EXPECT_EQ(traits.keypadOn, c.keypad ? "\x1b=" : "");
    EXPECT_EQ(traits.keypadOff, c.keypad ? "\x1b>" : "");
    EXPECT_EQ(traits.hideCursor, c.cursor ? "\x1b[?25l" : "");
    EXPECT_EQ(traits.showCursor, c.cursor ? "\x1b[?25h" : "");
    // Neither half reaches the terminal: not in a frame that hides the
    // cursor, nor in either restore.
    Model model;
    model.SetCursorShape(CursorShape::Hidden);
    TerminalRenderer renderer(traits);
    renderer.SetTerminalSize(25, 80);
    std::string bytes;
    renderer.Render(model, bytes);
    const Restores restores = renderer.Restores(model);
    bytes += restores.afterFrame + restores.afterCut;
    for (const char* half : {"\x1b[?25l", "\x1b[?25h"})
      EXPECT_EQ(bytes.find(half) != std::string::npos, c.cursor) << ::testing::PrintToString(half);
    for (const char* half : {"\x1b=", "\x1b>"})
      EXPECT_EQ(bytes.find(half) != std::string::npos, c.keypad) << ::testing::PrintToString(half);
  }
}

/// The entry is read only where it is a regular file of a compiled
/// entry's size: a FIFO would hang the start, a device or a huge file is
/// no description.  Such a TERM is taken as one without a description.
TEST(TerminalDescriptionTest, OnlyARegularFileOfSaneSizeIsRead) {
  enum class Kind { Fifo, Directory, Huge, Empty, Regular };
  const Kind kinds[] = {Kind::Fifo, Kind::Directory, Kind::Huge, Kind::Empty, Kind::Regular};
  for (Kind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    OwnTerminfo terminfo;
    // Named as a description the system has, found first in TERMINFO.
    const std::string path = terminfo.EntryPath("xterm-kitty");
    switch (kind) {
      case Kind::Fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case Kind::Directory:
        std::filesystem::create_directory(path);
        break;
      case Kind::Huge:
        std::ofstream(path) << std::string(40000, 'x');
        break;
      case Kind::Empty:
        std::ofstream(path).flush();
        break;
      case Kind::Regular:
        std::filesystem::copy_file("/usr/share/terminfo/x/xterm-kitty", path);
        break;
    }
    EXPECT_EQ(FindTerminfoEntry("xterm-kitty"),
              kind == Kind::Regular ? TerminfoEntry::Readable : TerminfoEntry::Unusable);
    std::vector<KeySequence> keys;
    const TerminalTraits traits = TraitsOf("xterm-kitty", &keys);
    EXPECT_EQ(keys.empty(), kind != Kind::Regular);
    EXPECT_EQ(traits.truecolor, kind == Kind::Regular) << "Tc only from the description";
    EXPECT_FALSE(traits.backgroundColourErase) << "kitty's, either way";
  }
  EXPECT_EQ(FindTerminfoEntry("xterm-256color"), TerminfoEntry::Readable);
  EXPECT_EQ(FindTerminfoEntry("no-such-terminal"), TerminfoEntry::Missing);
  EXPECT_EQ(FindTerminfoEntry("../x/xterm"), TerminfoEntry::Missing) << "not a name";
  EXPECT_EQ(FindTerminfoEntry(".."), TerminfoEntry::Missing);
}

TEST(TerminalDescriptionTest, TheKeypadModeIsOnForTheRunAndOffInTheRestore) {
  TerminalTraits traits = TraitsOf("screen");
  EXPECT_FALSE(traits.backgroundColourErase);
  TerminalRenderer renderer(traits);
  renderer.SetTerminalSize(25, 80);
  Model model;
  model.FillRows(1, 25, 0x21);
  std::string frame;
  renderer.Render(model, frame);
  EXPECT_EQ(frame.rfind("\x1b[?1h\x1b=", 0), 0u) << "on before the first frame";
  const std::string restore = renderer.Restores(model).afterFrame;
  EXPECT_EQ(restore.substr(restore.size() - 7), "\x1b[?1l\x1b>") << "off in the restore";

  // A continue after a stop: the terminal was the user's, the mode goes on
  // again with the repaint.
  renderer.Invalidate();
  frame.clear();
  renderer.Render(model, frame);
  EXPECT_EQ(frame.rfind("\x1b[?1h\x1b=", 0), 0u);
  frame.clear();
  model.at(1, 1) = Cell{'x', 0x21};
  renderer.Render(model, frame);
  EXPECT_EQ(frame.find("\x1b[?1h"), std::string::npos) << "once for the run";
}

TEST(TerminalDescriptionTest, TheCursorIsShownInTheShapeSetWithoutAPrefixUndoingIt) {
  // xterm's cnorm stops the blinking before it shows the cursor; where the
  // shape is set by DECSCUSR the plain show is sent, and the blinking
  // underline the program asked for is what the terminal shows, frame
  // after frame.
  const TerminalTraits xterm = TraitsOf("xterm-256color");
  EXPECT_EQ(xterm.showCursor, "\x1b[?25h");
  Model model;
  model.FillRows(1, 25, 0x21);
  model.at(10, 1) = Cell{'?', 0x21};
  model.SetCursor(10, 3);
  model.SetCursorShape(CursorShape::Underline);
  TerminalRenderer renderer(xterm);
  renderer.SetTerminalSize(25, 80);
  testing::Emulator terminal(25, 80);
  auto expectBlinkingUnderline = [&](const char* when) {
    std::string frame;
    renderer.Render(model, frame);
    terminal.Feed(frame);
    SCOPED_TRACE(when);
    EXPECT_EQ(frame.find("\x1b[?12l"), std::string::npos) << frame;
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_EQ(terminal.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_TRUE(terminal.cursorBlink);
    EXPECT_EQ(terminal.cursorRow(), 10);
    EXPECT_EQ(terminal.cursorColumn(), 3);
  };
  expectBlinkingUnderline("the first frame");
  model.at(20, 30) = Cell{'!', 0x21};  // another row: hidden, then shown
  expectBlinkingUnderline("a frame that hides the cursor");
  model.SetCursorShape(CursorShape::Hidden);
  std::string hide;
  renderer.Render(model, hide);
  terminal.Feed(hide);
  EXPECT_FALSE(terminal.cursorVisible);
  model.SetCursorShape(CursorShape::Underline);
  expectBlinkingUnderline("shown again after it was hidden");
  const std::string restore = renderer.Restores(model).afterFrame;
  EXPECT_EQ(restore.find("\x1b[?12l"), std::string::npos) << restore;
  // xterm's own reset (Se): a steady block, not the blinking one that
  // ESC [ SP q is in xterm.
  EXPECT_NE(restore.find("\x1b[2 q"), std::string::npos) << "the terminal's own shape";
  terminal.Feed(restore);
  EXPECT_EQ(terminal.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_FALSE(terminal.cursorBlink);

  // The Linux console's cnorm sets the cursor's size after the show: it
  // stays, and so does a cnorm where the shape cannot be set (screen's).
  EXPECT_EQ(TraitsOf("linux").showCursor, "\x1b[?25h\x1b[?0c");
  EXPECT_EQ(TraitsOf("screen").showCursor, "\x1b[34h\x1b[?25h");
}

/// The Linux console has no SU: a scroll of the rows above the key labels
/// is drawn by deleting and inserting lines, and must leave row 25, the
/// labels, where it is.
TEST(TerminalDescriptionTest, LinuxConsoleScrollKeepsTheKeyLabels) {
  const TerminalTraits linux = TraitsOf("linux");
  ASSERT_FALSE(linux.scrollUp);
  ASSERT_TRUE(linux.insertDeleteLines);
  const std::string labels =
      "1       2       3       4       5       6       7       8"
      "       9       10      ";
  Model model;
  model.FillRows(1, 25, 0x07);
  auto label = [&] {
    for (int column = 1; column <= 80; ++column)
      model.at(25, column) = Cell{static_cast<uint8_t>(labels[column - 1]), 0x07};
  };
  auto text = [&](int row, const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
      model.at(row, static_cast<int>(i) + 1) = Cell{static_cast<uint8_t>(line[i]), 0x07};
  };
  for (int row = 1; row <= 24; ++row) text(row, "line " + std::to_string(row) + " of text");
  label();
  TerminalRenderer renderer(linux);
  renderer.SetTerminalSize(25, 80);
  testing::Emulator terminal(25, 80);
  std::string frame;
  renderer.Render(model, frame);
  terminal.Feed(frame);
  for (int scroll : {2, 3, 7}) {
    SCOPED_TRACE(::testing::Message() << "a scroll of " << scroll << " rows");
    // The rows above the labels move up; the new rows at the bottom are
    // blank, the last but one written.
    for (int row = 1; row <= 24; ++row)
      for (int column = 1; column <= 80; ++column)
        model.at(row, column) =
            row + scroll <= 24 ? model.at(row + scroll, column) : Cell{' ', 0x07};
    text(24 - 1, "new line");
    frame.clear();
    renderer.Render(model, frame);
    EXPECT_TRUE(std::regex_search(frame, std::regex("\x1b\\[[0-9]*M")))
        << "lines deleted: " << ::testing::PrintToString(frame);
    terminal.Feed(frame);
    for (int row = 1; row <= 25; ++row) {
      std::u32string want;
      for (int column = 1; column <= 80; ++column) want += model.at(row, column).ch;
      EXPECT_EQ(terminal.RowText(row, 1, 80), want) << "row " << row;
    }
  }
}

/// The cursor in the text colour: by the description's Cs and Cr where it
/// has both, else by OSC 12 and OSC 112 for the terminals known to take
/// them; never from half a pair or a Cs of another form.
TEST(TerminalDescriptionTest, TheCursorsColourWhereItCanBeSetAndGivenBack) {
  const std::string osc12 = "\x1b]12;", bel = "\a", osc112 = "\x1b]112\a";
  struct Case {
    const char* term;
    bool variable;
    std::string start, end, reset;
  };
  const Case cases[] = {
      {"xterm-256color", false, osc12, bel, osc112},  // its description's Cs and Cr
      {"foot", false, osc12, bel, osc112},            // by name
      {"st-256color", false, "", "", ""},             // OSC 12, but no OSC 112 to give it back
      {"xterm-kitty", false, osc12, bel, osc112},
      {"vt220", true, osc12, bel, osc112},  // a known terminal's variable
      {"screen", true, "", "", ""},         // not through a multiplexer that cannot
      {"rxvt-unicode", false, "", "", ""},  // OSC 12, but nothing gives it back
      {"linux", false, "", "", ""},
      {"vt220", false, "", "", ""},
      {"xterm-no-such-entry", false, osc12, bel, osc112},  // xterm-like, by name
      {"no-such-terminal", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.term << (c.variable ? " with a variable" : ""));
    const TerminalTraits traits = TraitsOf(c.term, nullptr, nullptr, c.variable);
    EXPECT_EQ(traits.cursorColourStart, c.start);
    EXPECT_EQ(traits.cursorColourEnd, c.end);
    EXPECT_EQ(traits.cursorColourReset, c.reset);
  }
  struct Crafted {
    const char* strings;
    std::string start, end, reset;
  };
  const Crafted crafted[] = {
      {"Cs=\\E]12;%p1%s\\E\\\\, Cr=\\E]112\\E\\\\,", osc12, "\x1b\\", "\x1b]112\x1b\\"},
      {"Cs=\\E]12;%p1%s\\007,", "", "", ""},
      {"Cr=\\E]112\\007,", "", "", ""},
      {"Cs=\\E]12;%p1%d\\007, Cr=\\E]112\\007,", "", "", ""},
  };
  for (const Crafted& c : crafted) {
    SCOPED_TRACE(c.strings);
    OwnTerminfo terminfo;
    // Named as xterm, so that the name alone would give OSC 12: the
    // description's own say comes first.
    ASSERT_TRUE(terminfo.Compile(std::string("xterm-crafted|a crafted description,\n"
                                             "\tcup=\\E[%i%p1%d;%p2%dH, ") +
                                 c.strings + "\n"));
    const TerminalTraits traits = TraitsOf("xterm-crafted");
    EXPECT_EQ(traits.cursorColourStart, c.start);
    EXPECT_EQ(traits.cursorColourEnd, c.end);
    EXPECT_EQ(traits.cursorColourReset, c.reset);
  }
}

/// The cursor's own shape back for each terminal whose shapes are set by
/// name; the Linux console's sizes; GNU screen's show kept whole.
TEST(TerminalDescriptionTest, EachTerminalsOwnCursorLook) {
  const TerminalTraits linux = TraitsOf("linux");
  EXPECT_EQ(linux.underlineCursor, "\x1b[?2c") << "the PC's underline";
  EXPECT_EQ(linux.blockCursor, "\x1b[?4c") << "the lower half block";
  EXPECT_EQ(linux.defaultCursor, "\x1b[?0c");
  EXPECT_EQ(linux.showCursor, "\x1b[?25h\x1b[?0c") << "cnorm, which sets the size: shown first";
  EXPECT_EQ(TraitsOf("linux-no-such-entry").underlineCursor, "\x1b[?2c") << "by name alone";
  EXPECT_EQ(TraitsOf("linux3.0").blockCursor, "\x1b[?4c") << "a kernel release's";
  EXPECT_EQ(TraitsOf("linuxlike").underlineCursor, "\x1b[3 q") << "another name: xterm's";

  const TerminalTraits screen = TraitsOf("screen.xterm-256color");
  EXPECT_EQ(screen.underlineCursor, "\x1b[3 q");
  EXPECT_EQ(screen.showCursor, "\x1b[?12l\x1b[?25h")
      << "screen makes every show its host's: the show is not the plain one";
  EXPECT_EQ(TraitsOf("xterm-256color").showCursor, "\x1b[?25h") << "elsewhere the plain show";

  for (auto [term, reset] :
       {std::pair{"rxvt-unicode", "\x1b[2 q"}, std::pair{"rxvt-unicode-x", "\x1b[2 q"},
        std::pair{"xterm-kitty", "\x1b[ q"}, std::pair{"alacritty", "\x1b[0 q"}}) {
    SCOPED_TRACE(term);
    EXPECT_EQ(TraitsOf(term).defaultCursor, reset);
  }
}

}  // namespace
}  // namespace bookquiz
