#ifndef BOOKQUIZ_PLATFORM_PLATFORM_H_
#define BOOKQUIZ_PLATFORM_PLATFORM_H_

#include <chrono>
#include <string_view>

#include "platform/display.h"
#include "platform/keys.h"

namespace bookquiz {

/// The local time of day as the PC clock gives it.
struct TimeOfDay {
  int hours = 0;       ///< 0..23
  int minutes = 0;     ///< 0..59
  int seconds = 0;     ///< 0..59
  int hundredths = 0;  ///< 0..99
};

/// The seam between the program and the machine it runs on: the display,
/// the keyboard (or a redirected standard input read as keys), the clock
/// and the standard handles.  The terminal and the web page implement it;
/// an in-memory one scripts keys and the clock for tests.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Console flags: whether each standard handle is the console.  Asked
  /// for by nearly every console operation, so plain fields rather than a
  /// virtual call: each platform sets them when it is made (a test's
  /// in-memory platform between runs).
  bool stdinIsConsole = true;
  bool stdoutIsConsole = true;

  /// Writes bytes to standard output (used when it is not the console, and
  /// for the frame's texts then).
  virtual void WriteStdout(std::string_view bytes) = 0;

  virtual Display& display() = 0;

  /// Whether a further key can be read without waiting for the user.  A
  /// redirected standard input always has one (its end included).
  virtual bool KeyWaiting() = 0;
  /// Shows the display and waits for the next key.  From a
  /// redirected standard input: the key of its next byte, or EndOfInput.
  virtual Key ReadKey() = 0;
  /// Throws away every key typed ahead (nothing for redirected input).
  virtual void DiscardTypeAhead() = 0;

  virtual TimeOfDay LocalTimeOfDay() = 0;
  /// A short idle wait; the display is shown first.
  virtual void Pause(std::chrono::milliseconds duration) = 0;

  /// The line being entered, as code page 437 bytes, with the index of the
  /// character under the cursor; told each time the line editor waits for
  /// a key (`fresh` on the first wait of an entry).  For a platform that
  /// mirrors the line outside the screen (the web page's text field, which
  /// screen readers follow); the others ignore it.
  virtual void ShowEntry(std::string_view line, int cursor, bool fresh) {
    static_cast<void>(line);
    static_cast<void>(cursor);
    static_cast<void>(fresh);
  }

  /// The run is over: shows the display for the last time and gives the
  /// terminal back as it was found (settings, cursor shape, colours), with
  /// the text left on it.
  virtual void Finish() = 0;
};

/// The platform the program runs on.  Set once by the entry point (or by a
/// test) before any console operation.  Inline: every console operation
/// asks for it.
Platform& CurrentPlatform();
void SetCurrentPlatform(Platform* platform);

namespace platform_detail {
extern Platform* current;
[[noreturn]] void NoPlatform();
}  // namespace platform_detail

inline Platform& CurrentPlatform() {
  if (platform_detail::current == nullptr) platform_detail::NoPlatform();
  return *platform_detail::current;
}

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_PLATFORM_H_
