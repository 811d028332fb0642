#include "platform/web/web_keys.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"

namespace bookquiz {
namespace {

using namespace web_modifier;

constexpr Key kUnknown = Key::Named(KeyId::Unknown);

/// The code points of well-formed UTF-8; a malformed byte gives U+FFFD,
/// which code page 437 does not have.
std::vector<char32_t> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + extra >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool wellFormed = true;
    for (int k = 1; k <= extra; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) wellFormed = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (!wellFormed) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

/// The code point of a `key` that is one character, none for a key name
/// or an empty or longer text.
std::optional<char32_t> SingleCharacter(std::string_view key) {
  const std::vector<char32_t> text = DecodeUtf8(key);
  if (text.size() != 1) return std::nullopt;
  return text[0];
}

/// A typed character in code page 437.  The PC keyboard delivers 254 and
/// 255 as special keys of its own, not as characters; 253 is delivered and
/// the line editor ignores it.
std::optional<Key> TypedCharacter(char32_t codePoint) {
  const std::optional<uint8_t> byte = UnicodeToCp437(codePoint);
  if (!byte || *byte < 32 || *byte == 127 || *byte == 254 || *byte == 255) return std::nullopt;
  return Key::Char(*byte);
}

/// F1..F12 from a key name, 0 for any other name.
int FunctionNumber(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  int n = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 12 ? n : 0;
}

/// The letter of a physical letter key ("KeyA" gives 'A'), 0 otherwise.
char LetterOfCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return code[3];
  return 0;
}

/// The ASCII letter, in capitals, that a key produces, 0 for anything
/// else.  A Latin layout names the letter in `key` (so Ctrl+A follows the
/// layout); another script falls back to the physical key.
char LetterOfKey(std::string_view key, std::string_view code) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    if (c >= 'A' && c <= 'Z') return c;
    if (static_cast<uint8_t>(c) < 0x80) return 0;
  }
  return LetterOfCode(code);
}

/// Ctrl with a character key: the letters give their control codes, and
/// the PC's other Ctrl characters sit on these physical keys.
Key CtrlCharacter(std::string_view key, std::string_view code) {
  if (const char letter = LetterOfKey(key, code)) return Key::Char(static_cast<uint8_t>(letter - 64));
  struct Row { std::string_view code; uint8_t control; };
  static constexpr std::array<Row, 7> kRows{{
      {"BracketLeft", 27}, {"Backslash", 28}, {"BracketRight", 29},
      {"Digit6", 30}, {"Minus", 31}, {"Digit2", 0}, {"Space", 32}}};
  for (const Row& row : kRows)
    if (row.code == code) return Key::Char(row.control);
  return kUnknown;
}

/// Alt with a letter, digit, '-' or '=' (by the physical key, as the PC
/// keyboard reports it); Alt with any other character key is no key of the
/// table.
Key AltCharacter(std::string_view code) {
  if (const char letter = LetterOfCode(code)) return Key::Named(KeyId::Alt, letter);
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return Key::Named(KeyId::Alt, code[5]);
  if (code == "Minus") return Key::Named(KeyId::Alt, '-');
  if (code == "Equal") return Key::Named(KeyId::Alt, '=');
  return kUnknown;
}

/// The cursor and editing keys, plain and with Ctrl.
struct NamedRow {
  std::string_view key;
  Key plain;
  Key withCtrl;
};
constexpr std::array<NamedRow, 11> kNamedKeys{{
    {"ArrowLeft", Key::Named(KeyId::Left), Key::Named(KeyId::CtrlLeft)},
    {"ArrowRight", Key::Named(KeyId::Right), Key::Named(KeyId::CtrlRight)},
    {"ArrowUp", Key::Named(KeyId::Up), kUnknown},
    {"ArrowDown", Key::Named(KeyId::Down), kUnknown},
    {"Home", Key::Named(KeyId::Home), Key::Named(KeyId::CtrlHome)},
    {"End", Key::Named(KeyId::End), Key::Named(KeyId::CtrlEnd)},
    {"PageUp", Key::Named(KeyId::PgUp), Key::Named(KeyId::CtrlPgUp)},
    {"PageDown", Key::Named(KeyId::PgDn), Key::Named(KeyId::CtrlPgDn)},
    {"Delete", Key::Named(KeyId::Del), kUnknown},
    {"Insert", Key::Named(KeyId::Ins), kUnknown},
    {"Escape", Key::Char(27), Key::Char(27)},
}};

}  // namespace

