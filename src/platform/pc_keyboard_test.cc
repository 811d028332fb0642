#include "platform/pc_keyboard.h"

#include <gtest/gtest.h>

#include <string_view>

namespace bookquiz {
namespace {

TEST(Utf8StepTest, ReadsOneCharacterAndRefusesWhatUtf8Forbids) {
  struct Case {
    std::string_view bytes;
    Utf8Step::Status status;
    size_t length;
    char32_t codePoint;
  };
  const Case cases[] = {
      {"a", Utf8Step::Done, 1, U'a'},
      {"\xC3\xA9x", Utf8Step::Done, 2, U'\u00E9'},     // é, then the next character
      {"\xE2\x82\xAC", Utf8Step::Done, 3, U'\u20AC'},  // €
      {"\xF0\x9F\x98\x80", Utf8Step::Done, 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", Utf8Step::Done, 4, U'\U0010FFFF'},  // the last code point
      {"\xC0\xAF", Utf8Step::Invalid, 1, 0},                   // an overlong '/'
      {"\xE0\x80\xAF", Utf8Step::Invalid, 1, 0},               // overlong in three bytes
      {"\xED\xA0\x80", Utf8Step::Invalid, 1, 0},               // a surrogate
      {"\xF4\x90\x80\x80", Utf8Step::Invalid, 1, 0},           // past U+10FFFF
      {"\x80", Utf8Step::Invalid, 1, 0},                       // a lone continuation byte
      {"\xFF", Utf8Step::Invalid, 1, 0},
      // The byte that breaks a character is not part of the invalid part:
      // it is read afresh.
      {"\xE2\x82"
       "a",
       Utf8Step::Invalid, 2, 0},
      {"\xC3", Utf8Step::Short, 1, 0},
      {"\xF0\x9F\x98", Utf8Step::Short, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const Utf8Step step = ReadUtf8Character(c.bytes);
    EXPECT_EQ(step.status, c.status);
    EXPECT_EQ(step.length, c.length);
    if (c.status == Utf8Step::Done) {
      EXPECT_EQ(step.codePoint, c.codePoint);
    }
  }
}

TEST(PcKeyboardTest, CtrlAndAltWithACharacterKey) {
  struct Case {
    char32_t character;
    Key withCtrl;
    Key withAlt;
  };
  const Key unknown = Key::Named(KeyId::Unknown);
  const Case cases[] = {
      {U'a', Key::Char(1), Key::Named(KeyId::Alt, 'A')},
      {U'Z', Key::Char(26), Key::Named(KeyId::Alt, 'Z')},
      {U'2', Key::Char(0), Key::Named(KeyId::Alt, '2')},
      {U'6', Key::Char(30), Key::Named(KeyId::Alt, '6')},
      {U'-', Key::Char(31), Key::Named(KeyId::Alt, '-')},
      {U'=', unknown, Key::Named(KeyId::Alt, '=')},
      {U'[', Key::Char(27), unknown},
      {U'\\', Key::Char(28), unknown},
      {U']', Key::Char(29), unknown},
      {U' ', Key::Char(' '), unknown},
      {U'1', unknown, Key::Named(KeyId::Alt, '1')},
      {U'\u00E9', unknown, unknown},  // é: no PC key with Ctrl or Alt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.character));
    EXPECT_EQ(CtrlWithCharacter(c.character), c.withCtrl);
    EXPECT_EQ(AltWithCharacter(c.character), c.withAlt);
  }
}

TEST(PcKeyboardTest, TypedCharactersLeaveOutTheKeyboardsOwnSquareAndNoBreakSpace) {
  EXPECT_EQ(TypedCharacterCode(U'\u00E9'), 130);
  EXPECT_EQ(TypedCharacterCode(U'\u00B2'), 253);           // delivered; the line editor ignores it
  EXPECT_EQ(TypedCharacterCode(U'\u25A0'), std::nullopt);  // ■, 254
  EXPECT_EQ(TypedCharacterCode(U'\u00A0'), std::nullopt);  // the no-break space, 255
  EXPECT_EQ(TypedCharacterCode(U'\u20AC'), std::nullopt);  // not in code page 437
}

}  // namespace
}  // namespace bookquiz
