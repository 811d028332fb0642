#include "platform/terminal/key_decoder.h"

#include <array>

#include "platform/pc_keyboard.h"

// How terminal bytes become PC keys:
// - Cursor, editing and function keys come from the table of sequence forms
//   below; a well-formed sequence not in it is swallowed whole as Unknown.
// - ESC with a letter, digit, '-' or '=' is Alt with it; ESC alone is Esc
//   once no further byte has come within the timeout.
// - 127 and 8 are the Backspace key.  Ctrl+Backspace (127) and Ctrl+Enter
//   (10, besides a plain line feed byte) come only in the code point forms
//   CSI 127;5u, CSI 8;5u, CSI 27;5;127~ and the like.
// - UTF-8 is taken to code page 437; a character the code page lacks, a
//   malformed byte and the square and no-break space (254, 255) are Unknown.

namespace bookquiz {
namespace {

constexpr uint8_t kEsc = 0x1B;

// Modifier bits as xterm and the kitty keyboard protocol number them; the
// parameter a terminal sends is one more than their sum.
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;
/// Super, Hyper and Meta: no PC key is pressed with them.
constexpr unsigned kForeignModifiers = 8 | 16 | 32;
/// Caps Lock and Num Lock are reported as states, not as keys held down.
constexpr unsigned kLockStates = 64 | 128;

/// Shift, Ctrl and Alt of a modifier parameter.
KeyModifiers HeldModifiers(unsigned modifiers) {
  return {.shift = (modifiers & kShift) != 0,
          .ctrl = (modifiers & kCtrl) != 0,
          .alt = (modifiers & kAlt) != 0};
}

constexpr Key kUnknown = Key::Named(KeyId::Unknown);
constexpr Key kBackspace = Key::Char(8);

enum class Intro : uint8_t {
  Csi,           ///< ESC [
  Ss3,           ///< ESC O
  LinuxConsole,  ///< ESC [ [, the Linux console's F1 to F5
};

/// One form that a terminal sends for a key.  `number` is the first
/// parameter of a sequence ending in '~' (rxvt's '^', '$' and '@' count as
/// '~' with Ctrl, Shift and both); sequences ending in a letter take 0 here
/// and match with no first parameter or with 1, as in xterm's CSI 1;5D.
/// A modifier parameter of the terminal is added to `modifiers`.
struct SequenceRow {
  Intro intro;
  uint16_t number;
  char final;
  Key key;
  unsigned modifiers = 0;
};

constexpr Key Named(KeyId id) { return Key::Named(id); }
constexpr Key F(uint8_t n) { return Key::Named(KeyId::Function, n); }

constexpr SequenceRow kSequences[] = {
    // Cursor keys: xterm and VT220 in normal (CSI) and application (SS3)
    // cursor mode, with or without an xterm modifier parameter.
    {Intro::Csi, 0, 'A', Named(KeyId::Up)},
    {Intro::Csi, 0, 'B', Named(KeyId::Down)},
    {Intro::Csi, 0, 'C', Named(KeyId::Right)},
    {Intro::Csi, 0, 'D', Named(KeyId::Left)},
    {Intro::Csi, 0, 'H', Named(KeyId::Home)},
    {Intro::Csi, 0, 'F', Named(KeyId::End)},
    {Intro::Ss3, 0, 'A', Named(KeyId::Up)},
    {Intro::Ss3, 0, 'B', Named(KeyId::Down)},
    {Intro::Ss3, 0, 'C', Named(KeyId::Right)},
    {Intro::Ss3, 0, 'D', Named(KeyId::Left)},
    {Intro::Ss3, 0, 'H', Named(KeyId::Home)},
    {Intro::Ss3, 0, 'F', Named(KeyId::End)},
    // rxvt: Shift with the cursor keys as CSI a..d, Ctrl as SS3 a..d.
    {Intro::Csi, 0, 'a', Named(KeyId::Up), kShift},
    {Intro::Csi, 0, 'b', Named(KeyId::Down), kShift},
    {Intro::Csi, 0, 'c', Named(KeyId::Right), kShift},
    {Intro::Csi, 0, 'd', Named(KeyId::Left), kShift},
    {Intro::Ss3, 0, 'a', Named(KeyId::Up), kCtrl},
    {Intro::Ss3, 0, 'b', Named(KeyId::Down), kCtrl},
    {Intro::Ss3, 0, 'c', Named(KeyId::Right), kCtrl},
    {Intro::Ss3, 0, 'd', Named(KeyId::Left), kCtrl},
    // Editing keys: VT220 and the Linux console (1 and 4 for Home and End),
    // rxvt (7 and 8).
    {Intro::Csi, 1, '~', Named(KeyId::Home)},
    {Intro::Csi, 2, '~', Named(KeyId::Ins)},
    {Intro::Csi, 3, '~', Named(KeyId::Del)},
    {Intro::Csi, 4, '~', Named(KeyId::End)},
    {Intro::Csi, 5, '~', Named(KeyId::PgUp)},
    {Intro::Csi, 6, '~', Named(KeyId::PgDn)},
    {Intro::Csi, 7, '~', Named(KeyId::Home)},
    {Intro::Csi, 8, '~', Named(KeyId::End)},
    // Shift+Tab.
    {Intro::Csi, 0, 'Z', Named(KeyId::ShiftTab)},
    // F1 to F4: VT100 SS3 P..S, xterm's modified CSI 1;<m>P..S.
    {Intro::Ss3, 0, 'P', F(1)},
    {Intro::Ss3, 0, 'Q', F(2)},
    {Intro::Ss3, 0, 'R', F(3)},
    {Intro::Ss3, 0, 'S', F(4)},
    {Intro::Csi, 0, 'P', F(1)},
    {Intro::Csi, 0, 'Q', F(2)},
    {Intro::Csi, 0, 'R', F(3)},
    {Intro::Csi, 0, 'S', F(4)},
    // F1 to F12, VT220 numbering (rxvt and the Linux console send 11..14
    // for F1 to F4 as well).
    {Intro::Csi, 11, '~', F(1)},
    {Intro::Csi, 12, '~', F(2)},
    {Intro::Csi, 13, '~', F(3)},
    {Intro::Csi, 14, '~', F(4)},
    {Intro::Csi, 15, '~', F(5)},
    {Intro::Csi, 17, '~', F(6)},
    {Intro::Csi, 18, '~', F(7)},
    {Intro::Csi, 19, '~', F(8)},
    {Intro::Csi, 20, '~', F(9)},
    {Intro::Csi, 21, '~', F(10)},
    {Intro::Csi, 23, '~', F(11)},
    {Intro::Csi, 24, '~', F(12)},
    // rxvt and the Linux console: Shift+F3 to Shift+F10 as F13 to F20
    // (their Shift+F1 and Shift+F2 are the same bytes as F11 and F12).
    {Intro::Csi, 25, '~', F(3), kShift},
    {Intro::Csi, 26, '~', F(4), kShift},
    {Intro::Csi, 28, '~', F(5), kShift},
    {Intro::Csi, 29, '~', F(6), kShift},
    {Intro::Csi, 31, '~', F(7), kShift},
    {Intro::Csi, 32, '~', F(8), kShift},
    {Intro::Csi, 33, '~', F(9), kShift},
    {Intro::Csi, 34, '~', F(10), kShift},
    // The Linux console's F1 to F5.
    {Intro::LinuxConsole, 0, 'A', F(1)},
    {Intro::LinuxConsole, 0, 'B', F(2)},
    {Intro::LinuxConsole, 0, 'C', F(3)},
    {Intro::LinuxConsole, 0, 'D', F(4)},
    {Intro::LinuxConsole, 0, 'E', F(5)},
    // The numeric keypad in application mode gives its characters.
    {Intro::Ss3, 0, 'p', Key::Char('0')},
    {Intro::Ss3, 0, 'q', Key::Char('1')},
    {Intro::Ss3, 0, 'r', Key::Char('2')},
    {Intro::Ss3, 0, 's', Key::Char('3')},
    {Intro::Ss3, 0, 't', Key::Char('4')},
    {Intro::Ss3, 0, 'u', Key::Char('5')},
    {Intro::Ss3, 0, 'v', Key::Char('6')},
    {Intro::Ss3, 0, 'w', Key::Char('7')},
    {Intro::Ss3, 0, 'x', Key::Char('8')},
    {Intro::Ss3, 0, 'y', Key::Char('9')},
    {Intro::Ss3, 0, 'j', Key::Char('*')},
    {Intro::Ss3, 0, 'k', Key::Char('+')},
    {Intro::Ss3, 0, 'l', Key::Char(',')},
    {Intro::Ss3, 0, 'm', Key::Char('-')},
    {Intro::Ss3, 0, 'n', Key::Char('.')},
    {Intro::Ss3, 0, 'o', Key::Char('/')},
    {Intro::Ss3, 0, 'X', Key::Char('=')},
    {Intro::Ss3, 0, 'M', Key::Char(13)},
};

/// The PC key for `plain` pressed with `modifiers`.  As on the PC, Shift
/// leaves the cursor and editing keys as they are, and a combination the
/// PC has no code for in the line editor is Unknown.
Key WithModifiers(Key plain, unsigned modifiers) {
  modifiers &= ~kLockStates;
  if (modifiers == 0) return plain;
  if (modifiers & kForeignModifiers) return kUnknown;
  if (plain.id == KeyId::Function) return FunctionKeyWith(plain.code, HeldModifiers(modifiers));
  if (plain.id == KeyId::Character) return modifiers == kShift ? plain : kUnknown;
  return CursorKeyWith(plain, HeldModifiers(modifiers));
}

Key LookUp(Intro intro, uint32_t number, uint8_t final, unsigned modifiers) {
  for (const SequenceRow& row : kSequences)
    if (row.intro == intro && row.number == number && static_cast<uint8_t>(row.final) == final)
      return WithModifiers(row.key, row.modifiers | modifiers);
  return kUnknown;
}

/// A typed character (not a Ctrl key combination): the control codes as
/// they are, 127 as Backspace, the rest as the PC keyboard delivers it.
Key TypedCharacter(char32_t codePoint) {
  if (codePoint == 127) return kBackspace;
  if (codePoint < 32) return Key::Char(static_cast<uint8_t>(codePoint));
  const std::optional<uint8_t> code = TypedCharacterCode(codePoint);
  return code ? Key::Char(*code) : kUnknown;
}

char32_t Upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

/// A key reported by its Unicode code point with modifiers: the kitty
/// "CSI code;mods u" form and xterm's modifyOtherKeys "CSI 27;mods;code ~".
/// These are the forms in which a terminal tells Ctrl+Backspace (giving
/// 127) and Ctrl+Enter (giving 10) apart from Backspace and Enter.
Key CodePointKey(uint32_t codePoint, uint32_t shifted, unsigned modifiers) {
  modifiers &= ~kLockStates;
  if (modifiers & kForeignModifiers) return kUnknown;
  const KeyModifiers held = HeldModifiers(modifiers);
  const bool shift = held.shift, alt = held.alt, ctrl = held.ctrl;
  switch (codePoint) {
    case 8:
    case 127:
      return BackspaceWith(held);
    case 13:
      return EnterWith(held);
    case 9:
      return TabWith(held);
    case 27:
      return alt || ctrl ? kUnknown : Key::Char(27);
    default:
      break;
  }
  if (alt && ctrl) return kUnknown;
  if (alt) return AltWithCharacter(codePoint);
  if (ctrl) return CtrlWithCharacter(codePoint);
  if (shift) {
    if (shifted != 0)
      codePoint = shifted;
    else if (codePoint < 128)
      codePoint = Upper(codePoint);
  }
  return TypedCharacter(codePoint);
}

/// One parameter of a sequence: a number with up to two ':' sub-fields.
/// Absent fields read as 0.
struct Parameter {
  std::array<uint32_t, 3> fields{};
  bool present = false;
};

struct Parameters {
  std::array<Parameter, 4> list{};
  size_t count = 0;
  uint32_t operator[](size_t i) const { return i < count ? list[i].fields[0] : 0; }
  bool Present(size_t i) const { return i < count && list[i].present; }
};

/// Reads "1;5", "97:65;2" and the like; false for anything else (private
/// markers such as '?', intermediates, too many parameters).
bool ParseParameters(std::string_view text, Parameters& out) {
  if (text.empty()) return true;
  out.count = 1;
  size_t field = 0;
  for (const char c : text) {
    Parameter& p = out.list[out.count - 1];
    if (c >= '0' && c <= '9') {
      if (field < p.fields.size()) {
        uint32_t& v = p.fields[field];
        v = v >= 100'000'000 ? v : v * 10 + static_cast<uint32_t>(c - '0');
        if (field == 0) p.present = true;
      }
    } else if (c == ':') {
      ++field;
    } else if (c == ';') {
      if (out.count == out.list.size()) return false;
      ++out.count;
      field = 0;
    } else {
      return false;
    }
  }
  return true;
}

/// The modifier bits of a modifier parameter; nullopt for a key release
/// (event type 3 in the kitty protocol), which is no key press at all.
std::optional<unsigned> ModifiersOf(const Parameters& params, size_t i) {
  if (i >= params.count) return 0u;
  const Parameter& p = params.list[i];
  if (p.fields[1] == 3) return std::nullopt;
  return p.fields[0] > 1 ? p.fields[0] - 1 : 0u;
}

/// The key of a complete CSI sequence; nullopt where it stands for no key
/// press (the bracketed paste markers, key releases).
std::optional<Key> InterpretCsi(std::string_view text, uint8_t final, unsigned extraModifiers) {
  Parameters params;
  if (!ParseParameters(text, params)) return kUnknown;
  if (final == 'u') {
    if (!params.Present(0) || params.count > 3) return kUnknown;
    const std::optional<unsigned> mods = ModifiersOf(params, 1);
    if (!mods) return std::nullopt;
    return CodePointKey(params[0], params.list[0].fields[1], *mods | extraModifiers);
  }
  if (final == '~' && params.count == 3 && params[0] == 27) {
    const std::optional<unsigned> mods = ModifiersOf(params, 1);
    if (!mods) return std::nullopt;
    return CodePointKey(params[2], 0, *mods | extraModifiers);
  }
  if (final == '~' && params.count == 1 && (params[0] == 200 || params[0] == 201))
    return std::nullopt;

  unsigned implied = 0;
  switch (final) {
    case '^':
      final = '~';
      implied = kCtrl;
      break;
    case '$':
      final = '~';
      implied = kShift;
      break;
    case '@':
      final = '~';
      implied = kCtrl | kShift;
      break;
    default:
      break;
  }
  if (params.count > 2) return kUnknown;
  uint32_t number = 0;
  if (final == '~') {
    if (!params.Present(0)) return kUnknown;
    number = params[0];
  } else if (params.Present(0) && params[0] != 1) {
    return kUnknown;  // a report such as the cursor position "CSI 24;80R"
  }
  const std::optional<unsigned> mods = ModifiersOf(params, 1);
  if (!mods) return std::nullopt;
  return LookUp(Intro::Csi, number, final, implied | *mods | extraModifiers);
}

/// SS3 sequences carry at most a modifier: "ESC O 5 D" or "ESC O 1;5 D".
Key InterpretSs3(std::string_view text, uint8_t final, unsigned extraModifiers) {
  Parameters params;
  if (!ParseParameters(text, params) || params.count > 2) return kUnknown;
  if (params.count == 2 && params.Present(0) && params[0] != 1) return kUnknown;
  const std::optional<unsigned> mods = ModifiersOf(params, params.count == 2 ? 1 : 0);
  if (!mods) return kUnknown;
  return LookUp(Intro::Ss3, 0, final, *mods | extraModifiers);
}

bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
/// Parameter (0x30..0x3F) and intermediate (0x20..0x2F) bytes, except '$',
/// which rxvt uses to end a sequence.
bool IsInner(uint8_t b) { return b >= 0x20 && b <= 0x3F && b != '$'; }
bool IsCsiEnd(uint8_t b) { return IsFinal(b) || b == '$'; }

/// What the bytes at the start of the held input make.
struct Token {
  enum Status : uint8_t {
    Complete,     ///< `length` bytes give `key` (or no key)
    Incomplete,   ///< every held byte belongs to a sequence still to finish
    Overflow,     ///< `length` bytes begin an over-long sequence
    NotSequence,  ///< ESC O followed by a byte no SS3 sequence has
  };
  Status status = Complete;
  size_t length = 0;
  std::optional<Key> key;
};

/// A whole token of `length` bytes, giving `key` (none: bytes that are no key).
Token KeyToken(size_t length, std::optional<Key> key) {
  return Token{Token::Complete, length, key};
}
constexpr Token kIncomplete{Token::Incomplete, 0, std::nullopt};

/// `in` starts with ESC [ (at `in[0]`); the sequence's own bytes begin at 2.
Token DecodeCsi(std::string_view in, unsigned extraModifiers) {
  constexpr size_t start = 2;
  if (in.size() <= start) return kIncomplete;
  if (in[start] == '[') {
    if (in.size() <= start + 1) return kIncomplete;
    const auto c = static_cast<uint8_t>(in[start + 1]);
    if (IsFinal(c)) return KeyToken(start + 2, LookUp(Intro::LinuxConsole, 0, c, extraModifiers));
    return KeyToken(start + 1, kUnknown);
  }
  size_t i = start;
  while (i < in.size() && IsInner(static_cast<uint8_t>(in[i]))) {
    if (i - start == KeyDecoder::kMaxParameterBytes) return Token{Token::Overflow, i, {}};
    ++i;
  }
  if (i == in.size()) return kIncomplete;
  const auto c = static_cast<uint8_t>(in[i]);
  // A control byte, ESC or non-ASCII byte breaks the sequence off; it is
  // then read on its own.
  if (!IsCsiEnd(c)) return KeyToken(i, kUnknown);
  return KeyToken(i + 1, InterpretCsi(in.substr(start, i - start), c, extraModifiers));
}

/// `in` starts with ESC O.
Token DecodeSs3(std::string_view in, unsigned extraModifiers) {
  constexpr size_t start = 2;
  size_t i = start;
  while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) {
    if (i - start == KeyDecoder::kMaxParameterBytes) return Token{Token::Overflow, i, {}};
    ++i;
  }
  if (i == in.size()) return kIncomplete;
  const auto c = static_cast<uint8_t>(in[i]);
  if (IsFinal(c))
    return KeyToken(i + 1, InterpretSs3(in.substr(start, i - start), c, extraModifiers));
  if (i == start) return Token{Token::NotSequence, 2, Key::Named(KeyId::Alt, 'O')};
  return KeyToken(i, kUnknown);
}

/// One typed character in the terminal's codeset (none: UTF-8).
Utf8Step ScanCharacter(std::string_view in, const TerminalCodeset* codeset) {
  if (codeset == nullptr || codeset->utf8()) return ReadUtf8Character(in);
  const TerminalCodeset::Decoded d = codeset->DecodeNonUtf8(in);
  switch (d.status) {
    case TerminalCodeset::Decoded::Done:
      return {Utf8Step::Done, d.length, d.codePoint};
    case TerminalCodeset::Decoded::Short:
      return {Utf8Step::Short, d.length};
    case TerminalCodeset::Decoded::Invalid:
      break;
  }
  return {Utf8Step::Invalid, d.length};
}

Token DecodeCharacter(std::string_view in, bool expired, const TerminalCodeset* codeset) {
  const Utf8Step u = ScanCharacter(in, codeset);
  switch (u.status) {
    case Utf8Step::Done:
      return KeyToken(u.length, TypedCharacter(u.codePoint));
    case Utf8Step::Invalid:
      return KeyToken(u.length, kUnknown);
    case Utf8Step::Short:
      break;
  }
  return expired ? KeyToken(in.size(), kUnknown) : kIncomplete;
}

/// `in` starts with ESC.
Token DecodeEscape(std::string_view in, bool expired, const TerminalCodeset* codeset) {
  const Token loneEsc = KeyToken(1, Key::Char(27));
  if (in.size() < 2) return expired ? loneEsc : kIncomplete;
  const auto b1 = static_cast<uint8_t>(in[1]);
  if (b1 == '[') {
    const Token t = DecodeCsi(in, 0);
    if (t.status == Token::Incomplete && expired) return KeyToken(in.size(), kUnknown);
    return t;
  }
  if (b1 == 'O') {
    Token t = DecodeSs3(in, 0);
    if (t.status == Token::NotSequence) t.status = Token::Complete;
    if (t.status == Token::Incomplete && expired)
      return in.size() == 2 ? KeyToken(2, Key::Named(KeyId::Alt, 'O'))
                            : KeyToken(in.size(), kUnknown);
    return t;
  }
  if (b1 == kEsc) {
    // rxvt sends Alt with a cursor or function key as ESC and the key's
    // sequence.  Anything else after two ESCs: the first was Esc alone.
    if (in.size() < 3) return expired ? loneEsc : kIncomplete;
    const auto b2 = static_cast<uint8_t>(in[2]);
    if (b2 != '[' && b2 != 'O') return loneEsc;
    const std::string_view inner = in.substr(1);
    Token t = b2 == '[' ? DecodeCsi(inner, kAlt) : DecodeSs3(inner, kAlt);
    if (t.status == Token::NotSequence) return loneEsc;
    if (t.status == Token::Incomplete) return expired ? loneEsc : kIncomplete;
    t.length += 1;
    return t;
  }
  if (b1 >= 0x80) {
    // Alt with a non-ASCII character has no PC key.
    const Utf8Step u = ScanCharacter(in.substr(1), codeset);
    switch (u.status) {
      case Utf8Step::Done:
        return KeyToken(1 + u.length, kUnknown);
      case Utf8Step::Invalid:
        return loneEsc;
      case Utf8Step::Short:
        break;
    }
    return expired ? KeyToken(in.size(), kUnknown) : kIncomplete;
  }
  if (b1 < 0x20 || b1 == 0x7F) return KeyToken(2, kUnknown);  // Alt+Enter, Alt+Backspace, ...
  return KeyToken(2, AltWithCharacter(b1));
}

/// The longest of the terminal's own key strings that `in` starts with;
/// Incomplete while `in` may still grow into one of them; nullopt when no
/// string of the terminal can be at its start.
std::optional<Token> DecodeTerminalKey(std::string_view in, bool expired,
                                       const std::vector<KeySequence>& terminalKeys) {
  const KeySequence* best = nullptr;
  bool mayGrow = false;
  for (const KeySequence& sequence : terminalKeys) {
    const std::string_view bytes = sequence.bytes;
    if (in.starts_with(bytes)) {
      if (best == nullptr || bytes.size() > best->bytes.size()) best = &sequence;
    } else if (bytes.starts_with(in)) {
      mayGrow = true;
    }
  }
  if (mayGrow && !expired) return kIncomplete;
  if (best != nullptr) return KeyToken(best->bytes.size(), best->key);
  return std::nullopt;
}

/// The first token of `in`; never Incomplete when `expired`.
Token DecodeOne(std::string_view in, bool expired, const TerminalCodeset* codeset,
                const std::vector<KeySequence>& terminalKeys) {
  const auto b = static_cast<uint8_t>(in[0]);
  if (b == kEsc) {
    if (std::optional<Token> t = DecodeTerminalKey(in, expired, terminalKeys)) return *t;
    return DecodeEscape(in, expired, codeset);
  }
  if (b == 0x7F) return KeyToken(1, kBackspace);
  if (b < 0x80) return KeyToken(1, Key::Char(b));
  return DecodeCharacter(in, expired, codeset);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  bytes_.append(bytes);
  Decode(false);
}

std::optional<Key> KeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyDecoder::Pending() const { return discarding_ || !bytes_.empty(); }

void KeyDecoder::Expire() { Decode(true); }

void KeyDecoder::Clear() {
  bytes_.clear();
  keys_.clear();
  discarding_ = false;
}

void KeyDecoder::Decode(bool expired) {
  const std::string_view in(bytes_);
  size_t pos = 0;
  for (;;) {
    if (discarding_) {
      while (pos < in.size() && IsInner(static_cast<uint8_t>(in[pos]))) ++pos;
      if (pos == in.size() && !expired) break;
      if (pos < in.size() && IsCsiEnd(static_cast<uint8_t>(in[pos]))) ++pos;
      discarding_ = false;
      keys_.push_back(kUnknown);
      continue;
    }
    if (pos == in.size()) break;
    const Token t = DecodeOne(in.substr(pos), expired, codeset_.get(), terminalKeys_);
    if (t.status == Token::Incomplete) break;
    pos += t.length;
    if (t.status == Token::Overflow) {
      discarding_ = true;
    } else if (t.key) {
      keys_.push_back(*t.key);
    }
  }
  bytes_.erase(0, pos);
}

}  // namespace bookquiz
