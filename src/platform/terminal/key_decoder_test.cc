/*
 * Checks KeyDecoder by feeding it bytes and comparing the keys that come out with the keys
 * expected. Most expectations stand in a table, and two parameterized tests run over its rows: one
 * feeds a row's bytes in a single read, the other cuts them at different places, because a
 * terminal may deliver a sequence in pieces. The usual order is Feed, then Expire where only a
 * timeout can settle the end, then taking keys until none is left, with Pending expected to be
 * false at the close. The remaining tests cover what a table cannot show well: holding and
 * clearing state, the parameter limit, endless sequences and random input. Decoders are local to a
 * test or helper, so no state passes from one case to another.
 */
#include "platform/terminal/key_decoder.h"

#include <cctype>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace bookquiz {

// Declared in the namespace of Key rather than the unnamed one, so that googletest finds it by
// argument-dependent lookup, also for the elements of a vector. The casts to int print both fields
// as numbers, which keeps control codes readable in a failure message.
static void PrintTo(const Key& key, std::ostream* os) {
  *os << "{id " << static_cast<int>(key.id) << ", code " << static_cast<int>(key.code) << "}";
}

namespace {

using namespace std::string_literals;

constexpr Key C(uint8_t code) { return Key::Char(code); }
constexpr Key N(KeyId id, uint8_t code = 0) { return Key::Named(id, code); }
constexpr Key Fn(uint8_t n) { return N(KeyId::Function, n); }
constexpr Key ShiftFn(uint8_t n) { return N(KeyId::ShiftFunction, n); }
constexpr Key CtrlFn(uint8_t n) { return N(KeyId::CtrlFunction, n); }
constexpr Key AltFn(uint8_t n) { return N(KeyId::AltFunction, n); }
// The table expects letters in upper case whichever way they were typed: ESC a gives Alt('A'), and
// ESC Q gives Alt('Q').
constexpr Key Alt(char c) { return N(KeyId::Alt, static_cast<uint8_t>(c)); }
// Expected wherever input is consumed but stands for no key of the editor, and also for malformed
// UTF-8.
constexpr Key U = Key::Named(KeyId::Unknown);

// Stops at the first nullopt, which may only mean that the rest is an unfinished sequence. Those
// bytes stay in the decoder, so a later Feed can still complete them.
std::vector<Key> Drain(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (const std::optional<Key> key = decoder.Next()) keys.push_back(*key);
  return keys;
}

/// Feeds the parts one after another, taking keys as they come, and
/// reports the timeout at the end if `expire`.
std::vector<Key> Decode(const std::vector<std::string>& parts, bool expire) {
  // One decoder serves all the parts, so a sequence begun in one part can end in the next.
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (const std::string& part : parts) {
    decoder.Feed(part);
    // Keys are taken after each part, not just at the end, to show that taking them early does not
    // disturb the bytes still held.
    for (const Key& key : Drain(decoder)) keys.push_back(key);
  }
  if (expire) decoder.Expire();
  // Collects what Expire has just resolved; without a timeout the loop above has already taken
  // everything.
  for (const Key& key : Drain(decoder)) keys.push_back(key);
  // A non-fatal check, so the keys are still returned and the caller's comparison is reported too.
  // It also means that input decoded without `expire` must be complete in itself.
  EXPECT_FALSE(decoder.Pending());
  return keys;
}

// One row: the bytes fed and the keys expected, in order. An empty key list means the bytes must
// vanish without a key, as a key release does.
struct Case {
  std::string bytes;
  std::vector<Key> keys;
  /// Whether the bytes end in something that only the timeout resolves.
  bool expire = false;
};

void PrintTo(const Case& c, std::ostream* os) {
  for (const char ch : c.bytes) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative, count as
    // below 0x20 and print as long hex values such as ffffffc3.
    const auto b = static_cast<uint8_t>(ch);
    if (b == 0x1B)
      *os << "ESC ";
    else if (b < 0x20 || b >= 0x7F)
      *os << "\\x" << std::hex << int(b) << std::dec << ' ';
    else
      *os << ch;
  }
  if (c.expire) *os << " <timeout>";
}

