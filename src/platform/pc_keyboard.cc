/*
 * Turns a character or named key plus its modifiers into the key a PC would deliver, and splits
 * UTF-8 input into characters. The key functions keep no state: combinations without a PC
 * counterpart come back as Unknown, and Alt is tested before Ctrl where both matter. The UTF-8
 * reader takes one step at a time, so its caller advances by the returned length.
 */
#include "platform/pc_keyboard.h"

#include "platform/cp437.h"

namespace bookquiz {
namespace {

constexpr Key kUnknown = Key::Named(KeyId::Unknown);

bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char32_t Upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace

std::optional<uint8_t> TypedCharacterCode(char32_t codePoint) {
  const std::optional<uint8_t> byte = UnicodeToCp437(codePoint);
  // Both bytes have glyphs in the code page, so the lookup succeeds and they must be turned away
  // here.
  if (!byte || *byte == 254 || *byte == 255) return std::nullopt;
  return byte;
}

Key AltWithCharacter(char32_t c) {
  if (IsLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '=')
    return Key::Named(KeyId::Alt, static_cast<uint8_t>(Upper(c)));
  return kUnknown;
}

Key CtrlWithCharacter(char32_t c) {
  // Keeping the low five bits makes case irrelevant: 'a' (0x61) and 'A' (0x41) both give 1.
  if (IsLetter(c)) return Key::Char(static_cast<uint8_t>(c & 0x1F));
  switch (c) {
    case ' ':
      return Key::Char(' ');
    case '@':
    case '2':
      return Key::Char(0);
    case '[':
      return Key::Char(27);
    case '\\':
      return Key::Char(28);
    case ']':
      return Key::Char(29);
    case '^':
    case '6':
      return Key::Char(30);
    case '_':
    case '-':
      return Key::Char(31);
    default:
      return kUnknown;
  }
}

Key FunctionKeyWith(uint8_t number, KeyModifiers modifiers) {
  const KeyId id = modifiers.alt     ? KeyId::AltFunction
                   : modifiers.ctrl  ? KeyId::CtrlFunction
                   : modifiers.shift ? KeyId::ShiftFunction
                                     : KeyId::Function;
  return Key::Named(id, number);
}

Key CursorKeyWith(Key plain, KeyModifiers modifiers) {
  // Tested first, so Ctrl+Alt+Left is Unknown rather than CtrlLeft.
  if (modifiers.alt) return kUnknown;
  if (!modifiers.ctrl) return plain;
  switch (plain.id) {
    case KeyId::Left:
      return Key::Named(KeyId::CtrlLeft);
    case KeyId::Right:
      return Key::Named(KeyId::CtrlRight);
    case KeyId::Home:
      return Key::Named(KeyId::CtrlHome);
    case KeyId::End:
      return Key::Named(KeyId::CtrlEnd);
    case KeyId::PgUp:
      return Key::Named(KeyId::CtrlPgUp);
    case KeyId::PgDn:
      return Key::Named(KeyId::CtrlPgDn);
    default:
      return kUnknown;
  }
}

Key EnterWith(KeyModifiers modifiers) {
  if (modifiers.alt) return kUnknown;
  return Key::Char(modifiers.ctrl ? 10 : 13);
}

Key BackspaceWith(KeyModifiers modifiers) {
  if (modifiers.alt) return kUnknown;
  return Key::Char(modifiers.ctrl ? 127 : 8);
}

Key TabWith(KeyModifiers modifiers) {
  if (modifiers.alt || modifiers.ctrl) return kUnknown;
  return modifiers.shift ? Key::Named(KeyId::ShiftTab) : Key::Char(9);
}

// `in` must not be empty, as its first byte is read unchecked.
Utf8Step ReadUtf8Character(std::string_view in) {
  const auto b0 = static_cast<uint8_t>(in[0]);
  if (b0 < 0x80) return {Utf8Step::Done, 1, b0};
  size_t more;
  char32_t cp;
  // These bounds apply to the second byte only, where the special lead bytes narrow them: ED A0
  // would start surrogate U+D800, and F4 90 would start U+110000.
  uint8_t low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    more = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    more = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    more = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {Utf8Step::Invalid, 1};
  }
  for (size_t i = 1; i <= more; ++i) {
    if (i == in.size()) return {Utf8Step::Short, i};
    const auto b = static_cast<uint8_t>(in[i]);
    // The length i leaves out the byte that failed, which may itself begin a character.
    if (b < low || b > high) return {Utf8Step::Invalid, i};
    low = 0x80;
    high = 0xBF;
    // Each further byte adds six bits: C3 A9 starts with 3, then (3 << 6) | 0x29 gives U+00E9.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8Step::Done, more + 1, cp};
}

}  // namespace bookquiz
