#include "base/failure.h"

#include <cstdio>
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

std::string FailureLocation::Text() const {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

void EndProgram() { throw ProgramEnding{0, {}}; }

void StopOnBreak() { throw ProgramEnding{failure::kBreak, {}}; }

void ReportFailure(uint16_t code, std::source_location where) {
  throw ProgramEnding{code, FailureLocation::From(where)};
}

}  // namespace bookquiz
