#ifndef BOOKQUIZ_PLATFORM_MEMORY_PLATFORM_H_
#define BOOKQUIZ_PLATFORM_MEMORY_PLATFORM_H_

#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bookquiz {

/// An in-memory display: the cells are the screen.  Counts bells and
/// flushes so tests can see them.
class MemoryDisplay : public Display {
 public:
  void Bell() override { ++bells; }
  void Flush() override { ++flushes; }
  int bells = 0;
  int flushes = 0;

  /// The characters of one row as a string (for assertions).
  std::string RowText(int row) const;
};

/// A platform for tests: scripted keys (or scripted redirected input
/// bytes), a settable clock, captured standard output.
class MemoryPlatform : public Platform {
 public:
  MemoryPlatform() = default;

  bool StdinIsConsole() const override { return stdinIsConsole; }
  bool StdoutIsConsole() const override { return stdoutIsConsole; }
  void WriteStdout(std::string_view bytes) override { stdoutBytes.append(bytes); }
  Display& display() override { return screen; }

  bool KeyWaiting() override;
  /// When nothing at all is left to read: end of input for redirected
  /// input; for a console, a test fault (throws).
  Key ReadKey() override;
  void DiscardTypeAhead() override;
  TimeOfDay LocalTimeOfDay() override { return time; }
  void Pause(std::chrono::milliseconds duration) override;

  /// Queues keys as if typed.  With `stdinIsConsole` false, queue input
  /// bytes with TypeBytes instead.
  void Type(std::initializer_list<Key> keys);
  void TypeText(std::string_view text);  ///< one Character key per byte
  void TypeBytes(std::string_view bytes);  ///< redirected input bytes

  bool stdinIsConsole = true;
  bool stdoutIsConsole = true;
  std::string stdoutBytes;
  MemoryDisplay screen;
  TimeOfDay time;
  /// Keys typed ahead: KeyWaiting() is true while any is queued.
  std::deque<Key> keys;
  /// Keys that arrive only once the program waits for one (so they are not
  /// "already waiting"); taken after `keys` runs out.
  std::deque<Key> laterKeys;
  /// Keys that arrive while a Pause runs: typed ahead once it is over.
  std::deque<Key> keysDuringPause;
  int keysRead = 0;
  int discards = 0;
  std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_MEMORY_PLATFORM_H_
