/*
 * Checks the bytes the renderer produces in two ways: against exact strings for chosen changes,
 * and by feeding frames to a terminal emulator and comparing its cells, colours and cursor with
 * the model. The usual path is to set the terminal's size, draw a first frame, edit the model and
 * render again, so that the second result holds just the difference. The renderer takes its output
 * to have reached the terminal, so where an emulator takes part it must get the frames in the
 * order they were made. A parameterised test at the end repeats the comparison with random edits
 * over many terminal sizes and traits.
 */
#include "platform/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <random>
#include <string>

#include "platform/cp437.h"
#include "platform/terminal/terminal_colour.h"
#include "support/emulator.h"

namespace bookquiz {
namespace {

using testing::Emulator;

using Model = Display;

// Stores the bytes as PC character codes, not as text to be decoded, so a control code such as
// 0x1B is a glyph here. The column just counts on and never wraps: the text must end by the row's
// last column, and a longer entry needs a second call for the next row.
void Write(Model& model, int row, int column, std::string_view text, uint8_t attr) {
  for (char c : text) model.at(row, column++) = Cell{static_cast<uint8_t>(c), attr};
}

// The attribute's low four bits are the text colour, the next three the background and the top bit
// blinking: 0x21 is text 1 (blue) on background 2 (green). The PC and ANSI number blue and red the
// other way round, so it goes out as 34;42.
constexpr uint8_t kBlueOnGreen = 0x21;
// 21 characters with the trailing space: written from column 25 it ends in column 45, which puts
// the answer at column 46.
constexpr std::string_view kPrompt = "Please enter answer: ";

/// The quiz's state while it waits for the answer: a blue-on-green screen,
/// the prompt on row 10 from column 25, the cursor after it.
void WaitingForAnswer(Model& model) {
  // The fill comes first, since it blanks the rows and would take the prompt away. It also lets a
  // test call this on a model that was used before.
  model.FillRows(1, 25, kBlueOnGreen);
  Write(model, 10, 25, kPrompt, kBlueOnGreen);
  model.SetCursor(10, 46);
  model.SetCursorShape(CursorShape::Underline);
}

// Gives the bytes of this one frame. The call also moves the renderer's record of the terminal on,
// even when the result is dropped, so a second call with the same model gives an empty string.
std::string Render(TerminalRenderer& renderer, const Model& model) {
  std::string out;
  renderer.Render(model, out);
  return out;
}

TEST(TerminalRendererTest, FirstFrameIsOneEraseInTheScreensColoursThenTheText) {
  Model model;
  WaitingForAnswer(model);
  TerminalRenderer renderer;
  renderer.SetTerminalSize(25, 80);
  // The erase paints the blanks of the 25 rows at once, so only the prompt is written as text. Its
  // trailing space is written too, as that leaves the cursor in column 46 with no further move.
  // The shape comes before the show, so the cursor appears in its final form.
  EXPECT_EQ(Render(renderer, model),
            "\x1b[?25l\x1b[0;34;42m\x1b[2J\x1b[10;25HPlease enter answer: \x1b[3 q\x1b[?25h")
      << "the cursor hidden while the screen is drawn";
  EXPECT_EQ(Render(renderer, model), "") << "nothing changed, nothing to write";
}

TEST(TerminalRendererTest, TruecolorUsesThePcPalette) {
  Model model;
  WaitingForAnswer(model);
  // 0x6E is text colour 14 on background 6, neither of them shared with the rest of the screen, so
  // both colours have to change at this cell.
  Write(model, 12, 1, "Y", 0x6E);  // yellow on brown
  TerminalRenderer renderer({.truecolor = true});
  renderer.SetTerminalSize(25, 80);
  std::string frame = Render(renderer, model);
  // The first 6 bytes hide the cursor. The next 34 are the colour sequence (30 bytes, with a
  // leading 0 that resets the pen) and the 4-byte erase.
  EXPECT_EQ(frame.substr(6, 34), "\x1b[0;38;2;0;0;170;48;2;0;170;0m\x1b[2J");
  // Looked for anywhere in the frame, because the moves around it are not the point here. There is
  // no leading 0: the pen is known by now and just the two colours are replaced.
  EXPECT_NE(frame.find("\x1b[38;2;255;255;85;48;2;170;85;0mY"), std::string::npos) << frame;
}

/// Changes made to the waiting screen, and exactly what goes out for them.
struct Change {
  const char* what;
  // Gets the renderer as well as the model because the bell is queued on the renderer and leaves
  // no trace in the model.
  std::function<void(Model&, TerminalRenderer&)> apply;
  // The whole second frame, compared byte for byte, so a longer way to the same screen fails as
  // well.
  std::string bytes;
};

TEST(TerminalRendererTest, ChangesGoOutAsTheFewestBytes) {
  // The entries are independent: each starts from the waiting screen, with the cursor shown at row
  // 10, column 46, and the pen blue on green. From there column 25 is 21 to the left, and the
  // relative move takes 5 bytes against 8 for the full address. One step right over a blank is
  // cheaper as a rewritten space (1 byte) than as a move (3 bytes).
  const Change changes[] = {
      {"a typed character",
       [](Model& m, TerminalRenderer&) {
         // Writing the character already carries the terminal's cursor to column 47, where the
         // model wants it, so one byte is the whole frame.
         Write(m, 10, 46, "a", kBlueOnGreen);
         m.SetCursor(10, 47);
       },
       "a"},
      {"two characters with an unchanged cell between",
       [](Model& m, TerminalRenderer&) {
         // The unchanged blank in column 47 is written again: one byte, where jumping over it
         // would take a three-byte move.
         Write(m, 10, 46, "a", kBlueOnGreen);
         Write(m, 10, 48, "c", kBlueOnGreen);
         m.SetCursor(10, 49);
       },
       "a c"},
      {"the cursor one left: no cell rewritten",
       [](Model& m, TerminalRenderer&) { m.SetCursor(10, 45); }, "\b"},
      {"the cursor far left", [](Model& m, TerminalRenderer&) { m.SetCursor(10, 25); }, "\x1b[21D"},
      {"the cursor one right over a blank",
       [](Model& m, TerminalRenderer&) { m.SetCursor(10, 47); }, " "},
      {"the cursor to the next row's start",
       [](Model& m, TerminalRenderer&) { m.SetCursor(11, 1); }, "\r\n"},
      {"the cursor far away", [](Model& m, TerminalRenderer&) { m.SetCursor(22, 49); },
       "\x1b[22;49H"},
      {"a new foreground and background",
       [](Model& m, TerminalRenderer&) {
         // Text colour 14 is a bright one, so it goes out in the 90s (93), while background 4 is
         // the plain 41.
         Write(m, 10, 46, "X", 0x4E);  // yellow on red
         m.SetCursor(10, 47);
       },
       "\x1b[93;41mX"},
      {"PC blue on PC red: only the background changes",
       [](Model& m, TerminalRenderer&) {
         // 0x41 keeps text colour 1, which the pen already has, and changes the background from 2
         // to 4.
         Write(m, 10, 46, "b", 0x41);
         m.SetCursor(10, 47);
       },
       "\x1b[41mb"},
      {"PC red on green: only the foreground changes",
       [](Model& m, TerminalRenderer&) {
         // 0x24 keeps background 2 and changes the text colour from 1 to 4, the PC's red, which
         // ANSI numbers 31.
         Write(m, 10, 46, "r", 0x24);
         m.SetCursor(10, 47);
       },
       "\x1b[31mr"},
      {"blinking",
       [](Model& m, TerminalRenderer&) {
         // The top bit alone differs between the two cells, so blinking goes on and off again by
         // itself and the colours are not repeated.
         Write(m, 10, 46, "Z", 0x80 | kBlueOnGreen);
         Write(m, 10, 47, "z", kBlueOnGreen);
         m.SetCursor(10, 48);
       },
       "\x1b[5mZ\x1b[25mz"},
      {"a control-code glyph, never the control byte",
       [](Model& m, TerminalRenderer&) {
         // Codes 0x01, 0x1B and 0x7F have glyphs in code page 437 and go out as the UTF-8 of those
         // glyphs. Sent raw, 0x1B would start an escape sequence. Three cells are filled, hence
         // the cursor in column 49.
         Write(m, 10, 46, "\x01\x1b\x7f", kBlueOnGreen);
         m.SetCursor(10, 49);
       },
       "\u263a\u2190\u2302"},
      {"the bell", [](Model&, TerminalRenderer& r) { r.QueueBell(); }, "\a"},
      {"the half-block cursor",
       [](Model& m, TerminalRenderer&) { m.SetCursorShape(CursorShape::HalfBlock); }, "\x1b[1 q"},
      {"the cursor hidden",
       [](Model& m, TerminalRenderer&) { m.SetCursorShape(CursorShape::Hidden); }, "\x1b[?25l"},
      {"a clear in other colours", [](Model& m, TerminalRenderer&) { m.FillRows(1, 25, 0x4F); },
       "\x1b[97;41m\x1b[2J"},
      {"the clear of the next question",
       [](Model& m, TerminalRenderer&) {
         // The fill has the colours the pen already has, so the erase needs no colour sequence
         // before it.
         m.FillRows(1, 25, kBlueOnGreen);
         Write(m, 8, 15, "What is the", kBlueOnGreen);
         m.SetCursor(9, 1);
         // With the cursor hidden its place does not matter: the frame ends after the text and
         // sends no move to row 9.
         m.SetCursorShape(CursorShape::Hidden);
       },
       "\x1b[?25l\x1b[2J\x1b[8;15HWhat is the"},
      {"the text erased from the cursor on",
       [](Model& m, TerminalRenderer&) {
         // Blanking the row removes the prompt, the only text on it. The move to column 25 serves
         // twice: the erase to the row's end starts there, and the cursor belongs there
         // afterwards. Only the cursor's own row changes, so the cursor is not hidden.
         m.FillRows(10, 10, kBlueOnGreen);
         m.SetCursor(10, 25);
       },
       "\x1b[21D\x1b[K"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // A fresh model and renderer for each entry, so that no pen, cursor or shape is carried over
    // from the entry before and the expected strings do not depend on the table's order.
    Model model;
    WaitingForAnswer(model);
    TerminalRenderer renderer;
    renderer.SetTerminalSize(25, 80);
    // The first frame is drawn only to give the renderer a known state to compare with; its bytes
    // are checked in another test and dropped here.
    Render(renderer, model);
    change.apply(model, renderer);
    EXPECT_EQ(Render(renderer, model), change.bytes);
  }
}

/// Screens a quiz goes through, each drawn from the one before; what the
/// frame between them writes, and that an emulator shows the second.
struct Step {
  const char* what;
  // Applied on top of the waiting screen, before the first frame.
  std::function<void(Model&)> before;
  // Applied between the first frame and the second, whose bytes are the ones compared.
  std::function<void(Model&)> after;
  std::string bytes;
  // The default traits unless an entry gives its own, as the one without the scroll-up sequence
  // does.
  TerminalTraits traits{};
};

// Adds to the waiting screen rather than replacing it: the prompt on row 10 stays. The question on
// row 22 is 35 characters from column 15, so the cursor follows it in column 50.
void VerdictShown(Model& m) {
  Write(m, 10, 46, "genesis", kBlueOnGreen);
  Write(m, 12, 15, "GOOD JOB!", kBlueOnGreen);
  Write(m, 22, 15, "Would you like to go again (y/n)? y", kBlueOnGreen);
  m.SetCursor(22, 50);
}

/// Rows 1 to 24 full of numbered lines, row 25 a status line.
void FullScreen(Model& m) {
  m.FillRows(1, 25, kBlueOnGreen);
  for (int row = 1; row <= 24; ++row) Write(m, row, 1, "line " + std::to_string(row), kBlueOnGreen);
  // 0x70 is black on light grey. This is the last text on the screen, so after a first frame the
  // pen is left in these colours and a scroll has to set blue on green again before it opens blank
  // lines.
  Write(m, 25, 1, "status", 0x70);
  m.SetCursor(24, 8);
  m.SetCursorShape(CursorShape::Underline);
}

/// The full screen with its status line blank: the whole screen can scroll.
void FullScreenWithBlankLastRow(Model& m) {
  FullScreen(m);
  // Only the text and colours of row 25 change, to the same blanks a scroll brings in at the
  // bottom. That makes scrolling the whole screen give the same result as scrolling rows 1 to 24.
  m.FillRows(25, 25, kBlueOnGreen);
}

/// Rows 1 to 24 scrolled up one, the cursor staying with its text.
void ScrolledUpOne(Model& m) {
  m.ScrollUp(1, 24, kBlueOnGreen);
  m.SetCursor(23, 8);
}

TEST(TerminalRendererTest, LargeChangesTakeTheShortestWay) {
  const Step steps[] = {
      {"the verdict and the go-again prompt cleared by one erase below the answer", VerdictShown,
       [](Model& m) {
         // Row 25 is already blank in the same colours, so an erase down to the screen's end does
         // no harm to it. The erase starts at row 12, column 15, the first cell that differs, and
         // the cursor then has to be sent back to row 10. "genesis" on row 10 is left alone.
         m.FillRows(11, 24, kBlueOnGreen);
         m.SetCursor(10, 46);
       },
       "\x1b[?25l\x1b[12;15H\x1b[J\x1b[10;46H\x1b[?25h"},
      {"an entry's end deleted where the screen's blank tail begins (\"a\" and 60 \"x\" typed, "
       "Home, Right, Ctrl+E): one erase below, not a run of blanks",
       [](Model& m) {
         // "a" and 34 "x" fill columns 46 to 80, and the remaining 26 "x" go on row 11, which
         // makes up the 60.
         Write(m, 10, 46, "a" + std::string(34, 'x'), kBlueOnGreen);
         Write(m, 11, 1, std::string(26, 'x'), kBlueOnGreen);
         m.SetCursor(10, 47);
       },
       [](Model& m) {
         // The cursor stays in column 47, exactly where the blanks begin, so the erase needs no
         // move before it or after it. Row 11 changes too, so the cursor is hidden meanwhile.
         Write(m, 10, 47, std::string(34, ' '), kBlueOnGreen);
         Write(m, 11, 1, std::string(26, ' '), kBlueOnGreen);
       },
       "\x1b[?25l\x1b[J\x1b[?25h"},
      {"a scroll: one line deleted at the top, one inserted above the status line", FullScreen,
       [](Model& m) {
         // Deleting row 1 pulls the status line up to row 24 as well; the line inserted at row 24
         // pushes it back to row 25. The pen is set first because the opened line takes its
         // background. "next" then ends with the cursor in column 5.
         m.ScrollUp(1, 24, kBlueOnGreen);
         Write(m, 24, 1, "next", kBlueOnGreen);
         m.SetCursor(24, 5);
       },
       "\x1b[?25l\x1b[34;42m\x1b[H\x1b[M\x1b[24H\x1b[Lnext\x1b[?25h"},
      {"a scroll in a region, where the cursor goes to the top left anyway", FullScreen,
       [](Model& m) {
         // Setting the scroll region and clearing it each send the cursor to the top left, and the
         // text is wanted on that very row. From there 7 to the right is column 8, and the three
         // letters end at column 11. The region leaves the status line out of the scroll.
         m.ScrollUp(1, 24, kBlueOnGreen);
         Write(m, 1, 8, "top", kBlueOnGreen);
         m.SetCursor(1, 11);
       },
       "\x1b[?25l\x1b[34;42m\x1b[;24r\x1b[S\x1b[r\x1b[7Ctop\x1b[?25h"},
      {"a scroll of the whole screen when the last row is blank: the cursor stays",
       FullScreenWithBlankLastRow, ScrolledUpOne, "\x1b[?25l\x1b[S\x1bM\x1b[?25h"},
      {"a scroll on a terminal without SU",
       FullScreenWithBlankLastRow,
       ScrolledUpOne,
       "\x1b[?25l\x1b[H\x1b[M\x1b[23;8H\x1b[?25h",
       {.scrollUp = false}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Model model;
    WaitingForAnswer(model);
    step.before(model);
    TerminalRenderer renderer(step.traits);
    renderer.SetTerminalSize(25, 80);
    Emulator terminal(25, 80);
    // The emulator needs the first frame too: the second holds only differences and means nothing
    // on an empty screen.
    terminal.Feed(Render(renderer, model));
    step.after(model);
    const std::string frame = Render(renderer, model);
    // The exact bytes prove the way was short; the emulator below proves that those bytes really
    // lead to the model's screen.
    EXPECT_EQ(frame, step.bytes);
    terminal.Feed(frame);
    for (int row = 1; row <= 25; ++row) {
      // Built from the model's cells through the code page table, so the comparison covers the
      // full 80 columns, blanks included. Colours are not compared here.
      std::u32string want;
      for (int column = 1; column <= 80; ++column) want += Cp437ToUnicode(model.at(row, column).ch);
      EXPECT_EQ(terminal.RowText(row, 1, 80), want) << "row " << row;
    }
    EXPECT_EQ(terminal.cursorRow(), model.cursorRow());
    EXPECT_EQ(terminal.cursorColumn(), model.cursorColumn());
    // The steps leave the shape as an underline, so a frame that hid the cursor must have shown it
    // again.
    EXPECT_TRUE(terminal.cursorVisible);
  }
}

/// Fed one byte at a time, a frame never changes a cell on another row
/// than the cursor's while the cursor is shown; a frame that changes only
/// the cursor's own row leaves it shown throughout.
TEST(TerminalRendererTest, CursorHiddenWhileCellsAwayFromItAreWritten) {
  struct Frame {
    const char* what;
    std::function<void(Model&)> apply;
    // Whether the frame's changes lie on the row where the cursor stood before it. If so, the
    // cursor must never be hidden; if not, it must be hidden at some point.
    bool onlyTheCursorsRow;
  };
  // The frames build on one another: model, renderer and emulator live through the whole list.
  // Reordering entries changes what each has to write and may turn the last field wrong.
  const Frame frames[] = {
      {"the first screen", WaitingForAnswer, false},
      {"a typed character",
       [](Model& m) {
         Write(m, 10, 46, "g", kBlueOnGreen);
         m.SetCursor(10, 47);
       },
       true},
      {"a Backspace",
       [](Model& m) {
         Write(m, 10, 46, " ", kBlueOnGreen);
         m.SetCursor(10, 46);
       },
       true},
      {"a paste that wraps onto the next row",
       [](Model& m) {
         // 35 characters fill columns 46 to 80, and the last two go on row 11, away from the row
         // where the cursor stood.
         Write(m, 10, 46, std::string(35, 'x'), kBlueOnGreen);
         Write(m, 11, 1, "yy", kBlueOnGreen);
         m.SetCursor(11, 3);
       },
       false},
      {"the verdict and the go-again prompt", VerdictShown, false},
      {"the next question",
       [](Model& m) {
         // The cursor comes from row 22 and the changed cells lie on other rows, so this frame too
         // has to hide it first.
         m.FillRows(1, 24, kBlueOnGreen);
         Write(m, 8, 15, "What is the 12th book?", kBlueOnGreen);
         Write(m, 10, 25, kPrompt, kBlueOnGreen);
         m.SetCursor(10, 46);
       },
       false},
      {"a scroll",
       [](Model& m) {
         m.ScrollUp(1, 24, kBlueOnGreen);
         m.SetCursor(24, 1);
       },
       false},
  };
  Model model;
  TerminalRenderer renderer;
  renderer.SetTerminalSize(25, 80);
  Emulator terminal(25, 80);
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.what);
    frame.apply(model);
    const std::string bytes = Render(renderer, model);
    ASSERT_FALSE(bytes.empty());
    // Taken before the frame is fed, so it is the row where the user last saw the cursor. Moves
    // inside the frame do not change it.
    const int cursorRow = terminal.cursorRow();
    std::u32string shown;
    auto snapshot = [&] {
      std::u32string cells;
      for (int row = 1; row <= 25; ++row) cells += terminal.RowText(row, 1, 80);
      return cells;
    };
    shown = snapshot();
    bool everHidden = false;
    for (char byte : bytes) {
      // The emulator keeps an unfinished sequence between calls, so the frame can go in byte by
      // byte. A cell changes with the byte that completes its sequence or character, and the
      // visibility is read at that same moment.
      terminal.Feed(std::string_view(&byte, 1));
      everHidden = everHidden || !terminal.cursorVisible;
      std::u32string now = snapshot();
      for (size_t i = 0; i < now.size(); ++i) {
        // The snapshot holds 80 characters for each row, one after another: index 725 divided by
        // 80 is 9, so it lies on row 10.
        const int row = static_cast<int>(i / 80) + 1;
        if (now[i] != shown[i] && row != cursorRow) {
          ASSERT_FALSE(terminal.cursorVisible) << "row " << row << " written with the cursor shown";
        }
      }
      // The next byte is compared with this state, not with the one before the frame, so a cell
      // counts only at the byte that changed it.
      shown = std::move(now);
    }
    // Checks both directions: a needless hide on the cursor's own row fails just as a missing one
    // does elsewhere.
    EXPECT_EQ(everHidden, !frame.onlyTheCursorsRow);
    EXPECT_TRUE(terminal.cursorVisible) << "shown again at the end";
  }
}

TEST(TerminalRendererTest, RepaintsEverythingAfterInvalidation) {
  Model model;
  WaitingForAnswer(model);
  Write(model, 8, 15, "What is the", kBlueOnGreen);
  TerminalRenderer renderer;
  renderer.SetTerminalSize(25, 80);
  const std::string first = Render(renderer, model);
  renderer.Invalidate();
  // The same bytes as the very first frame: nothing the renderer knew before, neither pen nor
  // cursor nor cells, may shorten the repaint.
  EXPECT_EQ(Render(renderer, model), first);

  // A terminal whose content was changed behind the renderer's back shows
  // the model again after the repaint.
  Emulator terminal(25, 80);
  terminal.Feed(first);
  // Leaves reverse video on and the cursor hidden, besides the stray text. The repaint therefore
  // has to reset the pen before its erase and show the cursor, though the model itself has not
  // changed.
  terminal.Feed("\x1b[1;1H\x1b[7;33mgarbage\x1b[12;40Hmore\x1b[?25l");
  renderer.Invalidate();
  terminal.Feed(Render(renderer, model));
  // The blanks cover exactly the 7 columns of "garbage"; the next line does the same for the 4 of
  // "more".
  EXPECT_EQ(terminal.RowText(1, 1, 7), U"       ");
  EXPECT_EQ(terminal.RowText(12, 40, 43), U"    ");
  EXPECT_EQ(terminal.RowText(8, 15, 25), U"What is the");
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.cursorRow(), 10);
  EXPECT_EQ(terminal.cursorColumn(), 46);
}

TEST(TerminalRendererTest, SmallerTerminalShowsTheViewAroundTheCursorAndANotice) {
  Model model;
  WaitingForAnswer(model);
  Write(model, 8, 15, "What is the 36 book of the Bible?", kBlueOnGreen);
  Write(model, 12, 1, "far below", 0x07);
  TerminalRenderer renderer;
  renderer.SetTerminalSize(10, 40);
  Emulator terminal(10, 40);
  terminal.Feed(Render(renderer, model));
  // Nine rows of the screen around the cursor's row 10, the cursor in the
  // view's last column so that the prompt left of it shows.
  EXPECT_EQ(renderer.view().top, 6);
  // 46 - 40 + 1 = 7: the view shows columns 7 to 46 and rows 6 to 14. A model place turns into a
  // terminal place by taking off 6 columns and 5 rows.
  EXPECT_EQ(renderer.view().left, 7);
  // The prompt's column 25 is the view's column 19, index 18 in the string. The 22 characters left
  // are the prompt's 21 and the blank under the cursor.
  EXPECT_EQ(terminal.RowText(5, 1, 40).substr(18), U"Please enter answer:  ");
  EXPECT_EQ(terminal.RowText(3, 9, 27), U"What is the 36 book");
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.cursorRow(), 5);
  EXPECT_EQ(terminal.cursorColumn(), 40);
  // The notice is 35 characters and is padded to the terminal's full width of 40.
  EXPECT_EQ(terminal.RowText(10, 1, 40), U"bookquiz needs 80x25; this is 40x10     ");
  VTermScreenCell notice = terminal.CellAt(10, 1);
  EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&notice.fg) && notice.fg.indexed.idx == 0);
  EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&notice.bg) && notice.bg.indexed.idx == 7)
      << "black on light grey, the PC's reverse video";
  // The notice is on the last row up to the last column; writing there must not push the screen
  // up.
  EXPECT_EQ(terminal.scrolledLines, 0);
  EXPECT_EQ(terminal.unrecognised, "");

  // Typing past the view's right edge moves it one column on.
  Write(model, 10, 46, "z", kBlueOnGreen);
  // Column 47 lies just past the view's right edge of 46, so the left edge becomes 8, while the
  // cursor stays in the terminal's column 40.
  model.SetCursor(10, 47);
  std::string typed = Render(renderer, model);
  terminal.Feed(typed);
  EXPECT_EQ(renderer.view().left, 8) << "the view follows the cursor's column";
  EXPECT_EQ(terminal.cursorColumn(), 40);
  // With the view one column further on, the prompt starts at index 25 - 8 = 17.
  EXPECT_EQ(terminal.RowText(5, 1, 40).substr(17), U"Please enter answer: z ");

  // The restore leaves the terminal's cursor where the view shows the
  // quiz's cursor, so the shell's prompt comes below the quiz's text.
  const std::string restore = renderer.Restores(model).afterFrame;
  EXPECT_NE(restore.find("\x1b[m"), std::string::npos) << "colours reset";
  EXPECT_NE(restore.find("\x1b[ q"), std::string::npos) << "the terminal's own cursor shape";
  terminal.Feed(restore);
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.cursorRow(), 5);
  EXPECT_EQ(terminal.cursorColumn(), 40);
  EXPECT_EQ(terminal.RowText(5, 1, 40).substr(17), U"Please enter answer: z ") << "the text stays";

  // A resize to the full size shows the whole screen and no notice.
  renderer.SetTerminalSize(25, 80);
  // A new emulator stands for the resized terminal. It can start empty because setting the size
  // made the renderer forget the screen, so the next frame is complete in itself.
  Emulator large(25, 80);
  large.Feed(Render(renderer, model));
  EXPECT_TRUE(renderer.view().whole());
  EXPECT_EQ(large.RowText(8, 15, 47), U"What is the 36 book of the Bible?");
  // The row has neither model text nor a notice.
  EXPECT_EQ(large.RowText(25, 1, 40), std::u32string(40, U' '));
  EXPECT_EQ(large.cursorRow(), 10);
  EXPECT_EQ(large.cursorColumn(), 47);
}