// A modifier parameter is 1 plus a bit mask: Shift 1, Alt 2, Ctrl 4, Caps Lock 64. So 5 is Ctrl, 6
// is Ctrl+Shift, and 69 is 1 + 4 + 64, Ctrl with Caps Lock on. A hex escape takes in every hex
// digit after it, so "\x1b" and a following "a" or "1" must be separate literals. The zero byte
// needs the s suffix, since a plain literal would convert to an empty string.
const Case kCases[] = {
    // Character keys and Ctrl keys.
    {"a", {C('a')}},
    {"Z~ ", {C('Z'), C('~'), C(' ')}},
    {"\r", {C(13)}},
    {"\n", {C(10)}},
    {"\t", {C(9)}},
    {"\x03", {C(3)}},
    {"\0"s, {C(0)}},
    {"\x1c\x1d\x1e\x1f", {C(28), C(29), C(30), C(31)}},
    {"\b", {C(8)}},
    {"\x7f", {C(8)}},
    // Cursor and editing keys: xterm, VT220, rxvt, Linux console.
    {"\x1b[A", {N(KeyId::Up)}},
    {"\x1b[B", {N(KeyId::Down)}},
    {"\x1b[C", {N(KeyId::Right)}},
    {"\x1b[D", {N(KeyId::Left)}},
    {"\x1bOA", {N(KeyId::Up)}},
    {"\x1bOB", {N(KeyId::Down)}},
    {"\x1bOC", {N(KeyId::Right)}},
    {"\x1bOD", {N(KeyId::Left)}},
    {"\x1b[H", {N(KeyId::Home)}},
    {"\x1b[F", {N(KeyId::End)}},
    {"\x1bOH", {N(KeyId::Home)}},
    {"\x1bOF", {N(KeyId::End)}},
    {"\x1b[1~", {N(KeyId::Home)}},
    {"\x1b[4~", {N(KeyId::End)}},
    {"\x1b[7~", {N(KeyId::Home)}},
    {"\x1b[8~", {N(KeyId::End)}},
    {"\x1b[2~", {N(KeyId::Ins)}},
    {"\x1b[3~", {N(KeyId::Del)}},
    {"\x1b[5~", {N(KeyId::PgUp)}},
    {"\x1b[6~", {N(KeyId::PgDn)}},
    {"\x1b[Z", {N(KeyId::ShiftTab)}},
    // Function keys.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", {Fn(1), Fn(2), Fn(3), Fn(4)}},
    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {Fn(1), Fn(2), Fn(3), Fn(4)}},
    {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {Fn(1), Fn(2), Fn(3), Fn(4), Fn(5)}},
    {"\x1b[15~", {Fn(5)}},
    {"\x1b[17~", {Fn(6)}},
    {"\x1b[18~", {Fn(7)}},
    {"\x1b[19~", {Fn(8)}},
    {"\x1b[20~", {Fn(9)}},
    {"\x1b[21~", {Fn(10)}},
    {"\x1b[23~", {Fn(11)}},
    {"\x1b[24~", {Fn(12)}},
    // xterm modifier parameters.
    {"\x1b[1;5D", {N(KeyId::CtrlLeft)}},
    {"\x1b[1;5C", {N(KeyId::CtrlRight)}},
    {"\x1b[1;5F", {N(KeyId::CtrlEnd)}},
    {"\x1b[1;5H", {N(KeyId::CtrlHome)}},
    {"\x1b[4;5~", {N(KeyId::CtrlEnd)}},
    {"\x1b[5;5~", {N(KeyId::CtrlPgUp)}},
    {"\x1b[6;5~", {N(KeyId::CtrlPgDn)}},
    {"\x1b[;5D", {N(KeyId::CtrlLeft)}},
    {"\x1b[1;6D", {N(KeyId::CtrlLeft)}},  // Ctrl+Shift acts as Ctrl
    {"\x1b[1;2D", {N(KeyId::Left)}},      // Shift leaves the key as it is
    {"\x1b[1;2A", {N(KeyId::Up)}},
    {"\x1b[2;2~", {N(KeyId::Ins)}},
    {"\x1b[1;2Z", {N(KeyId::ShiftTab)}},
    {"\x1b[1;69D", {N(KeyId::CtrlLeft)}},   // Caps Lock reported along
    {"\x1b[1;5:2D", {N(KeyId::CtrlLeft)}},  // a key repeat
    {"\x1b[1;5:3D", {}},                    // a key release is no key
    {"\x1b[1;5A", {U}},                     // Ctrl+Up: not a key of the editor
    {"\x1b[1;3D", {U}},                     // Alt+Left
    {"\x1b[3;5~", {U}},                     // Ctrl+Del
    {"\x1b[1;9D", {U}},                     // Meta
    {"\x1bO5D", {N(KeyId::CtrlLeft)}},      // older xterm: modifier inside SS3
    {"\x1bO1;5D", {N(KeyId::CtrlLeft)}},
    {"\x1b[1;2P", {ShiftFn(1)}},
    {"\x1b[1;5Q", {CtrlFn(2)}},
    {"\x1b[1;3R", {AltFn(3)}},
    {"\x1b[1;7S", {AltFn(4)}},
    {"\x1bO2P", {ShiftFn(1)}},
    {"\x1b[15;2~", {ShiftFn(5)}},
    {"\x1b[17;3~", {AltFn(6)}},
    {"\x1b[24;5~", {CtrlFn(12)}},
    {"\x1b[23;2~", {ShiftFn(11)}},
    // rxvt forms.
    {"\x1bOd", {N(KeyId::CtrlLeft)}},
    {"\x1bOc", {N(KeyId::CtrlRight)}},
    {"\x1bOa", {U}},
    {"\x1b[d", {N(KeyId::Left)}},
    {"\x1b[a", {N(KeyId::Up)}},
    {"\x1b[7^", {N(KeyId::CtrlHome)}},
    {"\x1b[8^", {N(KeyId::CtrlEnd)}},
    {"\x1b[5^", {N(KeyId::CtrlPgUp)}},
    {"\x1b[6^", {N(KeyId::CtrlPgDn)}},
    {"\x1b[2$", {N(KeyId::Ins)}},
    {"\x1b[8$", {N(KeyId::End)}},
    {"\x1b[8@", {N(KeyId::CtrlEnd)}},
    {"\x1b[11^", {CtrlFn(1)}},
    {"\x1b[24^", {CtrlFn(12)}},
    {"\x1b[23$", {ShiftFn(11)}},
    {"\x1b[24$", {ShiftFn(12)}},
    {"\x1b[25~", {ShiftFn(3)}},
    {"\x1b[26~\x1b[28~\x1b[29~", {ShiftFn(4), ShiftFn(5), ShiftFn(6)}},
    {"\x1b[31~\x1b[32~\x1b[33~\x1b[34~", {ShiftFn(7), ShiftFn(8), ShiftFn(9), ShiftFn(10)}},
    {"\x1b[25^", {CtrlFn(3)}},
    {"\x1b\x1b[11~", {AltFn(1)}},
    {"\x1b\x1bOP", {AltFn(1)}},
    {"\x1b\x1b[24^", {AltFn(12)}},
    {"\x1b\x1b[D", {U}},
    // The keypad in application mode.
    {"\x1bOp\x1bOy\x1bOk\x1bOM", {C('0'), C('9'), C('+'), C(13)}},
    // Alt as an ESC prefix.
    {"\x1b"
     "a",
     {Alt('A')}},
    {"\x1bz", {Alt('Z')}},
    {"\x1bQ", {Alt('Q')}},
    {"\x1b"
     "1\x1b"
     "0",
     {Alt('1'), Alt('0')}},
    {"\x1b-\x1b=", {Alt('-'), Alt('=')}},
    {"\x1b,", {U}},
    {"\x1b ", {U}},
    {"\x1b\r", {U}},
    {"\x1b\x7f", {U}},
    {"\x1b\xc3\xa9", {U}},
    {"\x1b\x80", {C(27), U}},
    // What the timeout resolves.
    {"\x1b", {C(27)}, true},
    {"a\x1b", {C('a'), C(27)}, true},
    {"\x1b\x1b", {C(27), C(27)}, true},
    {"\x1b[", {U}, true},
    {"\x1b[1;5", {U}, true},
    {"\x1bO", {Alt('O')}, true},
    {"\x1bO5", {U}, true},
    {"\x1b\x1b[1;5", {C(27), U}, true},
    {"\x1b\x1bO", {C(27), Alt('O')}, true},
    {"\x1b\xe2\x82", {U}, true},
    {"\x1b\x1bx", {C(27), Alt('X')}},
    {"\x1bO\r", {Alt('O'), C(13)}},
    // Keys reported by code point: kitty's CSI u and xterm's
    // modifyOtherKeys.  Only these tell Ctrl+Backspace and Ctrl+Enter apart.
    {"\x1b[127;5u", {C(127)}},
    {"\x1b[8;5u", {C(127)}},
    {"\x1b[27;5;127~", {C(127)}},
    {"\x1b[27;5;8~", {C(127)}},
    {"\x1b[127u", {C(8)}},
    {"\x1b[127;1u", {C(8)}},
    {"\x1b[127;2u", {C(8)}},
    {"\x1b[127;3u", {U}},
    {"\x1b[13;5u", {C(10)}},
    {"\x1b[27;5;13~", {C(10)}},
    {"\x1b[13u", {C(13)}},
    {"\x1b[9;2u", {N(KeyId::ShiftTab)}},
    {"\x1b[9u", {C(9)}},
    {"\x1b[27u", {C(27)}},
    {"\x1b[97;5u", {C(1)}},
    {"\x1b[99;5u", {C(3)}},
    {"\x1b[99;6u", {C(3)}},
    {"\x1b[27;5;99~", {C(3)}},
    {"\x1b[97;69u", {C(1)}},
    {"\x1b[54;5u\x1b[45;5u\x1b[50;5u", {C(30), C(31), C(0)}},
    {"\x1b[49;5u", {U}},
    {"\x1b[97;3u", {Alt('A')}},
    {"\x1b[27;3;55~", {Alt('7')}},
    {"\x1b[97;7u", {U}},
    {"\x1b[97;2u", {C('A')}},
    {"\x1b[97:65;2u", {C('A')}},
    {"\x1b[49:33;2u", {C('!')}},
    {"\x1b[233u", {C(130)}},
    {"\x1b[97;5:3u", {}},
    {"\x1b[57399u", {U}},
    {"\x1b[97;17u", {U}},
    // Sequences that mean no key of the editor are swallowed whole.
    {"\x1b[99~x", {U, C('x')}},
    {"\x1b[E\x1bOE", {U, U}},
    {"\x1b[24;80R", {U}},
    {"\x1b[?1;2c", {U}},
    {"\x1b[I\x1b[O", {U, U}},
    {"\x1b[ q", {U}},
    {"\x1b[<0;10;5M", {U}},
    {"\x1b[1;2;3A", {U}},
    {"\x1b[[Z", {U}},
    {"\x1b[200~hi\x1b[201~", {C('h'), C('i')}},
    // A sequence broken off by a byte that cannot belong to it.
    {"\x1b[12\r", {U, C(13)}},
    {"\x1b[12\x1b[A", {U, N(KeyId::Up)}},
    {"\x1b[1\xc3\xa9", {U, C(130)}},
    {"\x1b[[\r", {U, C(13)}},
    {"\x1bO5\r", {U, C(13)}},
    // UTF-8 to code page 437.
    {"\xc3\xa9\xc3\xbc", {C(130), C(129)}},
    {"\xc3\x9f\xce\xb2\xcf\x80", {C(225), C(225), C(227)}},
    {"\xe2\x96\x91\xc2\xbd", {C(176), C(171)}},
    {"\xc2\xb2", {C(253)}},
    {"\xe2\x96\xa0", {U}},      // the square, 254
    {"\xc2\xa0", {U}},          // no-break space, 255
    {"\xe2\x82\xac", {U}},      // euro sign: not in the code page
    {"\xf0\x9f\x98\x80", {U}},  // an emoji
    {"\xe2\x98\xba", {U}},      // the glyph of control code 1
    // Malformed UTF-8.
    {"\x80", {U}},
    {"\xbf", {U}},
    {"\xc3"
     "A",
     {U, C('A')}},
    {"\xc0\xaf", {U, U}},
    {"\xe0\x80\x80", {U, U, U}},
    {"\xed\xa0\x80", {U, U, U}},
    {"\xf4\x90\x80\x80", {U, U, U, U}},
    {"\xf5\xff", {U, U}},
    {"a\xff"
     "b",
     {C('a'), U, C('b')}},
    {"\xe2\x82"
     "A",
     {U, C('A')}},
    {"\xe2\x82", {U}, true},
    {"\xf0\x9f\x98", {U}, true},
};

