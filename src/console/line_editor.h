#ifndef BOOKQUIZ_CONSOLE_LINE_EDITOR_H_
#define BOOKQUIZ_CONSOLE_LINE_EDITOR_H_

#include <array>
#include <source_location>
#include <string>

namespace bookquiz {

/// The line of one entry while the player types it.  Rebuilt empty for
/// every prompt, also after "Redo from start": no earlier line is offered
/// again.
struct EntryLine {
  static constexpr int kMaxLength = 255;
  /// Typed-ahead characters are put in as groups of at most this many, so a
  /// paste costs one screen rewrite per group instead of one per character.
  static constexpr int kMaxPending = 16;

  std::string characters;  ///< 0..255 code page 437 bytes
  /// Index of the character under the cursor; length() is the place just
  /// after the last character.
  int cursor = 0;
  /// Off (overtype) at the start of every entry.
  bool InsertMode = false;
  /// Characters read but not yet put into the line: the first
  /// `pendingCount` of them.
  std::array<char, kMaxPending> PendingKeys{};
  int pendingCount = 0;

  int length() const { return static_cast<int>(characters.size()); }
};

/// Reads and edits one line, shown from the console's cursor on, until
/// Enter; returns it with the cursor index at Enter.  The console's cursor
/// is then on the cell of that index, hidden.
EntryLine EditLine(std::source_location where = std::source_location::current());

}  // namespace bookquiz

#endif  // BOOKQUIZ_CONSOLE_LINE_EDITOR_H_