TEST(TerminalRendererTest, SizeNoticeFitsTheTerminalsWidth) {
  Model model;
  // The arguments are rows, then columns, while the text gives the width first. This longest
  // wording takes 44 characters, which 60 columns hold but 40 do not, so the shorter one of 35 is
  // used at 40.
  EXPECT_EQ(SizeNotice(model, 20, 60), "bookquiz needs 80x25; this terminal is 60x20");
  EXPECT_EQ(SizeNotice(model, 24, 80), "bookquiz needs 80x25; this terminal is 80x24");
  EXPECT_EQ(SizeNotice(model, 12, 40), "bookquiz needs 80x25; this is 40x12");
  // This wording is exactly 21 characters, the full width. With 8 columns even that is cut, and
  // its first 8 characters remain.
  EXPECT_EQ(SizeNotice(model, 12, 21), "needs 80x25; is 21x12");
  EXPECT_EQ(SizeNotice(model, 5, 8), "needs 80");
}

TEST(TerminalRendererTest, RestoreResetsColoursAndShowsTheCursorAtTheModelsPlace) {
  Model model;
  model.SetCursor(23, 1);
  TerminalRenderer renderer;
  renderer.SetTerminalSize(25, 80);
  // Checked before the first Render: from that call on there is something to give back.
  EXPECT_EQ(renderer.Restores(model).afterFrame, "") << "nothing drawn, nothing to give back";
  Render(renderer, model);
  // The place has to be sent although the model's cursor never moved: a frame with a hidden cursor
  // may leave the terminal's cursor elsewhere. The show undoes the frame's hide.
  EXPECT_EQ(renderer.Restores(model).afterFrame, "\x1b[m\x1b[23H\x1b[?25h")
      << "the cursor's shape was never set: the terminal's own stays";
  // Only the size changes and no frame follows. Row 23 does not exist on 20 rows, so the move goes
  // to row 20.
  renderer.SetTerminalSize(20, 80);
  EXPECT_EQ(renderer.Restores(model).afterFrame, "\x1b[m\x1b[20H\x1b[?25h")
      << "kept on a smaller terminal";

  // After the waiting screen: the pen, the shape and the visibility set,
  // the cursor on row 10.
  TerminalRenderer quiz;
  quiz.SetTerminalSize(25, 80);
  WaitingForAnswer(model);
  Render(quiz, model);
  model.SetCursor(11, 1);
  // The cursor is known to be at row 10, column 46 and already shown, so the restore takes the
  // short way down and sends no show. The model's cursor was moved after the last frame, and the
  // restore goes by the model's place.
  EXPECT_EQ(quiz.Restores(model).afterFrame, "\x1b[m\r\n\x1b[ q");
  model.SetCursor(11, 46);
  // Here the column must be kept. Where output processing turns a line feed into CR LF, that byte
  // would end in column 1, whereas the cursor-down sequence keeps column 46.
  EXPECT_EQ(quiz.Restores(model).afterFrame, "\x1b[m\x1b[B\x1b[ q")
      << "no line feed: the terminal's output processing may be back on";

  // A repaint (a resize) forgets which shape the terminal shows, not that
  // the program set one: a last frame with the cursor hidden still gives
  // the terminal's own shape back.
  quiz.SetTerminalSize(25, 80);
  model.SetCursorShape(CursorShape::Hidden);
  Render(quiz, model);
  const std::string restore = quiz.Restores(model).afterFrame;
  EXPECT_NE(restore.find("\x1b[ q"), std::string::npos) << restore;
  EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos) << restore;
}

