#include "platform/terminal/terminal_cursor.h"

namespace bookquiz {
namespace {

/// A terminal known by name, and the request that gives it its own
/// cursor shape back.
struct ShapeDefault {
  std::string_view name;
  std::string_view defaultShape;
};
constexpr ShapeDefault kShapeDefaults[] = {
    {"xterm-kitty", "\x1b[ q"}, {"rxvt-unicode", "\x1b[2 q"}, {"alacritty", "\x1b[ q"},
    {"foot", "\x1b[ q"},        {"wezterm", "\x1b[ q"},
};

/// The terminals known to take OSC 12 for the cursor's colour and OSC 112
/// to give it back.  (rxvt-unicode and st take OSC 12 but have no OSC 112:
/// their cursors keep their own colour.)
constexpr std::string_view kCursorColourTerminals[] = {"xterm", "alacritty", "foot", "vte"};

bool NameStartsWith(std::string_view term, std::string_view name) {
  return term.starts_with(name) && (term.size() == name.size() || term[name.size()] == '-');
}

/// The parts of a `Cs` around its one string parameter, where that is
/// all it asks for.
std::optional<std::pair<std::string, std::string>> AroundColour(const std::string& cs) {
  constexpr std::string_view kParameter = "%p1%s";
  const size_t at = cs.find(kParameter);
  if (at == std::string::npos) return std::nullopt;
  std::string before = cs.substr(0, at);
  std::string after = cs.substr(at + kParameter.size());
  if (before.find('%') != std::string::npos || after.find('%') != std::string::npos)
    return std::nullopt;
  return std::pair{std::move(before), std::move(after)};
}

}  // namespace

std::optional<std::string_view> ShapeDefaultByName(std::string_view term) {
  for (const ShapeDefault& known : kShapeDefaults)
    if (term.starts_with(known.name)) return known.defaultShape;
  return std::nullopt;
}

bool IsLinuxConsole(std::string_view term) {
  // linux, its variants (linux-16color, ...) and kernel releases (linux3.0).
  if (!term.starts_with("linux")) return false;
  const char next = term.size() > 5 ? term[5] : '-';
  return next == '-' || next == '+' || (next >= '0' && next <= '9');
}

void SetConsoleCursorSizes(TerminalTraits& traits) {
  traits.underlineCursor = "\x1b[?2c";
  traits.blockCursor = "\x1b[?4c";
  traits.defaultCursor = "\x1b[?0c";
}

bool IsGnuScreen(std::string_view term) {
  return term == "screen" || term.starts_with("screen.") || term.starts_with("screen-");
}

void SetCursorColour(TerminalTraits& traits, std::string_view term, bool knownTerminalVariable,
                     const std::optional<std::string>& cs, const std::optional<std::string>& cr) {
  traits.cursorColourStart.clear();
  traits.cursorColourEnd.clear();
  traits.cursorColourReset.clear();
  if (cs || cr) {
    if (!cs || !cr) return;
    std::optional<std::pair<std::string, std::string>> parts = AroundColour(*cs);
    if (!parts || cr->find('%') != std::string::npos) return;
    traits.cursorColourStart = std::move(parts->first);
    traits.cursorColourEnd = std::move(parts->second);
    traits.cursorColourReset = *cr;
    return;
  }
  bool known = term == "xterm-kitty" ||
               (knownTerminalVariable && !IsGnuScreen(term) && !term.starts_with("tmux"));
  for (std::string_view name : kCursorColourTerminals) known = known || NameStartsWith(term, name);
  if (!known) return;
  traits.cursorColourStart = "\x1b]12;";
  traits.cursorColourEnd = "\a";
  traits.cursorColourReset = "\x1b]112\a";
}

}  // namespace bookquiz
