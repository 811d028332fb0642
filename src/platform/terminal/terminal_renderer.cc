#include "platform/terminal/terminal_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "platform/terminal/terminal_frame.h"

namespace bookquiz {
namespace {

/// The fewest bytes a frame that erases the screen can have.
constexpr size_t kEraseCost = 4;

/// A scroll of rows 1..`bottom` up by `count`, the new rows blanks in
/// `attr`, and the way to draw it.
struct Scroll {
  int count = 0;
  int bottom = 0;
  uint8_t attr = 0;
  ScrollWay way = ScrollWay::DeleteInsert;
};

/// Where the screen ends in blanks of one colour (not blinking): one
/// erase-below may draw them.  `start` is a row-major cell index, -1 for
/// none.
struct BlankTail {
  int start = -1;
  uint8_t attr = 0;
};

/// What the frame can start from, found by looking over the screen to
/// show and what the terminal shows.
struct Survey {
  /// The terminal's size, the screen's where it is not known.
  int rows = 0;
  int columns = 0;
  /// The blank that most of the visible area holds: a candidate for one
  /// erase of the whole screen.
  std::optional<uint8_t> commonBlank;
  BlankTail tail;
  /// The scrolls that bring most rows back into place.
  std::array<Scroll, 4> scrolls;
  int scrollCount = 0;
};

/// The blank (not blinking) that most cells of the visible area hold;
/// none without background-colour erase, or when no cell is blank.
std::optional<uint8_t> CommonBlank(const Display& screen, int visibleRows, int visibleColumns) {
  std::array<int, 128> counts{};
  for (int row = 1; row <= visibleRows; ++row)
    for (int column = 1; column <= visibleColumns; ++column) {
      const Cell& cell = screen.at(row, column);
      if (BlankGlyph(cell.ch) && !Blinking(cell.attr)) ++counts[cell.attr];
    }
  auto most = std::max_element(counts.begin(), counts.end());
  if (*most == 0) return std::nullopt;
  return static_cast<uint8_t>(most - counts.begin());
}

/// The blanks of one colour that the screen ends in.
BlankTail FindBlankTail(const Display& screen) {
  const std::vector<Cell>& cells = screen.cells();
  int i = static_cast<int>(cells.size());
  if (i == 0 || !BlankGlyph(cells[i - 1].ch) || Blinking(cells[i - 1].attr)) return {};
  const uint8_t attr = cells[i - 1].attr;
  while (i > 0 && BlankGlyph(cells[i - 1].ch) && cells[i - 1].attr == attr) --i;
  return {i, attr};
}

/// The rows of the screen that hold more than blanks: only they tell
/// where the rows went.
std::vector<int> TextRows(const Display& screen) {
  std::vector<int> rows;
  for (int row = 1; row <= screen.height(); ++row)
    for (int column = 1; column <= screen.width(); ++column)
      if (!BlankGlyph(screen.at(row, column).ch)) {
        rows.push_back(row);
        break;
      }
  return rows;
}

/// Whether the terminal's row `terminalRow` shows the screen's row
/// `screenRow`.
bool RowShown(const Display& screen, const TerminalState& terminal, int screenRow,
              int terminalRow) {
  const int width = screen.width();
  for (int column = 1; column <= width; ++column)
    if (!Shows(terminal.cells[(terminalRow - 1) * width + (column - 1)],
               screen.at(screenRow, column)))
      return false;
  return true;
}

/// The shift up of rows 1..`bottom` under which more of `textRows` are
/// already shown than in place, the most of them; 0 for none.
int BestShift(const Display& screen, const TerminalState& terminal,
              const std::vector<int>& textRows, int bottom) {
  int inPlace = 0;
  for (int row : textRows)
    if (row <= bottom && RowShown(screen, terminal, row, row)) ++inPlace;
  int bestGain = 0;
  int best = 0;
  for (int count = 1; count < bottom; ++count) {
    int shifted = 0;
    for (int row : textRows)
      if (row + count <= bottom && RowShown(screen, terminal, row, row + count)) ++shifted;
    if (shifted - inPlace > bestGain) {
      bestGain = shifted - inPlace;
      best = count;
    }
  }
  return best;
}

/// A scroll since the last frame, of the scroll area (every row but the
/// last) or of the whole screen: for each, the shift under which most
/// rows are already shown, in each way the terminal can scroll.
void FindScrolls(const Display& screen, const TerminalState& terminal, const TerminalTraits& traits,
                 Survey& survey) {
  const std::vector<int> textRows = TextRows(screen);
  for (int bottom : {screen.height() - 1, screen.height()}) {
    if (bottom < 2) continue;
    const int count = BestShift(screen, terminal, textRows, bottom);
    const Cell& newBlank = screen.at(bottom, screen.width());
    if (count == 0 || !BlankGlyph(newBlank.ch) || Blinking(newBlank.attr)) continue;
    if (traits.insertDeleteLines)
      survey.scrolls[survey.scrollCount++] =
          Scroll{count, bottom, newBlank.attr, ScrollWay::DeleteInsert};
    if (traits.scrollUp)
      survey.scrolls[survey.scrollCount++] =
          Scroll{count, bottom, newBlank.attr, ScrollWay::RegionScrollUp};
  }
}

/// Looks over the screen once for what may start a frame: one erase in
/// its most common blank, an erase-below of the blanks it ends in, a
/// scroll.  The last two only on a terminal of the screen's size, and all
/// three only where erasing fills with the background colour.
Survey SurveyScreen(const Display& screen, const TerminalState& terminal,
                    const TerminalTraits& traits, int terminalRows, int terminalColumns) {
  Survey survey;
  survey.rows = terminalRows != 0 ? terminalRows : screen.height();
  survey.columns = terminalColumns != 0 ? terminalColumns : screen.width();
  if (!traits.backgroundColourErase) return survey;
  survey.commonBlank = CommonBlank(screen, std::min(survey.rows, screen.height()),
                                   std::min(survey.columns, screen.width()));
  const bool screenSized = survey.rows == screen.height() && survey.columns == screen.width();
  if (!screenSized) return survey;
  survey.tail = FindBlankTail(screen);
  if (terminal.screenKnown && (traits.insertDeleteLines || traits.scrollUp))
    FindScrolls(screen, terminal, traits, survey);
  return survey;
}

enum class Erase { None, ToDefault, ToAttribute };

/// One way to start the frame.
struct Candidate {
  Erase erase = Erase::None;
  bool eraseBelow = false;
  const Scroll* scroll = nullptr;
};

struct Candidates {
  std::array<Candidate, 14> items;
  int count = 0;
};

/// What may start the frame: nothing (only when the terminal is known,
/// or when every cell it shows will be drawn anyway), a scroll, one erase
/// in the common blank's colours, or an erase in the terminal's own
/// colours; each with or without an erase-below where the screen ends in
/// blanks.  Cheap ones first.
Candidates CandidatesOf(const Survey& survey, const Display& screen, bool screenKnown) {
  Candidates candidates;
  auto add = [&](Erase erase, const Scroll* scroll) {
    candidates.items[candidates.count++] = Candidate{erase, false, scroll};
    if (survey.tail.start >= 0)
      candidates.items[candidates.count++] = Candidate{erase, true, scroll};
  };
  const bool fits = survey.rows <= screen.height() && survey.columns <= screen.width();
  if (screenKnown || fits) add(Erase::None, nullptr);
  for (int i = 0; i < survey.scrollCount; ++i) add(Erase::None, &survey.scrolls[i]);
  if (survey.commonBlank) add(Erase::ToAttribute, nullptr);
  if (!screenKnown) add(Erase::ToDefault, nullptr);
  return candidates;
}

/// What every frame of one Render is made from.
struct FrameMaker {
  const Display& screen;
  const TerminalTraits& traits;
  const Survey& survey;
  CursorPolicy policy;