TEST(TerminalRendererTest, RestoreAfterACutFrameGivesBackEverythingAFrameMayChange) {
  Model model;
  WaitingForAnswer(model);
  TerminalRenderer renderer;
  renderer.SetTerminalSize(25, 80);
  Render(renderer, model);
  // After a cut nobody knows how far the frame got, so nothing is left out as already right: the
  // cursor goes by its full address although the whole frame had left it there. The scroll region
  // is cleared before the move because clearing it sends the cursor to the top left.
  EXPECT_EQ(renderer.Restores(model).afterCut, "\x1b[m\x1b[r\x1b[10;46H\x1b[?25h\x1b[ q")
      << "the pen, the scroll region, the cursor by its address, shown, its own shape";

  // On a smaller terminal the notice row is erased too, after a cut frame
  // as after a whole one, and the cursor goes back where the view shows it.
  renderer.SetTerminalSize(12, 40);
  Emulator terminal(12, 40);
  terminal.Feed(Render(renderer, model));
  ASSERT_NE(terminal.RowText(12, 1, 40), std::u32string(40, U' ')) << "the notice";
  // The frame after a resize, given up in the middle of a sequence: the
  // handlers cancel it and write the restore after a cut.
  renderer.SetTerminalSize(12, 40);
  // The renderer counts this frame as fully shown, and the restores are asked for only after it.
  // The version for a cut must therefore hold without leaning on that record.
  const std::string cut = Render(renderer, model);
  const Restores restores = renderer.Restores(model);
  // Looks for a sequence start in the second half of the frame and keeps one byte after its
  // two-byte opening, so the emulator is left waiting for the rest.
  terminal.Feed(cut.substr(0, cut.find("\x1b[", cut.size() / 2) + 3));
  // The byte 0x18 cancels the sequence in progress; without it the first bytes of the restore
  // would be read as its continuation.
  terminal.Feed("\x18" + restores.afterCut);
  EXPECT_EQ(terminal.RowText(12, 1, 40), std::u32string(40, U' ')) << "the notice row blank";
  EXPECT_EQ(terminal.cursorRow(), 6);
  EXPECT_EQ(terminal.cursorColumn(), 40);
  EXPECT_TRUE(terminal.cursorVisible);
  // Row 12 holds the notice. Erasing it moves the cursor away, so the move back to the view's
  // place, row 10 - 5 + 1 = 6, must come last.
  const std::string noticeErased = "\x1b[12;1H\x1b[2K\x1b[6;40H";
  EXPECT_TRUE(restores.afterCut.ends_with(noticeErased))
      << ::testing::PrintToString(restores.afterCut);
  EXPECT_TRUE(restores.afterFrame.ends_with(noticeErased)) << restores.afterFrame;
}

