/*
 * Checks the store's byte count together with the contents of texts as they are stored, copied,
 * moved and refused. SetUp notes the bytes already in use, and Extra gives what a test has added
 * since, so the expected figures are the summed lengths of the test's own living texts.
 */
#include "base/text_value.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "support/fixture.h"

namespace bookquiz {
namespace {

class TextValueTest : public ProgramTest<> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    platform.stdoutIsConsole = false;  // the failure report lands in stdoutBytes
    base = TextStore::used();
  }

  size_t Extra() const { return TextStore::used() - base; }

  size_t base = 0;
};

TEST_F(TextValueTest, StoringIntoAVariableReleasesTheOldText) {
  {
    TextValue variable("abcd");
    EXPECT_EQ(Extra(), 4u);
    variable = TextValue("xy");
    EXPECT_EQ(Extra(), 2u);
    EXPECT_EQ(variable.bytes(), "xy");

    const TextValue other("12345");
    variable = other;  // a copy: both texts are held
    // The old 2 bytes are given back; 5 for `other` and 5 for its copy remain.
    EXPECT_EQ(Extra(), 10u);
    const TextValue& same = variable;
    // Assigning an object to itself must neither release its bytes nor charge them twice.
    variable = same;  // storing a text into its own variable
    EXPECT_EQ(Extra(), 10u);
    EXPECT_EQ(variable.bytes(), "12345");

    variable = TextValue();
    EXPECT_EQ(Extra(), 5u);
    EXPECT_TRUE(variable.empty());
  }
  EXPECT_EQ(Extra(), 0u);
}

TEST_F(TextValueTest, MovingHandsTheBytesOver) {
  TextValue from("moved");
  TextValue to(std::move(from));
  EXPECT_EQ(Extra(), 5u);
  EXPECT_EQ(to.bytes(), "moved");
  EXPECT_EQ(from.length(), 0u);

  TextValue target("old");
  target = std::move(to);
  // The 3 bytes of "old" are released and the 5 moved ones are not charged again, so the count is
  // 5 and not 8.
  EXPECT_EQ(Extra(), 5u);
  EXPECT_EQ(target.bytes(), "moved");
}

TEST_F(TextValueTest, ShortAndLongTextsAreCountedAndMovedAlike) {
  // Lengths about the one where a text stops holding its bytes itself.
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 40u}) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) bytes += static_cast<char>('a' + i % 26);
    {
      TextValue first(bytes);
      EXPECT_EQ(Extra(), length);
      TextValue second(std::move(first));
      TextValue third("x");
      // The "x" is given back here, so after a move construction and a move assignment the count
      // is one length again.
      third = std::move(second);
      EXPECT_EQ(third.bytes(), bytes) << length;
      EXPECT_EQ(first.length(), 0u);
      EXPECT_EQ(second.length(), 0u);
      EXPECT_EQ(Extra(), length);
      const TextValue copy = third;
      EXPECT_EQ(copy.bytes(), bytes);
      EXPECT_EQ(Extra(), 2 * length);
      // Mapped charges a third text of its own and leaves `copy` unchanged.
      const TextValue raised =
          TextValue::Mapped(copy.bytes(), [](unsigned char c) { return c ^ 0x20; });
      for (size_t i = 0; i < length; ++i) EXPECT_EQ(raised[i], copy[i] ^ 0x20);
      EXPECT_EQ(Extra(), 3 * length);
    }
    EXPECT_EQ(Extra(), 0u) << length;
  }
}

TEST_F(TextValueTest, KeepsEveryByteAsAnUnsignedValue) {
  // The explicit length keeps the leading NUL, which would otherwise end the string at once.
  const std::string bytes("\0A\x80\xFF", 4);
  const TextValue text(bytes);
  ASSERT_EQ(text.length(), 4u);
  EXPECT_EQ(text.bytes(), bytes);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(text[1], 'A');
  // Where char is signed, this byte would read as -128 without the cast in operator[].
  EXPECT_EQ(text[2], 128);
  EXPECT_EQ(text[3], 255);
}

TEST_F(TextValueTest, FullStoreEndsTheRunWithOutOfStringSpace) {
  // Leaves room for exactly 3 more bytes, whatever was in use before.
  TextStore::SetCapacity(base + 3);

  EXPECT_FALSE(TextValue::TryMake("abcd").has_value());
  // A refused text must not leave a partial charge behind.
  EXPECT_EQ(Extra(), 0u);
  EXPECT_EQ(EndingCodeOf([] { TextValue("abcd"); }), failure::kOutOfStringSpace);
  EXPECT_NE(platform.stdoutBytes.find("Out of string space"), std::string::npos)
      << platform.stdoutBytes;
  EXPECT_EQ(Extra(), 0u);

  std::optional<TextValue> fits = TextValue::TryMake("abc");
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(Extra(), 3u);
  // The store is exactly full here, and a request for 0 bytes still passes.
  EXPECT_EQ(EndingCodeOf([] { TextValue(""); }), 0);  // an empty text takes no room
  // The copy needs 3 bytes of its own while `fits` holds the last 3.
  EXPECT_EQ(EndingCodeOf([&] { TextValue copy(*fits); }), failure::kOutOfStringSpace);

  fits.reset();
  EXPECT_EQ(Extra(), 0u);
  EXPECT_EQ(EndingCodeOf([] { TextValue("xyz"); }), 0);
}

TEST_F(TextValueTest, LengthIsAtMost32767) {
  // Room for both texts, 32767 + 32768 = 65535 bytes, so the refusal below comes from the length
  // limit and not from a full store.
  TextStore::SetCapacity(base + 70000);
  const std::optional<TextValue> longest = TextValue::TryMake(std::string(32767, 'x'));
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->length(), 32767u);
  EXPECT_FALSE(TextValue::TryMake(std::string(32768, 'x')).has_value());
  EXPECT_EQ(Extra(), 32767u);
}

}  // namespace
}  // namespace bookquiz
