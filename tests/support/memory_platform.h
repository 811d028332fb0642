#ifndef BOOKQUIZ_SUPPORT_MEMORY_PLATFORM_H_
#define BOOKQUIZ_SUPPORT_MEMORY_PLATFORM_H_

#include <chrono>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace bookquiz {

/// The characters of one row of a display as a string (for assertions).
std::string RowText(const Display& display, int row);
/// The characters of columns `from`..`to` of a row.
std::string Text(const Display& display, int row, int from, int to);

/// What the screen looked like each time the program waited for a key.
struct Wait {
  CursorShape shape;
  int row;
  int column;
  int width;
  std::vector<Cell> cells;

  /// The characters of columns `from`..`to` of a row at that moment.
  std::string Text(int row, int from, int to) const;
};

/// A platform for tests: scripted keys (or scripted redirected input
/// bytes), a settable clock, captured standard output.  Its display's
/// cells are the screen, so showing it is nothing, and the bells rung stay
/// counted on it for the tests to read.
///
/// Keys come in two ways.  `keys` are typed ahead: KeyWaiting() is true
/// while any is queued.  `bursts` arrive one burst at a time, each only
/// once the program waits for a key with nothing typed ahead, so the keys
/// of a burst after its first are typed ahead (one burst of one key is a
/// key typed while the program waits).
class MemoryPlatform : public Platform {
 public:
  MemoryPlatform() = default;

  void WriteStdout(std::string_view bytes) override { stdoutBytes.append(bytes); }
  Display& display() override { return screen; }

  bool KeyWaiting() override;
  /// When nothing at all is left to read: end of input for redirected
  /// input; for a console, a fault of the test's script (throws).
  Key ReadKey() override;
  void DiscardTypeAhead() override;
  TimeOfDay LocalTimeOfDay() override { return time; }
  void Pause(std::chrono::milliseconds duration) override;
  void Finish() override {}

  /// Queues keys as if typed ahead.  With `stdinIsConsole` false, queue
  /// input bytes with TypeBytes instead.
  void Type(std::initializer_list<Key> keys);
  void TypeText(std::string_view text);    ///< one Character key per byte
  void TypeBytes(std::string_view bytes);  ///< redirected input bytes
  /// Each key on its own, typed while the program waits.
  void TypeSlowly(const std::vector<Key>& keys);
  /// All keys at once (a paste) once the program waits.
  void TypeBurst(std::vector<Key> keys) { bursts.push_back(std::move(keys)); }

  std::string stdoutBytes;
  Display screen;
  TimeOfDay time;
  std::deque<Key> keys;
  std::deque<std::vector<Key>> bursts;
  /// Keys that arrive while a Pause runs: typed ahead once it is over.
  std::deque<Key> keysDuringPause;
  int keysRead = 0;
  int discards = 0;
  std::vector<std::chrono::milliseconds> pauses;
  /// With `recordWaits`, the screen at each ReadKey.
  bool recordWaits = false;
  std::vector<Wait> waits;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_SUPPORT_MEMORY_PLATFORM_H_