TEST(TerminalRendererTest, TheLongestRestoresFitTheHandlersRoomWhole) {
  // Every string at the longest the traits hold, a terminal far larger
  // than the screen and one smaller (with its notice).
  auto longest = [](char last) { return std::string(kMaxControlBytes - 1, '\x1b') + last; };
  TerminalTraits traits;
  // The strings differ only in their last letter, which is what lets the search at the end tell
  // which of them is present.
  traits.hideCursor = longest('l');
  traits.showCursor = longest('h');
  traits.underlineCursor = longest('u');
  traits.blockCursor = longest('b');
  traits.defaultCursor = longest('d');
  traits.keypadOn = longest('k');
  traits.keypadOff = longest('o');
  Model model;
  WaitingForAnswer(model);
  // The first size allows addresses of the greatest length, up to five digits for a row; the
  // second adds the bytes that erase the notice.
  for (auto [rows, columns] : {std::pair{65535, 65535}, std::pair{9, 21}}) {
    TerminalRenderer renderer(traits);
    renderer.SetTerminalSize(rows, columns);
    // The frame has to be drawn first: it sets the cursor's shape and sends the keypad string, and
    // only then do the restores hold the strings that undo them.
    Render(renderer, model);
    const Restores restores = renderer.Restores(model);
    EXPECT_LE(restores.afterFrame.size(), kMaxRestoreBytes) << rows;
    EXPECT_LE(restores.afterCut.size(), kMaxRestoreBytes) << rows;
    // A restore cut down to the limit would pass the size checks above, so the strings are also
    // looked for whole.
    for (const std::string* given : {&traits.showCursor, &traits.defaultCursor, &traits.keypadOff})
      EXPECT_NE(restores.afterCut.find(*given), std::string::npos) << rows << " whole";
  }
}

