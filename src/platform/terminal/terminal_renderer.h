#ifndef BOOKQUIZ_PLATFORM_TERMINAL_RENDERER_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_RENDERER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/terminal/terminal_traits.h"
#include "platform/terminal/terminal_view.h"

namespace bookquiz {

/// The entry of the 256-colour table (16 to 255: the colour cube and the
/// grey ramp, not the themable first 16) nearest PC colour `pc` (0..15).
int Palette256Entry(int pc);

/// Turns the display model into terminal output.  It keeps what the
/// terminal shows (cells, colours, cursor, cursor look) and produces only
/// the bytes that make the terminal match the model, choosing among the
/// ways to get there (cursor moves, rewriting cells in passing, erasing)
/// by the fewest bytes.  It does no I/O: the caller writes each frame
/// whole, so that no escape sequence is ever cut in two.
///
/// The model's screen sits at the terminal's top left, a larger terminal
/// showing nothing beyond it (the rest is kept blank in the terminal's own
/// colours).  A smaller terminal shows the part around the cursor and a
/// notice of the size needed (ScreenView).
class TerminalRenderer {
 public:
  explicit TerminalRenderer(TerminalTraits traits = {});

  /// What the last frame showed of the model.
  const ScreenView& view() const { return view_; }

  /// The terminal's size; 0 for a dimension that cannot be found (taken
  /// as the model's).  Any call forgets what the terminal shows, since a
  /// resize may have moved or reflowed it.
  void SetTerminalSize(int rows, int columns);

  /// Forgets everything about the terminal (after a resize, or when the
  /// program continues from a stop): the next frame repaints it all.
  void Invalidate();

  /// A bell goes out at the front of the next frame.
  void QueueBell() { bell_ = true; }

  enum class CursorPolicy {
    Show,            ///< place and show the cursor as the model says
    LeaveToRestore,  ///< the restore sequence follows and places it
  };

  /// Appends the frame that brings the terminal from what it shows to
  /// `model`; afterwards the renderer takes the terminal to show it.
  void Render(const Display& model, std::string& out,
              CursorPolicy policy = CursorPolicy::Show);

  /// The bytes that give the terminal back to the user: colours reset,
  /// the cursor at the model's cursor (where the next output of the shell
  /// belongs; on a smaller terminal where the view shows it), shown, in the
  /// terminal's default shape, the keypad back in its normal mode.  The
  /// cells stay.
  /// Nothing when no frame was ever drawn: the terminal is as it was.
  std::string RestoreSequence(const Display& model) const;

  // What the renderer takes the terminal to show.

  /// One cell.  A cell the renderer does not know (before the first
  /// frame, after an erase to the terminal's own colours) is not `known`.
  struct ShownCell {
    uint8_t ch = 0;
    uint8_t attr = 0;
    bool known = false;
  };
  /// The terminal's current graphic rendition.  `fg` is 0..15 and `bg`
  /// 0..7 (PC colour numbers) or kDefaultColour.
  struct Pen {
    bool known = false;
    uint8_t fg = 0;
    uint8_t bg = 0;
    bool blink = false;
  };
  static constexpr uint8_t kDefaultColour = 0xFE;
  struct State {
    std::vector<ShownCell> cells;  ///< model geometry, row-major
    Pen pen;
    int row = 0;                   ///< 1-based; 0 = unknown
    int column = 0;                ///< 1-based; 0 = unknown (or a wrap pending)
    int8_t visible = -1;           ///< cursor visible: 1, hidden: 0, unknown: -1
    int8_t shape = -1;             ///< the CursorShape last set, -1 unknown
    bool screenKnown = false;      ///< false: the next frame repaints everything
  };

 private:
  /// Forgets what the terminal shows, keeping its modes.
  void ForgetScreen();

  TerminalTraits traits_;
  int rows_ = 0;
  int columns_ = 0;
  bool bell_ = false;
  bool drawn_ = false;
  State state_;
  /// Whether keypadOn has gone out since the terminal was last the user's.
  bool keypadSent_ = false;
  /// Whether a frame ever set the cursor's shape: the restore gives the
  /// terminal's own back.
  bool shapeSet_ = false;
  /// What the terminal shows of the model, and what it shows through it.
  ScreenView view_;
  std::unique_ptr<ViewDisplay> viewDisplay_;
  /// The model as the last frame left it: when nothing changed since,
  /// there is nothing to compare (a key read while many are waiting).
  std::vector<Cell> lastCells_;
  int lastCursorRow_ = 0;
  int lastCursorColumn_ = 0;
  CursorShape lastShape_ = CursorShape::Hidden;
  CursorPolicy lastPolicy_ = CursorPolicy::Show;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_RENDERER_H_
