#include "frame/ending.h"

#include <cstdio>
#include <string_view>

#include "console/console.h"
#include "frame/message_table.h"
#include "frame/program.h"
#include "platform/platform.h"

namespace bookquiz {
namespace {

constexpr std::string_view kModuleName = "BOOKQUIZ";

uint16_t Fnv1a16(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

/// Leaves line-entry mode so the frame's texts are not taken for an edit.
void LeaveLineEntry() {
  Console().lineEntryMode = false;
  Console().held255 = false;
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

std::string FailureReportText(uint16_t code, FailureLocation location) {
  std::string line = "\r\n";
  line += FailureText(code);
  if (code < 0x9800) {
    if (code < 0x9400) line += MessageText(message::kIn);
    line += MessageText(message::kModule);
    line += kModuleName;
    line += MessageText(message::kAtAddress);
    line += location.Text();
  }
  line += "\r\n";
  return line;
}

void EndProgram() { throw ProgramEnding{0}; }

void StopOnBreak() {
  LeaveLineEntry();
  CurrentPlatform().DiscardTypeAhead();
  FrameWrite(MessageText(message::kBreak));
  throw ProgramEnding{failure::kBreak};
}

void ReportFailure(uint16_t code, std::source_location where) {
  LeaveLineEntry();
  FrameWrite(FailureReportText(code, FailureLocation::From(where)));
  throw ProgramEnding{code};
}

}  // namespace bookquiz