/// The PC draws the cursor in the text colour of the cell it stands on:
/// set where that colour changes (and after a repaint), given back with
/// the terminal's own on every way out.
TEST(TerminalRendererTest, TheCursorTakesTheTextColourOfItsCellAndGivesItBack) {
  TerminalTraits traits;
  // The colour goes between these two strings as # and six hex digits, which gives the full
  // sequence looked for below. The third string gives the terminal's own colour back.
  traits.cursorColourStart = "\x1b]12;";
  traits.cursorColourEnd = "\a";
  traits.cursorColourReset = "\x1b]112\a";
  Model model;
  WaitingForAnswer(model);
  TerminalRenderer renderer(traits);
  renderer.SetTerminalSize(25, 80);
  EXPECT_EQ(renderer.Restores(model).afterCut, "") << "nothing drawn, nothing to give back";
  const std::string first = Render(renderer, model);
  EXPECT_NE(first.find("\x1b]12;#0000aa\a"), std::string::npos) << "blue, the text's";
  EXPECT_TRUE(renderer.Restores(model).afterFrame.ends_with("\x1b]112\a"));
  EXPECT_NE(renderer.Restores(model).afterCut.find("\x1b]112\a"), std::string::npos);

  model.SetCursor(10, 47);
  // Column 47 is a blank whose text colour is blue as well, so the move alone sends no colour.
  EXPECT_EQ(Render(renderer, model).find("\x1b]12"), std::string::npos) << "the same colour";
  // 0x2E keeps the green background and has text colour 14, #ffff55 in the PC palette. The cell is
  // written in the model first, so that the cursor lands on a letter of another colour.
  model.at(10, 48) = Cell{'x', 0x2E};
  model.SetCursor(10, 48);
  EXPECT_NE(Render(renderer, model).find("\x1b]12;#ffff55\a"), std::string::npos)
      << "onto a yellow letter";
  model.SetCursorShape(CursorShape::Hidden);
  Render(renderer, model);
  // The restore goes by whether a colour was ever set, not by whether the cursor is shown at the
  // end.
  EXPECT_TRUE(renderer.Restores(model).afterFrame.ends_with("\x1b]112\a"))
      << "given back with the cursor hidden at the end";
  model.SetCursorShape(CursorShape::Underline);
  renderer.Invalidate();
  // The cell and its colour are the same as before; the sequence goes out only because the
  // renderer forgot what the terminal has.
  EXPECT_NE(Render(renderer, model).find("\x1b]12;#ffff55\a"), std::string::npos)
      << "set again after the terminal was the user's";

  // The default traits give no cursor colour strings, so neither the frame nor the restore may
  // touch the colour.
  TerminalRenderer plain;
  plain.SetTerminalSize(25, 80);
  Render(plain, model);
  EXPECT_EQ(plain.Restores(model).afterCut.find("\x1b]"), std::string::npos)
      << "nothing where the colour cannot be given back";
}

