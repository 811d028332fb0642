#ifndef BOOKQUIZ_CONSOLE_LINE_ENTRY_H_
#define BOOKQUIZ_CONSOLE_LINE_ENTRY_H_

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "base/text_value.h"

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
  /// Characters read but not yet put into the line.
  std::string PendingKeys;

  int length() const { return static_cast<int>(characters.size()); }
};

/// The prompted entry of one text item: writes `prompt` at the cursor as it
/// stands, lets the player type and edit a line, and returns the one text
/// item of it.  A line that holds no single item (or whose item the text
/// storage cannot hold) is answered with "Redo from start" and the entry is
/// made again.  Afterwards the cursor is at column 1 of the row below the
/// one where it stood at Enter, hidden.  Does not return when the player
/// breaks off or redirected input runs out; `where` is the place those
/// failure reports name.
TextValue ReadTextItem(std::string_view prompt,
                       std::source_location where = std::source_location::current());
TextValue ReadTextItem(const TextValue& prompt,
                       std::source_location where = std::source_location::current());

/// Reads and edits one line, shown from the console's cursor on, until
/// Enter; returns it with the cursor index at Enter.  The console's cursor
/// is then on the cell of that index, hidden.
EntryLine EditLine(std::source_location where = std::source_location::current());

/// The one text item of an accepted line, as a view into `line`; nothing
/// when the line is refused (a comma outside double quotes, or anything
/// but blanks after a closing double quote).
std::optional<std::string_view> ScanTextItem(std::string_view line);

}  // namespace bookquiz

#endif  // BOOKQUIZ_CONSOLE_LINE_ENTRY_H_
