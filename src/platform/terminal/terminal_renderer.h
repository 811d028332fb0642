#ifndef BOOKQUIZ_PLATFORM_TERMINAL_RENDERER_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_RENDERER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_restore.h"
#include "platform/terminal/terminal_traits.h"
#include "platform/terminal/terminal_view.h"

namespace bookquiz {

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
///
/// The rooms: terminal_colour (the PC palette and the SGR writer),
/// terminal_frame (one frame in the making, and what the terminal shows),
/// this file (which frame to make, and what gives the terminal back).
class TerminalRenderer {
 public:
  explicit TerminalRenderer(TerminalTraits traits = {});
  ~TerminalRenderer();
  TerminalRenderer(TerminalRenderer&&) noexcept;
  TerminalRenderer& operator=(TerminalRenderer&&) noexcept;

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

  using CursorPolicy = bookquiz::CursorPolicy;

  /// Appends the frame that brings the terminal from what it shows to
  /// `model`; afterwards the renderer takes the terminal to show it.
  void Render(const Display& model, std::string& out, CursorPolicy policy = CursorPolicy::Show);

  /// The bytes that give the terminal back to the user, after the last
  /// frame and after a frame given up part-way: colours reset, the cursor
  /// at the model's cursor (where the next output of the shell belongs; on
  /// a smaller terminal where the view shows it), shown, in the terminal's
  /// default shape, the keypad back in its normal mode, the size notice
  /// taken away.  The cells stay.
  /// Both empty when no frame was ever drawn: the terminal is as it was.
  bookquiz::Restores Restores(const Display& model) const;

 private:
  /// Whether the terminal shows `model` as the last frame left it, with
  /// the same cursor policy: then there is nothing to compare.
  bool SameAsLastFrame(const Display& model, CursorPolicy policy) const;
  void RememberLastFrame(const Display& model, CursorPolicy policy);
  /// What the terminal is to show of `model`: the model itself, or on a
  /// smaller terminal its view (which, moved, forgets the screen).
  const Display& ScreenToShow(const Display& model);
  /// The queued bell, once.
  void TakeBell(std::string& out);
  /// Forgets what the terminal shows, keeping its modes.
  void ForgetScreen();

  TerminalTraits traits_;
  int rows_ = 0;
  int columns_ = 0;
  bool bell_ = false;
  bool drawn_ = false;
  /// What the terminal shows; made for the first frame (a run without a
  /// terminal draws none).
  std::unique_ptr<TerminalState> state_;
  /// Whether keypadOn has gone out since the terminal was last the user's.
  bool keypadSent_ = false;
  /// Whether a frame ever set the cursor's shape: the restore gives the
  /// terminal's own back.
  bool shapeSet_ = false;
  /// Whether a frame ever set the cursor's colour: the restore gives the
  /// terminal's own back.
  bool colourSet_ = false;
  /// What the terminal shows of the model, and what it shows through it.
  ScreenView view_;
  Display viewScreen_{0, 0};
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