class DecoderCase : public testing::TestWithParam<Case> {};

TEST_P(DecoderCase, WholeRead) {
  const Case& c = GetParam();
  KeyDecoder decoder;
  decoder.Feed(c.bytes);
  if (c.expire) {
    // Shows that the ending is really held and not resolved early: for "a" and ESC, the ESC must
    // still be waiting here, and only Expire turns it into code 27.
    EXPECT_TRUE(decoder.Pending());
    decoder.Expire();
  }
  // Checked before the keys are taken: Pending is about held bytes, so decoded keys still in the
  // queue must not make it true.
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(Drain(decoder), c.keys);
}

// The timeout is reported only after the last part, so a cut alone must never end a sequence.
TEST_P(DecoderCase, EverySplitDecodesTheSame) {
  const Case& c = GetParam();
  const std::string& b = c.bytes;
  std::vector<std::string> bytewise;
  // Builds a string of one char by count, which also keeps a zero byte.
  for (const char ch : b) bytewise.emplace_back(1, ch);
  EXPECT_EQ(Decode(bytewise, c.expire), c.keys) << "fed byte by byte";
  for (size_t i = 1; i < b.size(); ++i) {
    // Starting j at i makes the middle part empty, which covers the cuts into two and checks that
    // feeding nothing changes nothing. For ESC [ A the pairs are (1,1), (1,2) and (2,2). A row of
    // one byte skips these loops and is covered by the bytewise run.
    for (size_t j = i; j < b.size(); ++j) {
      EXPECT_EQ(Decode({b.substr(0, i), b.substr(i, j - i), b.substr(j)}, c.expire), c.keys)
          << "split at " << i << " and " << j;
    }
  }
}

