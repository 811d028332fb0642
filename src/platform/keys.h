#ifndef BOOKQUIZ_PLATFORM_KEYS_H_
#define BOOKQUIZ_PLATFORM_KEYS_H_

#include <cstdint>

namespace bookquiz {

/// What the keyboard delivers.  Keys that produce a character code (the
/// printable characters, and the Ctrl keys with codes 0 to 31 such as
/// Enter = 13, Tab = 9, Backspace = 8, Esc = 27, Ctrl+C = 3) come as
/// `Character` with that code; Ctrl+Backspace comes as `Character` 127.
/// The other PC keys have names of their own.
enum class KeyId : uint8_t {
  Character,  ///< `code` holds the character code 0..255
  Del,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  CtrlLeft,
  CtrlRight,
  CtrlEnd,
  CtrlHome,
  CtrlPgUp,
  CtrlPgDn,
  ShiftTab,
  CtrlPrtSc,
  CtrlBreak,      ///< acts as Ctrl+C
  Function,       ///< F1..F12, `code` is 1..12
  ShiftFunction,  ///< `code` is 1..12
  CtrlFunction,   ///< `code` is 1..12
  AltFunction,    ///< `code` is 1..12
  Alt,            ///< Alt with `code` 'A'..'Z', '0'..'9', '-' or '='
  Unknown,        ///< a key with no PC counterpart: ignored silently
  EndOfInput,     ///< a redirected standard input has ended
};

struct Key {
  KeyId id = KeyId::Unknown;
  uint8_t code = 0;
  bool operator==(const Key&) const = default;

  static constexpr Key Char(uint8_t c) { return Key{KeyId::Character, c}; }
  static constexpr Key Named(KeyId id, uint8_t code = 0) { return Key{id, code}; }
};

/// The key that one byte of a redirected standard input stands for: every
/// byte is the character (or Ctrl key) with that code.
constexpr Key KeyFromInputByte(uint8_t byte) { return Key::Char(byte); }

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_KEYS_H_
