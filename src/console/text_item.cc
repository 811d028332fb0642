/*
 * Asks for a line, ends it on the screen or in the redirected output, and cuts the one text item
 * out of it. ReadTextItem repeats prompt, edit, line end and scan until the scan yields an item
 * that the text storage accepts.
 */
#include "console/text_item.h"

#include <utility>

#include "base/failure.h"
#include "base/message_table.h"
#include "console/console.h"
#include "console/line_editor.h"
#include "platform/platform.h"

namespace bookquiz {
namespace {

/// The line end after Enter.  The line was echoed to the screen unless
/// neither handle is a terminal; a redirected standard output gets the
/// whole line and its line end only now.
void EndEnteredLine(const EntryLine& line) {
  Platform& platform = CurrentPlatform();
  if (platform.stdoutIsConsole) {
    EndLine();
    return;
  }
  WriteText(line.characters);
  EndLine();
  if (platform.stdinIsConsole) ScreenLineEnd();
}

}  // namespace

std::optional<std::string_view> ScanTextItem(std::string_view line) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return line.substr(i + 1);
    for (size_t rest = close + 1; rest < line.size(); ++rest)
      if (!isBlank(line[rest])) return std::nullopt;
    // For two blanks and then "a,b" in quotes, i is 2 and close is 6, so three characters from
    // index 3 are taken.
    return line.substr(i + 1, close - i - 1);
  }
  size_t comma = line.find(',', i);
  // Only a quote that opens the item protects a comma; one further in is plain text, so x"y,z" is
  // refused.
  if (comma != std::string_view::npos) return std::nullopt;
  std::string_view item = line.substr(i);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return item;
}

TextValue ReadTextItem(std::string_view prompt, std::source_location where) {
  for (;;) {
    WriteText(prompt);
    EntryLine line = EditLine(where);
    EndEnteredLine(line);
    if (std::optional<std::string_view> item = ScanTextItem(line.characters)) {
      // The item is a view into line.characters, so its text is made while line still exists.
      if (std::optional<TextValue> made = TextValue::TryMake(*item)) return std::move(*made);
      EndLine();
      WriteText(FailureText(failure::kOutOfStringSpace));
    }
    EndLine();
    WriteText(MessageText(message::kRedoFromStart));
    EndLine();
  }
}

TextValue ReadTextItem(const TextValue& prompt, std::source_location where) {
  return ReadTextItem(prompt.bytes(), where);
}

}  // namespace bookquiz