/// The case's place in the table and its bytes as a test name can hold
/// them: letters and digits as they are, ESC as "ESC", other bytes in hex.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  // googletest needs unique names, and rows can share their first bytes; the index keeps them
  // apart.
  std::string name = std::to_string(info.index);
  for (const char ch : info.param.bytes.substr(0, 12)) {
    const auto b = static_cast<uint8_t>(ch);
    // isalnum is undefined for negative values other than EOF, so it gets the unsigned byte.
    if (std::isalnum(b)) {
      name += ch;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      // The high four bits pick the first hex digit and the low four the second: '[' is 0x5B and
      // becomes "_5B", so ESC [ A ends up as "_ESC_5BA" after the index.
      name += b == 0x1B ? std::string("_ESC") : std::string("_") + kHex[b >> 4] + kHex[b & 15];
    }
  }
  if (info.param.bytes.size() > 12) name += "_etc";
  if (info.param.expire) name += "_timeout";
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, DecoderCase, testing::ValuesIn(kCases), CaseName);

TEST(KeyDecoderTest, ControlBytesAreTheirCtrlKeys) {
  for (int b = 0; b < 32; ++b) {
    // A lone ESC is held as a possible sequence start and would give no key here; the table covers
    // it with a timeout.
    if (b == 0x1B) continue;
    KeyDecoder decoder;
    decoder.Feed(std::string(1, static_cast<char>(b)));
    EXPECT_EQ(Drain(decoder), std::vector<Key>{C(static_cast<uint8_t>(b))}) << b;
    EXPECT_FALSE(decoder.Pending());
  }
}