/// Where a show may reset the shape (the Linux console's cnorm sets the
/// cursor's size; GNU screen makes any show its host's), the shape comes
/// after the show, in the frame and in the restore.
TEST(TerminalRendererTest, TheShapeFollowsAShowThatMayResetIt) {
  TerminalTraits linux;
  linux.hideCursor = "\x1b[?25l\x1b[?1c";
  // The show string ends with a size setting of its own. A shape sent before it would be undone at
  // once, which is the order this test rules out.
  linux.showCursor = "\x1b[?25h\x1b[?0c";
  linux.underlineCursor = "\x1b[?2c";
  linux.blockCursor = "\x1b[?4c";
  linux.defaultCursor = "\x1b[?0c";
  Model model;
  WaitingForAnswer(model);
  TerminalRenderer renderer(linux);
  renderer.SetTerminalSize(25, 80);
  const std::string first = Render(renderer, model);
  EXPECT_TRUE(first.ends_with("\x1b[?25h\x1b[?0c\x1b[?2c")) << ::testing::PrintToString(first);
  model.SetCursorShape(CursorShape::HalfBlock);
  // The cursor is already shown, so the shape goes out alone; a show here would need the shape
  // after it anyway.
  EXPECT_EQ(Render(renderer, model), "\x1b[?4c") << "insert: the lower half block";
  model.SetCursorShape(CursorShape::Hidden);
  Render(renderer, model);
  const Restores restores = renderer.Restores(model);
  // The size setting appears twice: the first belongs to the show string, the second is the
  // default shape that follows it.
  EXPECT_TRUE(restores.afterFrame.ends_with("\x1b[?25h\x1b[?0c\x1b[?0c"))
      << ::testing::PrintToString(restores.afterFrame);
  EXPECT_TRUE(restores.afterCut.ends_with("\x1b[?25h\x1b[?0c\x1b[?0c"));
}

// --- The renderer against an independent emulator ------------------------

/// The 256-colour table's entries nearest the PC colours, worked out by
/// hand from the cube's levels (0, 95, 135, 175, 215, 255) and the grey
/// ramp (8, 18, ..., 238): PC blue #0000AA is #0000AF, green #00AA00 is
/// #00AF00, dark grey #555555 the grey #585858.
constexpr int kNearest256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};

