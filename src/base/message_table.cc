/*
 * Finds the program's fixed texts in one constant array. Run-time error numbers are turned into
 * table codes by FailureText, which leaves the search itself to MessageText.
 */
#include "base/message_table.h"

#include <array>
#include <utility>

namespace bookquiz {
namespace {

struct Entry {
  uint16_t code;
  std::string_view text;
};

constexpr std::array kMessageTable = {
    Entry{0x1005, "Illegal function call"},
    Entry{0x1007, "Out of memory"},
    Entry{0x100B, "Division by zero"},
    Entry{0x1006, "Overflow"},
    Entry{0x100E, "Out of string space"},
    Entry{0x1010, "String formula too complex"},
    Entry{0x1033, "Internal error"},
    Entry{0x103E, "Input past end of file"},
    Entry{0x10FF, "Unprintable error"},
    Entry{0x8000, "Redo from start"},
    Entry{0x8007, "Hit any key to return to system"},
    Entry{0x8008, " in "},
    Entry{0x800B, "module "},
    Entry{0x800C, " at address "},
    Entry{0x800D, "*Break*"},
    Entry{0x9007, "Out of stack space"},
    Entry{0x9800, "Requires DOS 2.10 or later"},
    Entry{0x9802, "Out of memory"},
};

}  // namespace

std::string_view MessageText(uint16_t code) {
  // The codes are not in ascending order, so this is a plain scan. The views returned point at
  // string literals and stay valid for the whole run.
  for (const Entry& entry : kMessageTable)
    if (entry.code == code) return entry.text;
  return {};
}

std::string_view FailureText(uint16_t code) {
  // Error 6 becomes 0x1006, "Overflow"; 200 becomes 0x10C8, which has no entry. Code 0 and codes
  // above 255 are looked up unchanged.
  if (code >= 1 && code <= 255) {
    std::string_view text = MessageText(static_cast<uint16_t>(0x1000 + code));
    return text.empty() ? MessageText(message::kUnprintableError) : text;
  }
  return MessageText(code);
}

}  // namespace bookquiz