TEST(KeyDecoderTest, EveryGlyphTypedGivesItsByteSave254And255) {
  for (int b = 32; b <= 255; ++b) {
    // The table expects byte 0x7F to give code 8, so 127 does not follow the rule tested here.
    if (b == 127) continue;
    std::string typed;
    AppendCp437Utf8(typed, static_cast<uint8_t>(b));
    KeyDecoder decoder;
    decoder.Feed(typed);
    // For example, 130 is typed as the UTF-8 bytes C3 A9 and must come back as 130, while the
    // square (254) and the no-break space (255) must give Unknown.
    const Key expected = b >= 254 ? U : C(static_cast<uint8_t>(b));
    EXPECT_EQ(Drain(decoder), std::vector<Key>{expected}) << b;
  }
}

TEST(KeyDecoderTest, HoldsAPossibleSequenceUntilItEndsOrTimesOut) {
  KeyDecoder decoder;
  decoder.Feed("x\x1b[1;5");
  EXPECT_EQ(decoder.Next(), C('x'));
  // No key yet, though bytes are held: nullopt together with Pending means "wait", not "nothing
  // there".
  EXPECT_EQ(decoder.Next(), std::nullopt);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("D");
  EXPECT_EQ(decoder.Next(), N(KeyId::CtrlLeft));
  EXPECT_FALSE(decoder.Pending());

  // An Esc that timed out is over: what follows is typed on its own.
  decoder.Feed("\x1b");
  EXPECT_EQ(decoder.Next(), std::nullopt);
  decoder.Expire();
  // Fed right after the ESC, these bytes would make the Up key; after Expire they must be two
  // plain characters.
  decoder.Feed("[A");
  EXPECT_EQ(Drain(decoder), (std::vector<Key>{C(27), C('['), C('A')}));

  // With nothing held, the timeout changes nothing.
  decoder.Feed("ab");
  decoder.Expire();
  EXPECT_EQ(Drain(decoder), (std::vector<Key>{C('a'), C('b')}));
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoderTest, ClearDropsHeldBytesAndKeys) {
  KeyDecoder decoder;
  decoder.Feed("ab\x1b[1;");
  decoder.Clear();
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.Next(), std::nullopt);
  // Had the held ESC [ 1 ; survived Clear, this byte would complete a cursor key instead of giving
  // a letter.
  decoder.Feed("C");
  EXPECT_EQ(Drain(decoder), std::vector<Key>{C('C')});

  // Five digits over the limit put the decoder into the state where it drops bytes up to the
  // sequence's end. Clear must leave that state too, or the "5~" below would be swallowed as that
  // end.
  decoder.Feed("\x1b[" + std::string(KeyDecoder::kMaxParameterBytes + 5, '1'));
  decoder.Clear();
  decoder.Feed("5~");
  EXPECT_EQ(Drain(decoder), (std::vector<Key>{C('5'), C('~')}));
}