::testing::AssertionResult SameColour(const VTermColor& colour, int pc,
                                      const TerminalTraits& traits) {
  static constexpr uint32_t kPalette[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  if (traits.truecolor) {
    // An RGB value flagged as the terminal's default is refused too: the cell must have got its
    // colour from the frame and not merely match by chance.
    if (!VTERM_COLOR_IS_RGB(&colour) || (colour.type & VTERM_COLOR_DEFAULT_MASK))
      return ::testing::AssertionFailure() << "not an RGB colour";
    uint32_t rgb = colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
    if (rgb != kPalette[pc])
      return ::testing::AssertionFailure() << std::hex << rgb << " for PC colour " << pc;
    return ::testing::AssertionSuccess();
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return ::testing::AssertionFailure() << "not indexed";
  // With neither of the two colour traits the cell must carry the ANSI number, in which PC blue 1
  // becomes 4.
  const int want = traits.palette256 ? kNearest256[pc] : e2e::AnsiIndexOfPcColour(pc);
  if (colour.indexed.idx != want)
    return ::testing::AssertionFailure()
           << "index " << int(colour.indexed.idx) << " for PC colour " << pc;
  return ::testing::AssertionSuccess();
}

TEST(TerminalRendererTest, With256ColoursTheNearestEntriesOfTheTable) {
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(Palette256Entry(pc), kNearest256[pc]) << pc;
  Model model;
  WaitingForAnswer(model);
  TerminalRenderer renderer({.palette256 = true});
  renderer.SetTerminalSize(25, 80);
  // Entries 1 and 2 of the table, the two halves of 0x21.
  EXPECT_NE(Render(renderer, model).find("\x1b[0;38;5;19;48;5;34m\x1b[2J"), std::string::npos)
      << "blue on green as entries 19 and 34";
}

/// Checks that the emulator shows the model: the visible cells with their
/// glyphs and colours, nothing beyond the model's area, the cursor.  On a
/// smaller terminal: the part of the model that `view` says, a view that
/// holds the cursor, and the size notice on the terminal's last row.
void ExpectShows(const Emulator& terminal, const Model& model, const TerminalTraits& traits,
                 const ScreenView& view) {
  // One short dimension is enough: a terminal of 25 rows and 79 columns gets the view and the
  // notice, and so shows only 24 rows of the model.
  const bool fits = terminal.rows() >= model.height() && terminal.columns() >= model.width();
  ASSERT_EQ(view.whole(), fits);
  const int shownRows = fits ? model.height() : view.rows;
  const int shownColumns = fits ? model.width() : view.columns;
  if (!fits) {
    // One terminal row is kept back for the notice, so 12 rows show 11 of the model. With 100
    // columns the width still stops at the model's 80.
    ASSERT_EQ(view.rows, std::min(model.height(), terminal.rows() - 1));
    ASSERT_EQ(view.columns, std::min(model.width(), terminal.columns()));
    ASSERT_GE(model.cursorRow(), view.top);
    ASSERT_LT(model.cursorRow(), view.top + view.rows) << "the cursor's row is in the view";
    ASSERT_GE(model.cursorColumn(), view.left);
    ASSERT_LT(model.cursorColumn(), view.left + view.columns);
  }
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
      VTermScreenCell cell = terminal.CellAt(row, column);
      // The notice row is as wide as the view, not as the terminal; columns further right fall
      // through to the check for blank cells below.
      if (!fits && row == view.rows + 1 && column <= shownColumns) {
        const size_t at = static_cast<size_t>(column - 1);
        // Columns past the notice's end must hold spaces in the notice's colours, not what the row
        // showed before.
        ASSERT_EQ(terminal.CharAt(row, column),
                  at < view.notice.size() ? char32_t(view.notice[at]) : U' ');
        ASSERT_TRUE(SameColour(cell.fg, 0, traits));
        ASSERT_TRUE(SameColour(cell.bg, 7, traits));
        continue;
      }
      if (row > shownRows || column > shownColumns) {
        ASSERT_EQ(terminal.CharAt(row, column), U' ');
        // Only the background is checked: on a blank the text colour cannot be seen.
        ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
        continue;
      }
      // Turns a terminal place into a model place: with the view's top at 6, terminal row 5 is
      // model row 6 + 5 - 1 = 10.
      const Cell& want =
          fits ? model.at(row, column) : model.at(view.top + row - 1, view.left + column - 1);
      char32_t glyph = Cp437ToUnicode(want.ch);
      ASSERT_EQ(terminal.CharAt(row, column), glyph);
      // Takes the attribute apart as the PC does: 0xA1 is text 1, background 2, blinking. The mask
      // of 7 keeps the blink bit out of the background.
      ASSERT_TRUE(SameColour(cell.fg, want.attr & 15, traits));
      ASSERT_TRUE(SameColour(cell.bg, (want.attr >> 4) & 7, traits));
      ASSERT_EQ(cell.attrs.blink, want.attr >> 7);
    }
  }
  if (model.cursorShape() == CursorShape::Hidden) {
    // The place of a hidden cursor is not compared, since a frame may leave it wherever its last
    // write ended.
    ASSERT_FALSE(terminal.cursorVisible);
  } else {
    ASSERT_TRUE(terminal.cursorVisible);
    ASSERT_EQ(terminal.cursorRow(), model.cursorRow() - (fits ? 0 : view.top - 1));
    ASSERT_EQ(terminal.cursorColumn(), model.cursorColumn() - (fits ? 0 : view.left - 1));
    // A show string may itself turn blinking off, as the case with \x1b[?12l does. This holds
    // there only if the shape, which sets blinking again, comes after the show.
    ASSERT_TRUE(terminal.cursorBlink);
    ASSERT_EQ(terminal.cursorShape, model.cursorShape() == CursorShape::Underline
                                        ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                                        : VTERM_PROP_CURSORSHAPE_BLOCK);
  }
  ASSERT_EQ(terminal.unrecognised, "");
}

/// Only these control bytes ever go out: ESC starting a sequence, and the
/// cursor motions CR, LF, BS and the bell.
::testing::AssertionResult OnlyKnownControls(const std::string& frame) {
  // Read as unsigned so that the UTF-8 bytes of the glyphs, 0x80 and up, count as text and not as
  // negative values below 0x20.
  for (unsigned char byte : frame) {
    bool allowed = byte >= 0x20 ? byte != 0x7F
                                : (byte == 0x1B || byte == '\r' || byte == '\n' || byte == '\b' ||
                                   byte == '\a');
    if (!allowed) return ::testing::AssertionFailure() << "raw control byte " << int(byte);
  }
  return ::testing::AssertionSuccess();
}

struct TerminalCase {
  int rows;
  int columns;
  TerminalTraits traits;
};

// GoogleTest finds this by its name and prints the parameter with it. The text also becomes the
// test's name further down, so two cases that print alike would clash.
void PrintTo(const TerminalCase& c, std::ostream* os) {
  *os << c.rows << "x" << c.columns << (c.traits.truecolor ? " truecolor" : "")
      << (c.traits.palette256 ? " 256" : "") << (c.traits.backgroundColourErase ? "" : " no-bce")
      << (c.traits.lineFeedMovesDown ? "" : " onlcr")
      << (c.traits.insertDeleteLines ? "" : " no-IL/DL") << (c.traits.scrollUp ? "" : " no-SU");
}

