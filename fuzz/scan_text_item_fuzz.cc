// Fuzzes the text-item scanner over arbitrary lines.  The item must be a
// view inside the line, agree with an independent statement of the rule,
// and have the shape the rule gives it: no leading blanks, and, unquoted,
// no comma and no trailing space.  A line may be refused only for a comma
// outside double quotes or something other than blanks after the closing
// quote.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "console/text_item.h"
#include "scan_reference.h"

namespace {

using fuzzref::IsBlank;

bool OnlyBlanks(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

/// The two reasons a line may be refused, looked for directly.
bool HasReasonToRefuse(std::string_view line) {
  size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  if (first == line.size()) return false;
  if (line[first] != '"') return line.find(',', first) != std::string_view::npos;
  size_t close = line.find('"', first + 1);
  return close != std::string_view::npos && !OnlyBlanks(line.substr(close + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::optional<std::string_view> item = bookquiz::ScanTextItem(line);
  std::optional<fuzzref::ItemSpan> want = fuzzref::ReferenceScan(line);

  if (!item) {
    if (want || !HasReasonToRefuse(line)) std::abort();
    return 0;
  }
  if (!want || HasReasonToRefuse(line)) std::abort();

  // A view inside the line, never a copy and never past its end.
  const char* begin = line.data();
  const char* end = begin + line.size();
  if (item->data() < begin || item->data() > end || item->size() > size_t(end - item->data()))
    std::abort();
  size_t start = static_cast<size_t>(item->data() - begin);
  if (item->empty()) {
    if (want->length != 0) std::abort();
    return 0;
  }
  if (start != want->start || item->size() != want->length) std::abort();

  bool quoted = start > 0 && line[start - 1] == '"' && OnlyBlanks(line.substr(0, start - 1));
  if (quoted) {
    if (item->find('"') != std::string_view::npos) std::abort();
  } else {
    if (!OnlyBlanks(line.substr(0, start))) std::abort();
    if (IsBlank(item->front()) || item->front() == '"') std::abort();
    if (item->back() == ' ') std::abort();
    if (item->find(',') != std::string_view::npos) std::abort();
    // Only spaces were cut from its end.
    if (!line.substr(start + item->size()).empty() &&
        line.substr(start + item->size()).find_first_not_of(' ') != std::string_view::npos)
      std::abort();
  }
  return 0;
}
