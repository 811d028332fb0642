#ifndef BOOKQUIZ_QUIZ_CATALOGUE_H_
#define BOOKQUIZ_QUIZ_CATALOGUE_H_

#include <cstdint>
#include <source_location>
#include <span>
#include <string_view>

#include "draw/random_draw.h"
#include "base/single.h"
#include "base/text_value.h"

namespace bookquiz {

/// The quiz's truth values: -1 true, 0 false, combined with a bitwise AND.
using Truth = int16_t;
inline constexpr Truth kTrue = -1;
inline constexpr Truth kFalse = 0;

/// One row of the catalogue.  The name is a constant text of the program,
/// in capitals with single blanks; like every literal it lives outside the
/// text store.
struct BookEntry {
  Single number;
  std::string_view name;
};

/// The 66 books in order; row n has number n.  Never changes.
std::span<const BookEntry, kBookCount> BookCatalogue();

enum class Verdict { Right, Wrong, NoRow };

/// Judges one answer: the first row whose number equals `selector` is
/// taken; the verdict is Right when `drawn` is that row's number and the
/// upper-cased answer is its name.  NoRow, without upper-casing, when no
/// row's number equals `selector`.
Verdict CheckAnswer(Single selector, Single drawn, const TextValue& answer);

/// A new text with the small letters a..z raised; every other byte, 128..255
/// included, is copied unchanged.  Ends the run with "Out of string space"
/// when the store cannot hold the copy; `where` is the call site reported.
TextValue UpperCase(const TextValue& text,
                    std::source_location where = std::source_location::current());

/// True exactly when both texts have the same length and bytes: no blanks
/// trimmed, no case folded.
Truth TextEquals(const TextValue& a, const TextValue& b);
/// The same against a constant text of the program (a name, "N").
Truth TextEquals(const TextValue& a, std::string_view constant);

}  // namespace bookquiz

#endif  // BOOKQUIZ_QUIZ_CATALOGUE_H_
