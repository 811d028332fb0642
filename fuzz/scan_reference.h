// A second, independent statement of the text-item rule, written as a
// character-at-a-time state machine, for the fuzz targets to hold the
// scanner against.
#ifndef BOOKQUIZ_FUZZ_SCAN_REFERENCE_H_
#define BOOKQUIZ_FUZZ_SCAN_REFERENCE_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace fuzzref {

/// Where the item stands in the line.
struct ItemSpan {
  size_t start = 0;
  size_t length = 0;
};

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

/// The one item of `line`, or nothing when the line holds something else.
inline std::optional<ItemSpan> ReferenceScan(std::string_view line) {
  enum class State { Leading, Quoted, AfterQuote, Bare };
  State state = State::Leading;
  ItemSpan span;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    switch (state) {
      case State::Leading:
        if (IsBlank(c)) break;
        if (c == '"') {
          state = State::Quoted;
          span.start = i + 1;
        } else if (c == ',') {
          return std::nullopt;
        } else {
          state = State::Bare;
          span.start = i;
          span.length = 1;
        }
        break;
      case State::Quoted:
        if (c == '"')
          state = State::AfterQuote;
        else
          ++span.length;
        break;
      case State::AfterQuote:
        if (!IsBlank(c)) return std::nullopt;
        break;
      case State::Bare:
        if (c == ',') return std::nullopt;
        ++span.length;
        break;
    }
  }
  if (state == State::Leading) span.start = line.size();
  if (state == State::Bare)
    while (span.length > 0 && line[span.start + span.length - 1] == ' ') --span.length;
  return span;
}

}  // namespace fuzzref

#endif  // BOOKQUIZ_FUZZ_SCAN_REFERENCE_H_
