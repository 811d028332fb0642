#include "platform/web/web_keys.h"

#include <array>
#include <cstdint>

#include "platform/pc_keyboard.h"

namespace bookquiz {
namespace {

using namespace web_modifier;

constexpr Key kUnknown = Key::Named(KeyId::Unknown);

/// The code points of well-formed UTF-8; each malformed part gives
/// U+FFFD, which code page 437 does not have.
std::vector<char32_t> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const Utf8Step step = ReadUtf8Character(text.substr(i));
    out.push_back(step.status == Utf8Step::Done ? step.codePoint : 0xFFFD);
    i += step.length;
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

/// A typed character as the PC keyboard delivers it; a glyph of a control
/// code (below 32, or 127) is not typed as that code.
std::optional<Key> TypedCharacter(char32_t codePoint) {
  const std::optional<uint8_t> byte = TypedCharacterCode(codePoint);
  if (!byte || *byte < 32 || *byte == 127) return std::nullopt;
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

/// The character of the US layout's physical key for a letter, digit,
/// '-', '=', a bracket, the backslash or the space bar; 0 for another key.
char UsCharacterOfCode(std::string_view code) {
  if (const char letter = LetterOfCode(code)) return letter;
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return code[5];
  struct Row {
    std::string_view code;
    char character;
  };
  static constexpr std::array<Row, 6> kRows{{{"Minus", '-'},
                                             {"Equal", '='},
                                             {"BracketLeft", '['},
                                             {"Backslash", '\\'},
                                             {"BracketRight", ']'},
                                             {"Space", ' '}}};
  for (const Row& row : kRows)
    if (row.code == code) return row.character;
  return 0;
}

/// Ctrl with a character key: a letter by the layout, the PC's other Ctrl
/// characters by the physical key.
Key CtrlCharacter(std::string_view key, std::string_view code) {
  if (const char letter = LetterOfKey(key, code))
    return CtrlWithCharacter(static_cast<unsigned char>(letter));
  const char character = UsCharacterOfCode(code);
  if (character == 0 || LetterOfCode(code) != 0) return kUnknown;
  return CtrlWithCharacter(static_cast<unsigned char>(character));
}

/// Alt with a character key, by the physical key, as the PC keyboard
/// reports it.
Key AltCharacter(std::string_view code) {
  const char character = UsCharacterOfCode(code);
  return character == 0 ? kUnknown : AltWithCharacter(static_cast<unsigned char>(character));
}

/// The cursor and editing keys by name.
struct NamedRow {
  std::string_view key;
  Key plain;
};
constexpr std::array<NamedRow, 10> kNamedKeys{{
    {"ArrowLeft", Key::Named(KeyId::Left)},
    {"ArrowRight", Key::Named(KeyId::Right)},
    {"ArrowUp", Key::Named(KeyId::Up)},
    {"ArrowDown", Key::Named(KeyId::Down)},
    {"Home", Key::Named(KeyId::Home)},
    {"End", Key::Named(KeyId::End)},
    {"PageUp", Key::Named(KeyId::PgUp)},
    {"PageDown", Key::Named(KeyId::PgDn)},
    {"Delete", Key::Named(KeyId::Del)},
    {"Insert", Key::Named(KeyId::Ins)},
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

  const KeyModifiers held{.shift = shift, .ctrl = ctrl, .alt = alt};
  if (const int f = FunctionNumber(key)) return FunctionKeyWith(static_cast<uint8_t>(f), held);
  if (key == "Enter") return EnterWith(held);
  if (key == "Backspace") return BackspaceWith(held);
  if (key == "Tab") return TabWith(held);
  if (key == "Escape") return alt ? kUnknown : Key::Char(27);
  if (key == "Cancel" || (key == "Pause" && ctrl)) return Key::Named(KeyId::CtrlBreak);
  if (key == "Pause") return kUnknown;
  if (key == "PrintScreen") {
    if (ctrl) return Key::Named(KeyId::CtrlPrtSc);
    return std::nullopt;
  }
  for (const NamedRow& row : kNamedKeys)
    if (row.key == key) return CursorKeyWith(row.plain, held);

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
