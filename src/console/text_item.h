#ifndef BOOKQUIZ_CONSOLE_TEXT_ITEM_H_
#define BOOKQUIZ_CONSOLE_TEXT_ITEM_H_

#include <optional>
#include <source_location>
#include <string_view>

#include "base/text_value.h"

namespace bookquiz {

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

/// The one text item of an accepted line, as a view into `line`; nothing
/// when the line is refused (a comma outside double quotes, or anything
/// but blanks after a closing double quote).
std::optional<std::string_view> ScanTextItem(std::string_view line);

}  // namespace bookquiz

#endif  // BOOKQUIZ_CONSOLE_TEXT_ITEM_H_