TEST(KeyDecoderTest, ParametersUpToTheLimitAreRead) {
  const size_t limit = KeyDecoder::kMaxParameterBytes;
  // "000…01;5" is the Ctrl modifier on the plain form.
  const std::string fits = std::string(limit - 3, '0') + "1;5";
  // With the limit at 32, this is 29 zeros and "1;5", exactly full. Leading zeros count as bytes
  // but do not change the value.
  EXPECT_EQ(Decode({"\x1b[" + fits + "D"}, false), std::vector<Key>{N(KeyId::CtrlLeft)});
  EXPECT_EQ(Decode({"\x1b[" + std::string(limit - 2, '0') + "5~"}, false),
            std::vector<Key>{N(KeyId::PgUp)});
  // One more zero makes 33 bytes. The final D must be skipped with the rest, giving one Unknown,
  // and the x after it is typed normally.
  const std::string tooLong = "0" + fits;
  EXPECT_EQ(Decode({"\x1b[" + tooLong + "Dx"}, false), (std::vector<Key>{U, C('x')}));
  // The limit holds for the ESC O form as well.
  EXPECT_EQ(Decode({"\x1bO" + std::string(limit + 1, '5') + "Dx"}, false),
            (std::vector<Key>{U, C('x')}));
}

TEST(KeyDecoderTest, AnEndlessSequenceIsSkippedAsOneUnknownKey) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[");
  const std::string chunk(4096, '1');
  // Feeds 256 times 4096 digits, about a million bytes. The Unknown key must not appear until the
  // sequence ends, and the ASSERTs stop at the first wrong chunk instead of reporting each one.
  for (int i = 0; i < 256; ++i) {
    decoder.Feed(chunk);
    ASSERT_EQ(decoder.Next(), std::nullopt);
    ASSERT_TRUE(decoder.Pending());
  }
  // The ";5" still belongs to the skipped sequence and D ends it, so only x counts as typed.
  decoder.Feed(";5Dx");
  EXPECT_EQ(Drain(decoder), (std::vector<Key>{U, C('x')}));
  EXPECT_FALSE(decoder.Pending());

  // Broken off by a control byte, or by the timeout.
  EXPECT_EQ(Decode({"\x1b\x1b[", chunk, "\r"}, false), (std::vector<Key>{U, C(13)}));
  EXPECT_EQ(Decode({"\x1b[", chunk}, true), std::vector<Key>{U});
}