  Frame Build(const TerminalState& start, const Candidate& candidate,
              size_t limit = std::numeric_limits<size_t>::max()) const {
    const int tailStart = candidate.eraseBelow ? survey.tail.start : -1;
    const FramePlan plan{screen, traits,    survey.rows,     survey.columns,
                         policy, tailStart, survey.tail.attr};
    Frame frame(plan, start);
    frame.limit = limit;
    if (candidate.erase == Erase::ToDefault) frame.EraseToDefault();
    if (candidate.erase == Erase::ToAttribute) frame.EraseToAttribute(*survey.commonBlank);
    if (const Scroll* scroll = candidate.scroll)
      frame.ScrollUp(scroll->count, scroll->bottom, scroll->attr, scroll->way);
    frame.Cells();
    frame.Cursor();
    return frame;
  }
};

/// The candidate whose frame has the fewest bytes (the first of equals),
/// and its frame; no further frame is looked at once one is as small as an
/// erase.  `first`: the frame of the first candidate, made already, with
/// the limit `firstLimit`.
///
/// A frame stops drawing once it is longer than both an erase and the
/// shortest frame built whole so far: it can neither be chosen nor end the
/// search, whatever the order the frames are built in, so the choice is
/// the one that building every frame whole, in the list's order, makes.
/// On a screen the terminal does not show yet, the frames that draw every
/// cell (with no erase, or with one to the terminal's own colours, which
/// leaves every cell to draw) are built after those with an erase in the
/// screen's colours.
std::pair<Candidate, Frame> CheapestFrame(const FrameMaker& maker, const TerminalState& start,
                                          const Candidates& candidates,
                                          std::optional<Frame> first = std::nullopt,
                                          size_t firstLimit = 0) {
  constexpr size_t kCandidates = std::tuple_size_v<decltype(candidates.items)>;
  // Only the frames as short as the shortest are kept.
  std::array<std::optional<Frame>, kCandidates> frames;
  std::array<size_t, kCandidates> sizes{};
  std::array<bool, kCandidates> built{}, whole{};
  size_t shortest = std::numeric_limits<size_t>::max();
  auto keep = [&](int i, Frame&& frame, size_t limit) {
    built[i] = true;
    sizes[i] = frame.out.size();
    whole[i] = sizes[i] <= limit;
    if (!whole[i] || sizes[i] > shortest) return;
    if (sizes[i] < shortest) {
      shortest = sizes[i];
      for (std::optional<Frame>& kept : frames) kept.reset();
    }
    frames[i].emplace(std::move(frame));
  };
  auto build = [&](int i) {
    const size_t limit = std::max(shortest, kEraseCost);
    keep(i, maker.Build(start, candidates.items[i], limit), limit);
  };
  // A first frame cut short is made again where it is its turn.
  if (first && first->out.size() <= firstLimit) keep(0, std::move(*first), firstLimit);
  if (!start.screenKnown) {
    for (Erase erase : {Erase::ToAttribute, Erase::ToDefault, Erase::None})
      for (int i = 0; i < candidates.count; ++i)
        if (candidates.items[i].erase == erase && !built[i]) build(i);
  }
  int best = -1;
  for (int i = 0; i < candidates.count; ++i) {
    // An erase costs more than a frame this small: a typed key, a cursor
    // move, nothing at all.
    if (best >= 0 && sizes[best] <= kEraseCost) break;
    if (!built[i]) build(i);
    if (whole[i] && (best < 0 || sizes[i] < sizes[best])) best = i;
  }
  // A frame let go for a shorter one further down the list, where the
  // search ended before that one.
  if (!frames[best]) frames[best].emplace(maker.Build(start, candidates.items[best]));
  return {candidates.items[best], std::move(*frames[best])};
}

static_assert(sizeof(Cell) == 2, "cells compare as bytes");
bool SameCells(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Cell)) == 0;
}

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalTraits traits) : traits_(std::move(traits)) {}
TerminalRenderer::~TerminalRenderer() = default;
TerminalRenderer::TerminalRenderer(TerminalRenderer&&) noexcept = default;
TerminalRenderer& TerminalRenderer::operator=(TerminalRenderer&&) noexcept = default;

