#include "platform/terminal/terminal_description.h"

#include <cstring>
#include <optional>
#include <string_view>

// term.h defines a macro for every capability name (columns, lines, bell,
// ...): it comes last, and nothing below uses those names.
#include <term.h>

namespace bookquiz {
namespace {

/// A string capability without its padding ("$<5>", "$<2/>"), or nullopt
/// where the description does not have it, it is empty or too long.
std::optional<std::string> Cleaned(const char* raw) {
  if (raw == nullptr || raw == reinterpret_cast<const char*>(-1)) return std::nullopt;
  std::string text;
  for (const char* p = raw; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    text += *p;
  }
  if (text.empty() || text.size() > kMaxControlBytes) return std::nullopt;
  return text;
}

std::optional<std::string> StringCapability(const char* name) {
  return Cleaned(tigetstr(name));
}

std::string StringOrEmpty(const char* name) { return StringCapability(name).value_or(""); }

/// `Ss` expanded for one DECSCUSR style.
std::string CursorStyle(const std::optional<std::string>& ss, int style) {
  if (!ss) return "";
  const char* expanded = tiparm(ss->c_str(), style);
  std::string cleaned = expanded == nullptr ? "" : Cleaned(expanded).value_or("");
  // DECSCUSR's parameter 0 may be left out: the same request, a byte less.
  if (cleaned == "\x1b[0 q") cleaned = "\x1b[ q";
  return cleaned;
}

struct KeyCapability {
  const char* name;
  Key key;
};

constexpr Key Named(KeyId id, uint8_t code = 0) { return Key::Named(id, code); }

/// The editing, cursor and function keys, with xterm's names for the
/// Ctrl forms (kLFT5 is Ctrl+Left).
constexpr KeyCapability kNamedKeys[] = {
    {"kich1", Named(KeyId::Ins)},         {"kdch1", Named(KeyId::Del)},
    {"khome", Named(KeyId::Home)},        {"kend", Named(KeyId::End)},
    {"kcub1", Named(KeyId::Left)},        {"kcuf1", Named(KeyId::Right)},
    {"kcuu1", Named(KeyId::Up)},          {"kcud1", Named(KeyId::Down)},
    {"kpp", Named(KeyId::PgUp)},          {"knp", Named(KeyId::PgDn)},
    {"kcbt", Named(KeyId::ShiftTab)},     {"kLFT5", Named(KeyId::CtrlLeft)},
    {"kRIT5", Named(KeyId::CtrlRight)},   {"kEND5", Named(KeyId::CtrlEnd)},
    {"kHOM5", Named(KeyId::CtrlHome)},    {"kPRV5", Named(KeyId::CtrlPgUp)},
    {"kNXT5", Named(KeyId::CtrlPgDn)},    {"kf1", Named(KeyId::Function, 1)},
    {"kf2", Named(KeyId::Function, 2)},   {"kf3", Named(KeyId::Function, 3)},
    {"kf4", Named(KeyId::Function, 4)},   {"kf5", Named(KeyId::Function, 5)},
    {"kf6", Named(KeyId::Function, 6)},   {"kf7", Named(KeyId::Function, 7)},
    {"kf8", Named(KeyId::Function, 8)},   {"kf9", Named(KeyId::Function, 9)},
    {"kf10", Named(KeyId::Function, 10)}, {"kf11", Named(KeyId::Function, 11)},
    {"kf12", Named(KeyId::Function, 12)},
};

/// The numeric keypad, by its place (ka1 is the upper left key, 7) and
/// by xterm's names for the others: in application mode it still types.
constexpr KeyCapability kKeypadKeys[] = {
    {"ka1", Key::Char('7')},   {"ka2", Key::Char('8')},   {"ka3", Key::Char('9')},
    {"kb1", Key::Char('4')},   {"kb2", Key::Char('5')},   {"kb3", Key::Char('6')},
    {"kc1", Key::Char('1')},   {"kc2", Key::Char('2')},   {"kc3", Key::Char('3')},
    {"kpZRO", Key::Char('0')}, {"kpDOT", Key::Char('.')}, {"kpCMA", Key::Char(',')},
    {"kpADD", Key::Char('+')}, {"kpSUB", Key::Char('-')}, {"kpMUL", Key::Char('*')},
    {"kpDIV", Key::Char('/')}, {"kent", Key::Char(13)},
};

bool Listed(const std::vector<KeySequence>& keys, std::string_view bytes) {
  for (const KeySequence& key : keys)
    if (key.bytes == bytes) return true;
  return false;
}

/// Adds the capabilities' strings that a terminal sends for a key: those
/// that begin with ESC (single control bytes are the decoder's own), each
/// string once.
template <size_t N>
void AddKeys(std::vector<KeySequence>& keys, const KeyCapability (&capabilities)[N]) {
  for (const KeyCapability& capability : capabilities) {
    std::optional<std::string> bytes = StringCapability(capability.name);
    if (!bytes || bytes->size() < 2 || (*bytes)[0] != '\x1b' || Listed(keys, *bytes)) continue;
    keys.push_back(KeySequence{*bytes, capability.key});
  }
}

/// Whether `term` names st or one of its variants (st-256color, ...).
bool IsSt(std::string_view term) { return term == "st" || term.starts_with("st-"); }

/// What st sends while its keypad-transmit mode is off (its description
/// lists only the forms of the mode on): Ins, Del and Ctrl+End as
/// controls that would otherwise be taken for other keys (ESC [ P is F1
/// elsewhere).
const KeySequence kStKeypadOff[] = {
    {"\x1b[4h", Key::Named(KeyId::Ins)},
    {"\x1b[P", Key::Named(KeyId::Del)},
    {"\x1b[J", Key::Named(KeyId::CtrlEnd)},
};

/// The plain show of DECTCEM, which changes nothing but the visibility.
constexpr std::string_view kPlainShowCursor = "\x1b[?25h";

/// Whether `control` is a DECSCUSR request (CSI Ps SP q).
bool IsDecscusr(std::string_view control) {
  if (!control.starts_with("\x1b[") || !control.ends_with(" q")) return false;
  for (char c : control.substr(2, control.size() - 4))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

TerminalDescription ReadTerminalDescription(const char* term) {
  TerminalDescription description;
  if (term == nullptr || *term == '\0') return description;
  int status = 0;
  // No descriptor: the size comes from the display, not from ncurses.
  if (setupterm(term, -1, &status) != 0) return description;  // 0 is OK
  description.found = true;
  description.backgroundColourErase = tigetflag("bce") == 1;
  description.colours = tigetnum("colors");
  if (description.colours < 0) description.colours = -1;
  description.directColour = tigetflag("RGB") == 1 || tigetnum("RGB") > 0 ||
                             StringCapability("RGB").has_value() || tigetflag("Tc") == 1;
  description.keypadOn = StringOrEmpty("smkx");
  description.keypadOff = StringOrEmpty("rmkx");
  if (description.keypadOn.empty() || description.keypadOff.empty())
    description.keypadOn.clear(), description.keypadOff.clear();
  description.hideCursor = StringOrEmpty("civis");
  description.showCursor = StringOrEmpty("cnorm");
  const std::optional<std::string> ss = StringCapability("Ss");
  description.underlineCursor = CursorStyle(ss, 3);
  description.blockCursor = CursorStyle(ss, 1);
  description.defaultCursor = CursorStyle(ss, 0);
  // The renderer writes these controls in their ANSI forms; a description
  // that lists other forms (or none) gets a scroll drawn as cells.
  description.scrollUp = StringCapability("indn") == "\x1b[%p1%dS" &&
                         StringCapability("csr") == "\x1b[%i%p1%d;%p2%dr";
  description.insertDeleteLines =
      StringCapability("il") == "\x1b[%p1%dL" && StringCapability("dl") == "\x1b[%p1%dM";
  AddKeys(description.keys, kNamedKeys);
  AddKeys(description.keys, kKeypadKeys);
  if (IsSt(term)) {
    for (const KeySequence& key : kStKeypadOff)
      if (!Listed(description.keys, key.bytes)) description.keys.push_back(key);
  }
  del_curterm(cur_term);
  return description;
}

bool ColortermIsDirect(const char* colorterm) {
  return colorterm != nullptr &&
         (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

ColourMode ChooseColourMode(const TerminalDescription& description, const char* colorterm) {
  if (ColortermIsDirect(colorterm) || (description.found && description.directColour))
    return ColourMode::Direct;
  if (description.found && description.colours >= 256) return ColourMode::Palette256;
  return ColourMode::Ansi;
}

TerminalTraits WithDescription(TerminalTraits traits, const TerminalDescription& description,
                               const char* colorterm) {
  if (!description.found) return traits;
  const ColourMode mode = ChooseColourMode(description, colorterm);
  traits.truecolor = mode == ColourMode::Direct;
  traits.palette256 = mode == ColourMode::Palette256;
  traits.backgroundColourErase = description.backgroundColourErase;
  traits.keypadOn = description.keypadOn;
  traits.keypadOff = description.keypadOff;
  // A description without civis or cnorm cannot hide the cursor; the
  // cursor then stays shown, which is better than a sequence the terminal
  // may print.
  traits.hideCursor = description.hideCursor.empty() || description.showCursor.empty()
                          ? ""
                          : description.hideCursor;
  traits.showCursor = traits.hideCursor.empty() ? "" : description.showCursor;
  // The shape is set only where the description can set it, and given
  // back as the terminal's own default (Ss 0): ncurses' Se for xterm asks
  // for a steady block, which is not the user's setting.
  traits.underlineCursor = description.underlineCursor;
  traits.blockCursor = description.blockCursor;
  traits.defaultCursor = description.defaultCursor;
  // xterm's cnorm stops the blinking before the plain show (DECTCEM).  A
  // cursor whose shape and blinking are set by DECSCUSR is always shown in
  // a shape the program set (and given back in the terminal's default),
  // so the plain show says all of it.  A cnorm that ends otherwise (the
  // Linux console's sets the cursor's size after the show) stays.
  if (IsDecscusr(traits.underlineCursor) && IsDecscusr(traits.blockCursor) &&
      IsDecscusr(traits.defaultCursor) && traits.showCursor.ends_with(kPlainShowCursor))
    traits.showCursor = kPlainShowCursor;
  traits.scrollUp = description.scrollUp;
  traits.insertDeleteLines = description.insertDeleteLines;
  return traits;
}

}  // namespace bookquiz
