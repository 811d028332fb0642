#ifndef BOOKQUIZ_PLATFORM_PC_KEYBOARD_H_
#define BOOKQUIZ_PLATFORM_PC_KEYBOARD_H_

// The PC keyboard's rules that every platform's key mapping follows: which
// typed characters it delivers, what Ctrl and Alt make of a character key,
// and what the modifiers make of the function, cursor and editing keys.
// Each platform finds out which key was pressed (a terminal from its
// bytes, a browser from its events) and asks these for the PC key.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keys.h"

namespace bookquiz {

/// The modifiers held with a key, as far as the PC keyboard tells them.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

/// The code page 437 byte that typing `codePoint` delivers.  None where
/// code page 437 lacks it, and none for 254 and 255 (the square and the
/// no-break space), which the PC keyboard delivers as special keys of its
/// own; 253 is delivered, and the line editor ignores it.
std::optional<uint8_t> TypedCharacterCode(char32_t codePoint);

/// Alt with a letter, digit, '-' or '=' (given as its character, small
/// letters as capitals) is an Alt key; Alt with any other character gives
/// no PC key (Unknown).
Key AltWithCharacter(char32_t character);

/// Ctrl with a character key, by the PC's rules: a letter gives its
/// control code (Ctrl+A is 1), Ctrl+2 or @ is 0, Ctrl+[ 27, Ctrl+\ 28,
/// Ctrl+] 29, Ctrl+6 or ^ 30, Ctrl+- or _ 31, Ctrl+Space stays a space;
/// any other is Unknown.
Key CtrlWithCharacter(char32_t character);

/// F1..F12 (`number`) with the modifiers: Alt wins over Ctrl, Ctrl over
/// Shift.
Key FunctionKeyWith(uint8_t number, KeyModifiers modifiers);

/// A cursor or editing key (Left, Right, Up, Down, Home, End, PgUp, PgDn,
/// Del, Ins) with the modifiers: Shift leaves it as it is, Alt gives no PC
/// key, Ctrl gives the Ctrl form of Left, Right, Home, End, PgUp and PgDn
/// and no PC key for the others.
Key CursorKeyWith(Key plain, KeyModifiers modifiers);

/// Enter, Backspace and Tab with the modifiers: Ctrl+Enter is 10,
/// Ctrl+Backspace 127, Shift+Tab its own key; Alt with any of them, and
/// Ctrl with Tab, give no PC key.
Key EnterWith(KeyModifiers modifiers);
Key BackspaceWith(KeyModifiers modifiers);
Key TabWith(KeyModifiers modifiers);

/// One step of reading UTF-8: the character at the start of `in`.
/// Overlong forms, surrogates and code points past U+10FFFF are refused;
/// an invalid part is as long as the bytes that could have begun a valid
/// character, so that the byte that broke it is read afresh.  Short: the
/// bytes so far may still become a character.
struct Utf8Step {
  enum Status : uint8_t { Done, Invalid, Short } status;
  size_t length;  ///< the bytes of the character, or of the invalid part
  char32_t codePoint = 0;
};
Utf8Step ReadUtf8Character(std::string_view in);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_PC_KEYBOARD_H_