void TerminalRenderer::SetTerminalSize(int rows, int columns) {
  rows_ = std::max(rows, 0);
  columns_ = std::max(columns, 0);
  Invalidate();
}

void TerminalRenderer::Invalidate() {
  ForgetScreen();
  keypadSent_ = false;
}

void TerminalRenderer::ForgetScreen() {
  if (!state_) return;
  std::vector<ShownCell> cells = std::move(state_->cells);
  *state_ = TerminalState{};
  for (ShownCell& cell : cells) cell.known = false;
  state_->cells = std::move(cells);
}

void TerminalRenderer::Render(const Display& model, std::string& out, CursorPolicy policy) {
  if (!state_) state_ = std::make_unique<TerminalState>();
  // Unchanged since the last frame: nothing to compare, only a bell to give.
  if (SameAsLastFrame(model, policy)) {
    TakeBell(out);
    return;
  }
  RememberLastFrame(model, policy);
  const Display& shown = ScreenToShow(model);
  // The plain frame (no erase, no scroll), the first candidate, is tried
  // before the survey: one as small as an erase (an echo, a cursor move)
  // is the cheapest, and the survey, which only larger frames need, is
  // left out.  (Of the survey, the plain frame depends on the terminal's
  // size alone.)
  Survey survey;
  survey.rows = rows_ != 0 ? rows_ : shown.height();
  survey.columns = columns_ != 0 ? columns_ : shown.width();
  // On a screen the terminal does not show yet it draws every cell: it
  // is made only as far as shows whether it is that small.
  std::optional<Frame> plain;
  const size_t plainLimit = state_->screenKnown ? std::numeric_limits<size_t>::max() : kEraseCost;
  if (state_->screenKnown || (survey.rows <= shown.height() && survey.columns <= shown.width()))
    plain.emplace(
        FrameMaker{shown, traits_, survey, policy}.Build(*state_, Candidate{}, plainLimit));
  const bool small = plain && plain->out.size() <= kEraseCost;
  if (!small) survey = SurveyScreen(shown, *state_, traits_, rows_, columns_);
  const FrameMaker maker{shown, traits_, survey, policy};
  auto [candidate, frame] =
      small ? std::pair<Candidate, Frame>{Candidate{}, std::move(*plain)}
            : CheapestFrame(maker, *state_, CandidatesOf(survey, shown, state_->screenKnown),
                            std::move(plain), plainLimit);

  // Emit: the bell and the keypad mode first.  A cursor left visible
  // would be seen running across the screen while cells away from it are
  // rewritten: such a frame hides it first (and Cursor() shows it again at
  // the end).  Changes on its own row only (an echo, a deletion) leave it
  // as it is.
  TakeBell(out);
  if (!keypadSent_) {
    out += traits_.keypadOn;
    keypadSent_ = true;
  }
  std::optional<Frame> hiddenFirst;
  if (frame.wroteOffRow() && state_->visible != 0 && !traits_.hideCursor.empty()) {
    TerminalState hidden = *state_;
    hidden.visible = 0;
    out += traits_.hideCursor;
    hiddenFirst.emplace(maker.Build(hidden, candidate));
  }
  Frame& drawn = hiddenFirst ? *hiddenFirst : frame;
  out += drawn.out;
  drawn_ = true;
  *state_ = std::move(drawn.state);
  state_->screenKnown = true;
  if (state_->shape != -1) shapeSet_ = true;
  if (state_->cursorColour != -1) colourSet_ = true;
}