std::optional<Key> KeyFromWebEvent(std::string_view key, std::string_view code,
                                   unsigned modifiers) {
  const bool shift = modifiers & kShift;
  const bool ctrl = modifiers & kCtrl;
  const bool alt = modifiers & kAlt;
  if (modifiers & kMeta) return std::nullopt;
  // The clipboard chords stay the browser's.
  if (key == "Insert" && (shift || ctrl)) return std::nullopt;
  if (ctrl && shift && LetterOfCode(code) == 'V') return std::nullopt;

  // AltGr (reported with Ctrl and Alt on some systems) types a character.
  if ((modifiers & kAltGraph) != 0) {
    if (const std::optional<char32_t> c = SingleCharacter(key))
      return TypedCharacter(*c).value_or(kUnknown);
  }

  if (const int f = FunctionNumber(key)) {
    const KeyId id = alt ? KeyId::AltFunction : ctrl ? KeyId::CtrlFunction
                     : shift ? KeyId::ShiftFunction : KeyId::Function;
    return Key::Named(id, static_cast<uint8_t>(f));
  }
  if (key == "Enter") {
    if (alt) return kUnknown;
    return Key::Char(ctrl ? 10 : 13);
  }
  if (key == "Backspace") {
    if (alt) return kUnknown;
    return Key::Char(ctrl ? 127 : 8);
  }
  if (key == "Tab") {
    if (alt || ctrl) return kUnknown;
    return shift ? Key::Named(KeyId::ShiftTab) : Key::Char(9);
  }
  if (key == "Cancel" || (key == "Pause" && ctrl)) return Key::Named(KeyId::CtrlBreak);
  if (key == "Pause") return kUnknown;
  if (key == "PrintScreen") {
    if (ctrl) return Key::Named(KeyId::CtrlPrtSc);
    return std::nullopt;
  }
  for (const NamedRow& row : kNamedKeys) {
    if (row.key != key) continue;
    if (alt) return kUnknown;
    return ctrl ? row.withCtrl : row.plain;
  }

  const std::optional<char32_t> c = SingleCharacter(key);
  if (!c) return std::nullopt;  // a modifier, a dead key, an input method
  if (alt && !ctrl) return AltCharacter(code);
  if (ctrl && !alt) return CtrlCharacter(key, code);
  if (ctrl && alt) return kUnknown;
  return TypedCharacter(*c).value_or(kUnknown);
}

WebKeyRoute RouteWebKey(std::string_view key, std::string_view code, unsigned modifiers) {
  const std::optional<Key> pcKey = KeyFromWebEvent(key, code, modifiers);
  if (!pcKey) return {std::nullopt, true};
  switch (pcKey->id) {
    case KeyId::Unknown:
    case KeyId::Function:
      return {std::nullopt, true};
    case KeyId::ShiftFunction:
    case KeyId::CtrlFunction:
    case KeyId::AltFunction:
    case KeyId::Alt:
    case KeyId::CtrlPgUp:
    case KeyId::CtrlPgDn:
    case KeyId::CtrlHome:
    case KeyId::CtrlPrtSc:
    case KeyId::ShiftTab:
      return {pcKey, true};
    case KeyId::Character: {
      const uint8_t c = pcKey->code;
      // Ctrl+2, Ctrl+G, Ctrl+L, Ctrl+6, Ctrl+minus.
      const bool bellOnly = c == 0 || c == 7 || c == 12 || c == 30 || c == 31;
      return {pcKey, bellOnly};
    }
    default:
      return {pcKey, false};
  }
}

std::vector<Key> KeysFromWebText(std::string_view utf8) {
  std::vector<Key> keys;
  const std::vector<char32_t> text = DecodeUtf8(utf8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == '\r' || c == '\n') {
      keys.push_back(Key::Char(13));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\t') {
      keys.push_back(Key::Char(9));
    } else if (std::optional<Key> typed = TypedCharacter(c)) {
      keys.push_back(*typed);
    }
  }
  return keys;
}

}  // namespace bookquiz