/// Bytes that are likely to make and break sequences.
std::string RandomInput(std::mt19937& random, size_t length) {
  // Holds single bytes as well as ready-made openings, so both whole and broken sequences turn up.
  // The UTF-8 bytes make a character only when drawn in the right order, and the run of nines
  // fills the parameter limit in one draw.
  static const std::string pieces[] = {
      "\x1b",  "[",     "O",        "1",
      "5",     ";",     ":",        "~",
      "^",     "$",     "@",        "A",
      "D",     "P",     "u",        "a",
      "[",     "2",     "7",        "\r",
      "\x7f",  "\xc3",  "\xa9",     "\xe2",
      "\x82",  "\xac",  "\xf0",     "\x9f",
      "\xff",  "x",     " ",        "?",
      "\x1b[", "\x1bO", "\x1b\x1b", std::string(KeyDecoder::kMaxParameterBytes, '9')};
  // Both bounds are inclusive, hence the size less one.
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::string out;
  while (out.size() < length) out += pieces[pick(random)];
  // `length` is a minimum: the last piece is added whole, so asking for 300 can give up to 331
  // bytes.
  return out;
}

TEST(KeyDecoderTest, RandomInputDecodesTheSameHoweverItIsSplit) {
  // The fixed seed repeats the same inputs on each run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 random(437);
  for (int round = 0; round < 200; ++round) {
    const std::string input = RandomInput(random, 300);
    // The right keys for random bytes are not known, so the undivided read serves as the
    // reference; this test proves agreement, not correctness. The timeout is reported because the
    // input may stop inside a sequence.
    const std::vector<Key> whole = Decode({input}, true);
    std::vector<std::string> parts;
    std::uniform_int_distribution<size_t> size(1, 7);
    for (size_t pos = 0; pos < input.size();) {
      // Cuts the last part down to what is left, so that pos ends exactly at the input's size.
      const size_t n = std::min(size(random), input.size() - pos);
      parts.push_back(input.substr(pos, n));
      pos += n;
    }
    ASSERT_EQ(Decode(parts, true), whole) << "round " << round;
  }
}

}  // namespace
}  // namespace bookquiz
