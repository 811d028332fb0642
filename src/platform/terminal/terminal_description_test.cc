#include "platform/terminal/terminal_description.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/emulator.h"

namespace bookquiz {
namespace {

/// A screen for the renderer to draw.
class Model : public Display {
 public:
  void Bell() override {}
  void Flush() override {}
};

std::optional<Key> KeyFor(const TerminalDescription& d, const std::string& bytes) {
  for (const KeySequence& key : d.keys)
    if (key.bytes == bytes) return key.key;
  return std::nullopt;
}

TEST(TerminalDescriptionTest, ReadsWhatTheProgramActsOn) {
  const TerminalDescription screen = ReadTerminalDescription("screen");
  ASSERT_TRUE(screen.found) << "ncurses-base has screen";
  EXPECT_FALSE(screen.backgroundColourErase) << "screen does not erase in the colour";
  EXPECT_EQ(screen.colours, 8);
  EXPECT_EQ(screen.keypadOn, "\x1b[?1h\x1b=");
  EXPECT_EQ(screen.keypadOff, "\x1b[?1l\x1b>");
  EXPECT_EQ(screen.underlineCursor, "") << "no Ss: the shape cannot be set";
  EXPECT_EQ(KeyFor(screen, "\x1b[1~"), Key::Named(KeyId::Home));
  EXPECT_EQ(KeyFor(screen, "\x1bOD"), Key::Named(KeyId::Left));

  const TerminalDescription xterm = ReadTerminalDescription("xterm-256color");
  ASSERT_TRUE(xterm.found);
  EXPECT_TRUE(xterm.backgroundColourErase);
  EXPECT_EQ(xterm.colours, 256);
  EXPECT_FALSE(xterm.directColour);
  EXPECT_EQ(xterm.showCursor, "\x1b[?12l\x1b[?25h");
  EXPECT_EQ(xterm.underlineCursor, "\x1b[3 q");
  EXPECT_EQ(xterm.blockCursor, "\x1b[1 q");
  EXPECT_EQ(xterm.defaultCursor, "\x1b[ q") << "the user's own shape, not Se's steady block";
  EXPECT_EQ(KeyFor(xterm, "\x1b[1;5D"), Key::Named(KeyId::CtrlLeft)) << "kLFT5";
  EXPECT_EQ(KeyFor(xterm, "\x1b[1;5F"), Key::Named(KeyId::CtrlEnd)) << "kEND5";
  EXPECT_EQ(KeyFor(xterm, "\x1bOM"), Key::Char(13)) << "the keypad's Enter, kent";

  // st's ka1 is its Home key's string: the key keeps its meaning.
  const TerminalDescription st = ReadTerminalDescription("st");
  ASSERT_TRUE(st.found) << "ncurses-term has st";
  EXPECT_EQ(KeyFor(st, "\x1b[1~"), Key::Named(KeyId::Home));
  EXPECT_EQ(KeyFor(st, "\x1b[P"), Key::Named(KeyId::Del)) << "with the keypad mode off";
  EXPECT_EQ(KeyFor(st, "\x1b[4h"), Key::Named(KeyId::Ins));

  const TerminalDescription linux = ReadTerminalDescription("linux");
  ASSERT_TRUE(linux.found);
  EXPECT_EQ(linux.keypadOn, "") << "no keypad-transmit mode";
  EXPECT_EQ(linux.hideCursor, "\x1b[?25l\x1b[?1c");
  EXPECT_EQ(KeyFor(linux, "\x1b[[A"), Key::Named(KeyId::Function, 1));

  // How a scroll may be drawn: SU in a scroll region, or lines deleted and
  // inserted, where the description lists those controls in their ANSI forms.
  EXPECT_TRUE(xterm.scrollUp);
  EXPECT_TRUE(xterm.insertDeleteLines);
  EXPECT_FALSE(linux.scrollUp) << "the Linux console has no SU";
  EXPECT_TRUE(linux.insertDeleteLines);
  const TerminalDescription vt220 = ReadTerminalDescription("vt220");
  ASSERT_TRUE(vt220.found);
  EXPECT_FALSE(vt220.scrollUp);
  EXPECT_TRUE(vt220.insertDeleteLines);

  EXPECT_TRUE(ReadTerminalDescription("xterm-direct").directColour) << "RGB";
  EXPECT_FALSE(ReadTerminalDescription("no-such-terminal").found);
  EXPECT_FALSE(ReadTerminalDescription("").found);
  EXPECT_FALSE(ReadTerminalDescription(nullptr).found);
}

TEST(TerminalDescriptionTest, ColourModeFromTheDescriptionAndColorterm) {
  struct Case {
    bool found;
    int colours;
    bool direct;
    const char* colorterm;
    ColourMode want;
  };
  const Case cases[] = {
      {true, 8, false, nullptr, ColourMode::Ansi},
      {true, 16, false, nullptr, ColourMode::Ansi},
      {true, 88, false, nullptr, ColourMode::Ansi},
      {true, 256, false, nullptr, ColourMode::Palette256},
      {true, 256, false, "yes", ColourMode::Palette256},
      {true, 256, false, "truecolor", ColourMode::Direct},
      {true, 8, false, "24bit", ColourMode::Direct},
      {true, 256, true, nullptr, ColourMode::Direct},
      {true, -1, false, nullptr, ColourMode::Ansi},
      {false, -1, false, nullptr, ColourMode::Ansi},
      {false, -1, false, "truecolor", ColourMode::Direct},
      {false, 256, false, nullptr, ColourMode::Ansi},
  };
  for (const Case& c : cases) {
    TerminalDescription d;
    d.found = c.found;
    d.colours = c.colours;
    d.directColour = c.direct;
    SCOPED_TRACE(::testing::Message() << "found " << c.found << ", colors " << c.colours
                                      << ", direct " << c.direct << ", COLORTERM "
                                      << (c.colorterm ? c.colorterm : "(unset)"));
    EXPECT_EQ(ChooseColourMode(d, c.colorterm), c.want);
  }
}

TEST(TerminalDescriptionTest, TheKeypadModeIsOnForTheRunAndOffInTheRestore) {
  TerminalTraits traits = WithDescription({}, ReadTerminalDescription("screen"), nullptr);
  EXPECT_FALSE(traits.backgroundColourErase);
  TerminalRenderer renderer(traits);
  renderer.SetTerminalSize(25, 80);
  Model model;
  model.FillRows(1, 25, 0x21);
  std::string frame;
  renderer.Render(model, frame);
  EXPECT_EQ(frame.rfind("\x1b[?1h\x1b=", 0), 0u) << "on before the first frame";
  const std::string restore = renderer.RestoreSequence(model);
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
  const TerminalTraits xterm =
      WithDescription({}, ReadTerminalDescription("xterm-256color"), nullptr);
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
  const std::string restore = renderer.RestoreSequence(model);
  EXPECT_EQ(restore.find("\x1b[?12l"), std::string::npos) << restore;
  EXPECT_NE(restore.find("\x1b[ q"), std::string::npos) << "the terminal's own shape";

  // The Linux console's cnorm sets the cursor's size after the show: it
  // stays, and so does a cnorm where the shape cannot be set.
  EXPECT_EQ(WithDescription({}, ReadTerminalDescription("linux"), nullptr).showCursor,
            "\x1b[?25h\x1b[?0c");
  TerminalDescription noShape = ReadTerminalDescription("xterm-256color");
  noShape.underlineCursor = noShape.blockCursor = noShape.defaultCursor = "";
  EXPECT_EQ(WithDescription({}, noShape, nullptr).showCursor, "\x1b[?12l\x1b[?25h");
}

}  // namespace
}  // namespace bookquiz
