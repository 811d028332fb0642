#include "base/failure.h"

#include <string_view>

namespace bookquiz {
namespace {

uint16_t Fnv1a16(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

}  // namespace

FailureLocation FailureLocation::From(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (size_t slash = file.find_last_of('/'); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  return FailureLocation{Fnv1a16(file), static_cast<uint16_t>(where.line())};
}

// Four hex digits each, written out by hand: the C library's printf would
// be 9 KiB of the web page's module (a tenth of it), for this alone.
std::string FailureLocation::Text() const {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(9, ':');
  for (int i = 0; i < 4; ++i) {
    text[3 - i] = kDigits[(segment >> (4 * i)) & 15];
    text[8 - i] = kDigits[(offset >> (4 * i)) & 15];
  }
  return text;
}

void EndProgram() { throw ProgramEnding{0, {}}; }

void StopOnBreak() { throw ProgramEnding{failure::kBreak, {}}; }

void ReportFailure(uint16_t code, std::source_location where) {
  throw ProgramEnding{code, FailureLocation::From(where)};
}

}  // namespace bookquiz
