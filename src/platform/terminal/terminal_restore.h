#ifndef BOOKQUIZ_PLATFORM_TERMINAL_RESTORE_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_RESTORE_H_

#include <cstddef>
#include <string>

#include "platform/terminal/terminal_traits.h"

namespace bookquiz {

/// What gives the terminal back to the user, as the screen stands: made
/// in one place (TerminalRenderer::Restores), published to the signal
/// handlers in one call (TerminalSignals::PublishRestores).
struct Restores {
  /// After a frame written whole: only what differs from the terminal's
  /// own settings.  Empty when no frame was ever drawn.
  std::string afterFrame;
  /// After a frame given up part-way (behind a cancel of the sequence it
  /// cut): everything a frame may have changed, the cursor by its address.
  std::string afterCut;
};

/// The most bytes either restore may have: room for a few fixed
/// sequences, cursor addresses and strings of the traits (each at most
/// kMaxControlBytes).  The list that builds them checks its own bound
/// against this at compile time; a longer restore is refused whole, never
/// cut.
constexpr size_t kMaxRestoreBytes = 8 * kMaxControlBytes;

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_RESTORE_H_