class RendererAgainstEmulator : public ::testing::TestWithParam<TerminalCase> {};

/// Random screens and random edits of every kind; after each frame the
/// emulator must show exactly the model.
TEST_P(RendererAgainstEmulator, ShowsTheModelAfterEveryFrame) {
  const TerminalCase setup = GetParam();
  // The seed depends on the size alone: a failure can be repeated, and cases of the same size go
  // through the same edits with different traits.
  std::mt19937 random(1234 + setup.rows * 1000 + setup.columns);
  // Both ends are included, so pick(1, 80) can give column 80.
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto anyAttr = [&] { return static_cast<uint8_t>(pick(0, 255)); };
  Model model;
  TerminalRenderer renderer(setup.traits);
  renderer.SetTerminalSize(setup.rows, setup.columns);
  Emulator terminal(setup.rows, setup.columns);
  // Whatever the terminal showed before.
  terminal.Feed("\x1b[44;33mold text\x1b[5;5Hmore old\r\n\x1b[0m$ ");
  // The colours of the last full clear. Scrolls, typing and blank runs use them, so that edits
  // often match their surroundings and give the renderer erases and scrolls to choose.
  uint8_t screenAttr = 0x21;
  for (int frame = 0; frame < 200; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    // Only a scroll of the model may scroll the terminal (a line deleted
    // at the top goes to the terminal's history); nothing else may, such
    // as a write into the last cell.
    bool modelScrolled = false;
    const int scrolledBefore = terminal.scrolledLines;
    // Up to four edits go into one frame. The renderer sees only their sum, such as a scroll
    // followed by new text on the moved rows.
    for (int edits = pick(1, 4); edits > 0; --edits) {
      switch (pick(0, 9)) {
        case 0:
          // One clear in six may take a blinking attribute; the others stay below 128, where the
          // blink bit is off.
          screenAttr = pick(0, 5) == 0 ? anyAttr() : static_cast<uint8_t>(pick(0, 127));
          model.FillRows(1, 25, screenAttr);
          break;
        case 1:
          model.ScrollUp(1, 24, screenAttr);
          // Set even if later edits cover the scrolled rows: the terminal may scroll then, but
          // does not have to.
          modelScrolled = true;
          break;
        case 2: {
          int row = pick(1, 25);
          // One to three rows, cut off at row 25.
          model.FillRows(row, std::min(25, row + pick(0, 2)), anyAttr());
          break;
        }
        case 3:
        case 4: {  // a text run, any glyphs
          int row = pick(1, 25), column = pick(1, 80);
          // About half of the runs keep the screen's colours and differ in their glyphs alone; the
          // rest change the colours too. The run stops at column 80.
          uint8_t attr = pick(0, 1) ? screenAttr : anyAttr();
          for (int n = pick(1, 30); n > 0 && column <= 80; --n, ++column)
            model.at(row, column) = Cell{static_cast<uint8_t>(pick(0, 255)), attr};
          break;
        }
        case 5: {  // typing: one character at the cursor
          int row = model.cursorRow(), column = model.cursorColumn();
          model.at(row, column) = Cell{static_cast<uint8_t>(pick(32, 126)), screenAttr};
          // At the right edge the cursor stays in column 80, so typing there overwrites the last
          // cell again and again.
          model.SetCursor(row, std::min(80, column + 1));
          break;
        }
        case 6: {  // blanks over a run
          int row = pick(1, 25), column = pick(1, 80);
          for (int n = pick(1, 80); n > 0 && column <= 80; --n, ++column)
            model.at(row, column) = Cell{' ', screenAttr};
          break;
        }
        case 7:
          model.SetCursor(pick(1, 25), pick(1, 80));
          break;
        case 8:
          model.SetCursorShape(static_cast<CursorShape>(pick(0, 2)));
          break;
        case 9:
          // One time in ten the terminal is changed from outside. The renderer must be told, as it
          // cannot read the screen back; without the call the junk would stay in cells it takes to
          // be right. The other times a bell is queued.
          if (pick(0, 9) == 0) {
            renderer.Invalidate();
            terminal.Feed("\x1b[3;7H\x1b[7mjunk\x1b[0m\x1b[?25h");
          } else {
            renderer.QueueBell();
          }
          break;
      }
    }
    std::string out = Render(renderer, model);
    // Checks the renderer's own bytes, before the step below adds carriage returns.
    ASSERT_TRUE(OnlyKnownControls(out));
    std::string fed = out;
    // Plays the part of the terminal driver. A frame that used a bare line feed to go straight
    // down would end in column 1 here, and the comparison would fail.
    if (!setup.traits.lineFeedMovesDown) {  // output processing turns LF into CR LF
      fed.clear();
      for (char c : out) fed += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    terminal.Feed(fed);
    ExpectShows(terminal, model, setup.traits, renderer.view());
    if (!modelScrolled) {
      ASSERT_EQ(terminal.scrolledLines, scrolledBefore);
    }
    // Not fed to the emulator, since it must be empty. This also shows that a queued bell goes out
    // once.
    ASSERT_EQ(Render(renderer, model), "") << "a second frame of the same model";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, RendererAgainstEmulator,
    ::testing::Values(
        TerminalCase{25, 80, {}}, TerminalCase{24, 80, {}}, TerminalCase{10, 40, {}},
        TerminalCase{25, 79, {}}, TerminalCase{30, 100, {}}, TerminalCase{25, 120, {}},
        TerminalCase{40, 80, {}}, TerminalCase{25, 80, {.truecolor = true}},
        TerminalCase{25, 80, {.backgroundColourErase = false}},
        TerminalCase{30, 90, {.backgroundColourErase = false}},
        TerminalCase{25, 80, {.lineFeedMovesDown = false}},
        TerminalCase{20, 60, {.palette256 = true}},
        TerminalCase{12, 40, {.backgroundColourErase = false}},
        TerminalCase{
            24,
            80,
            {.palette256 = true, .hideCursor = "\x1b[?25l", .showCursor = "\x1b[?12l\x1b[?25h"}},
        TerminalCase{25, 80, {.scrollUp = false}},
        TerminalCase{25, 80, {.insertDeleteLines = false}},
        TerminalCase{12, 100, {.truecolor = true, .lineFeedMovesDown = false}}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) {
      // The size and the traits as PrintTo lists them, in a name's letters.
      std::string name;
      // Test names may hold only letters, digits and underscores, so "24x80 256" becomes
      // "24x80_256".
      for (const char ch : ::testing::PrintToString(info.param))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      // The printed text does not mention the show string, so a case that sets its own is marked
      // by this suffix.
      return name + (info.param.traits.showCursor == TerminalTraits{}.showCursor
                         ? ""
                         : "_own_cursor_show");
    });

}  // namespace
}  // namespace bookquiz