bool TerminalRenderer::SameAsLastFrame(const Display& model, CursorPolicy policy) const {
  return state_->screenKnown && policy == lastPolicy_ && model.cursorRow() == lastCursorRow_ &&
         model.cursorColumn() == lastCursorColumn_ && model.cursorShape() == lastShape_ &&
         SameCells(model.cells(), lastCells_);
}

void TerminalRenderer::RememberLastFrame(const Display& model, CursorPolicy policy) {
  lastCells_ = model.cells();
  lastCursorRow_ = model.cursorRow();
  lastCursorColumn_ = model.cursorColumn();
  lastShape_ = model.cursorShape();
  lastPolicy_ = policy;
}

const Display& TerminalRenderer::ScreenToShow(const Display& model) {
  // On a smaller terminal the frame is made from the view: its own small
  // screen of the cells around the cursor and the notice.  Moving the
  // view changes what every cell of the terminal stands for.
  const ScreenView view = FollowCursor(view_, model, rows_, columns_);
  if (!(view == view_)) {
    view_ = view;
    ForgetScreen();
  }
  if (!view_.whole()) FillView(model, view_, viewScreen_);
  const Display& shown = view_.whole() ? model : viewScreen_;
  const size_t cellCount = static_cast<size_t>(shown.width()) * shown.height();
  if (state_->cells.size() != cellCount) {
    ForgetScreen();
    state_->cells.assign(cellCount, ShownCell{});
  }
  return shown;
}

void TerminalRenderer::TakeBell(std::string& out) {
  if (bell_) out += '\a';
  bell_ = false;
}

namespace {

/// The longest cursor address: CSI row ; column H with five digits each.
constexpr size_t kMaxAddressBytes = 14;

/// CSI row ; column H.
void AppendCursorAddress(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

/// What the restores are made from: the terminal as the last frame left
/// it, and where the user's cursor goes.
struct GivingBack {
  const TerminalTraits& traits;
  const TerminalState& terminal;
  /// The cursor's place: moved to from where the last frame left it, by
  /// the fewest bytes, and the address of it.
  std::string move;
  int row = 0;
  int column = 0;
  /// A frame set the cursor's shape, its colour.
  bool shapeSet = false;
  bool colourSet = false;
  /// The size notice on a smaller terminal: its row, 0 for none.
  int noticeRow = 0;
};

bool PenIsTerminalDefault(const Pen& pen) {
  return pen.known && pen.fg == kDefaultColour && pen.bg == kDefaultColour && !pen.blink;
}

/// A show sequence longer than the plain one may reset the shape: it goes
/// before the shape is given back.
bool ShowFirst(const TerminalTraits& traits) { return traits.showCursor != kPlainShow; }

bool ShowNeeded(const GivingBack& g) {
  return g.terminal.visible != 1 && !g.traits.showCursor.empty();
}

/// One thing a frame may change, given back: what it appends to the
/// restore after a frame written whole and to the one after a frame cut,
/// and the most bytes it appends to either.
struct GiveBackStep {
  size_t mostBytes;
  void (*add)(const GivingBack&, Restores&);
};

// Everything the terminal gets back, in order.  A mode the program sets
// is given back by one more line here.
constexpr GiveBackStep kGiveBack[] = {
    // The pen, where it is not the terminal's own.
    {3,
     [](const GivingBack& g, Restores& r) {
       if (!PenIsTerminalDefault(g.terminal.pen)) r.afterFrame += "\x1b[m";
       r.afterCut += "\x1b[m";
     }},
    // The scroll region, which only a cut frame may have left set.
    {3,
     [](const GivingBack& g, Restores& r) {
       if (g.traits.scrollUp) r.afterCut += "\x1b[r";
     }},
    // The cursor's place.
    {kMaxAddressBytes,
     [](const GivingBack& g, Restores& r) {
       r.afterFrame += g.move;
       AppendCursorAddress(r.afterCut, g.row, g.column);
     }},
    // Shown, after a cut frame always first; after a whole one here by a
    // show that may reset the shape.
    {kMaxControlBytes,
     [](const GivingBack& g, Restores& r) {
       if (ShowFirst(g.traits) && ShowNeeded(g)) r.afterFrame += g.traits.showCursor;
       r.afterCut += g.traits.showCursor;
     }},
    // The terminal's own shape, where the program set one (a repaint
    // forgets which shape the terminal shows, not that it was set) or a
    // show above may have changed it.
    {kMaxControlBytes,
     [](const GivingBack& g, Restores& r) {
       if (g.shapeSet || (ShowFirst(g.traits) && ShowNeeded(g)))
         r.afterFrame += g.traits.defaultCursor;
       r.afterCut += g.traits.defaultCursor;
     }},
    // Shown by the plain show, after a whole frame.
    {kMaxControlBytes,
     [](const GivingBack& g, Restores& r) {
       if (!ShowFirst(g.traits) && ShowNeeded(g)) r.afterFrame += g.traits.showCursor;
     }},
    // The cursor's own colour.
    {kMaxControlBytes,
     [](const GivingBack& g, Restores& r) {
       if (g.colourSet) r.afterFrame += g.traits.cursorColourReset;
       r.afterCut += g.traits.cursorColourReset;
     }},
    // The keypad in its normal mode.
    {kMaxControlBytes,
     [](const GivingBack& g, Restores& r) {
       r.afterFrame += g.traits.keypadOff;
       r.afterCut += g.traits.keypadOff;
     }},
    // The size notice of a smaller terminal erased (in the terminal's own
    // colours by now), the cursor back where the restore put it.
    {2 * kMaxAddressBytes + 4,
     [](const GivingBack& g, Restores& r) {
       if (g.noticeRow == 0) return;
       for (std::string* out : {&r.afterFrame, &r.afterCut}) {
         AppendCursorAddress(*out, g.noticeRow, 1);
         *out += "\x1b[2K";
         AppendCursorAddress(*out, g.row, g.column);
       }
     }},
};

constexpr size_t MostRestoreBytes() {
  size_t total = 0;
  for (const GiveBackStep& step : kGiveBack) total += step.mostBytes;
  return total;
}
static_assert(MostRestoreBytes() <= kMaxRestoreBytes,
              "the restore would not fit what the signal handlers write");

}  // namespace

Restores TerminalRenderer::Restores(const Display& model) const {
  if (!drawn_) return {};
  const int rows = rows_ != 0 ? rows_ : model.height();
  const int columns = columns_ != 0 ? columns_ : model.width();
  GivingBack giving{traits_, *state_, {}};
  if (view_.whole()) {
    giving.row = std::min(model.cursorRow(), rows);
    giving.column = std::min(model.cursorColumn(), columns);
  } else {
    giving.row = view_.CursorRow(model);
    giving.column = view_.CursorColumn(model);
    if (!view_.notice.empty()) giving.noticeRow = view_.rows + 1;
  }
  giving.shapeSet = shapeSet_;
  giving.colourSet = colourSet_;
  // The move starts from the terminal's own pen (the pen step goes first),
  // and may go out after the terminal's output processing is back on, so
  // a line feed is used only where the column becomes 1 anyway.
  TerminalState start = *state_;
  if (!PenIsTerminalDefault(start.pen)) start.pen = Pen::TerminalDefault();
  TerminalTraits traits = traits_;
  traits.lineFeedMovesDown = false;
  Frame move(FramePlan{view_.whole() ? model : viewScreen_, traits, rows, columns}, start);
  move.Place(giving.row, giving.column);
  giving.move = std::move(move.out);

  bookquiz::Restores restores;
  for (const GiveBackStep& step : kGiveBack) step.add(giving, restores);
  return restores;
}

}  // namespace bookquiz
