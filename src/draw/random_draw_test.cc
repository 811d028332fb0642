/*
 * Checks the path from a clock reading through seed, generator state and random number to a book,
 * both on worked examples and over whole ranges. Two helpers supply independent answers: one runs
 * the generator backwards so that a test can choose the state a draw lands on, the other rounds
 * hundredths to a Single with integers. The generator state is shared by the whole process, so the
 * tests set it or rely on the state they start with.
 */
#include "draw/random_draw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace bookquiz {
namespace {

/// The state whose advance is `state`: the generator run one step back,
/// through the multiplier's inverse modulo 2^24 (found by Newton's
/// iteration, so the test does not lean on a constant of its own).
uint32_t StateBefore(uint32_t state) {
  static const uint32_t inverse = [] {
    uint32_t x = kGeneratorMultiplier;  // right to 3 bits for an odd number
    // Each step doubles the number of correct low bits: 3, 6, 12, 24, then all 32 of the word. The
    // unsigned wrap-around does no harm, since 2^24 divides 2^32.
    for (int step = 0; step < 4; ++step) x *= 2 - kGeneratorMultiplier * x;
    return x & kGeneratorMask;
  }();
  // Undoes the increment first and the multiplier second, the reverse of the advance. A difference
  // below zero wraps, and the mask brings the result back to 24 bits.
  return ((state - kGeneratorIncrement) * inverse) & kGeneratorMask;
}

/// T / 100 rounded to the nearest Single, ties to even, by integer
/// arithmetic alone: the exponent from a shifted quotient, then the 24-bit
/// significand with its remainder in hundredths deciding the rounding.
Single NearestSingleToHundredths(uint32_t t) {
  if (t == 0) return 0.0f;
  // 2^e <= t/100 < 2^(e+1), with e from -7 (0.01 s) to 16.
  const uint64_t scaled = (uint64_t{t} << 7) / 100;
  // The shift by 7 keeps the quotient at 1 or more even for t = 1: 128 / 100 gives 1, bit width 1,
  // so e = -7. For t = 8639999 the quotient is 11059198, bit width 24, so e = 16.
  const int e = std::bit_width(scaled) - 1 - 7;
  const uint64_t numerator = uint64_t{t} << (23 - e);
  uint64_t significand = numerator / 100;
  const uint64_t remainder = numerator % 100;
  if (remainder > 50 || (remainder == 50 && (significand & 1) != 0)) ++significand;
  // The significand has 24 bits, or is exactly 2^24 after a carry; a Single holds both, so neither
  // the cast nor the scaling rounds again.
  return std::ldexp(static_cast<Single>(significand), e - 23);
}

// Comparing bit patterns is stricter than ==, which would take 0.0 and -0.0 as equal.
uint32_t Bits(Single value) { return std::bit_cast<uint32_t>(value); }

using RandomDrawTest = ProgramTest<>;

TEST_F(RandomDrawTest, StartsFromItsInitialState) {
  GeneratorState::Set(0x123456);
  GeneratorState::Reset();
  EXPECT_EQ(GeneratorState::value(), 327680u);
  GeneratorState::Set(0xFF123456);
  EXPECT_EQ(GeneratorState::value(), 0x123456u);
}

struct QuestionCase {
  const char* what;
  uint32_t stateBefore;
  TimeOfDay time;
  uint32_t timeBits;  // of the Single time value
  uint32_t mixed;     // X, the 16 bits taken from the seed
  uint32_t reseeded;
  uint32_t advanced;
  int book;
};

// Follows each stage of a question, so a failure shows which one went wrong. In the first row the
// seed's upper halves 0x40E8 and 0x2EEC XOR to 0x6E04, and state 9016003 gives 9016003 * 66 / 2^24
// = 35.468, so book 36. That state is 0x8992C3, the starting state of the second row, whose low
// byte C3 survives the reseeding.
TEST_F(RandomDrawTest, QuestionsFromClockToBook) {
  const QuestionCase cases[] = {
      {"first question after start-up",
       327680,
       {13, 45, 27, 38},
       0x47417761,
       0x6E04,
       0x6E0400,
       9016003,
       36},
      {"second question, low byte kept",
       0x8992C3,
       {13, 45, 41, 9},
       std::bit_cast<uint32_t>(49541.08984375f),
       0x704A,
       0x704AC3,
       0x058A7A,
       2},
      {"midnight", 327680, {0, 0, 0, 0}, 0, 0, 0, 12820163, 51},
      {"last hundredth of the day",
       327680,
       {23, 59, 59, 99},
       std::bit_cast<uint32_t>(86399.9921875f),
       0x570A,
       0x570A00,
       6717635,
       27},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.what);
    GeneratorState::Set(c.stateBefore);
    platform.time = c.time;
    const Single seconds = SecondsSinceMidnight();
    EXPECT_EQ(Bits(seconds), c.timeBits);
    const double seed = seconds;
    const uint64_t pattern = std::bit_cast<uint64_t>(seed);
    EXPECT_EQ(((pattern >> 32) & 0xFFFF) ^ (pattern >> 48), c.mixed);
    ReseedGenerator(seed);
    EXPECT_EQ(GeneratorState::value(), c.reseeded);
    EXPECT_EQ(DrawBookNumber(), static_cast<Single>(c.book));
    EXPECT_EQ(GeneratorState::value(), c.advanced);
  }
}

// Widening a Single to a double leaves the low 29 bits zero, so the seed's information sits almost
// wholly in the upper half that the reseeding reads.
TEST_F(RandomDrawTest, FirstQuestionSeedPattern) {
  platform.time = {13, 45, 27, 38};
  EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(SecondsSinceMidnight())),
            0x40E82EEC20000000u);
}

TEST_F(RandomDrawTest, ReseedReplacesOnlyBits8To23) {
  struct Case {
    uint32_t before;
    uint64_t seedPattern;
    uint32_t after;
  };
  const Case cases[] = {
      {0xABCDEF, 0x40E82EEC20000000, 0x6E04EF},  // low byte kept
      {0xABCDEF, 0x0000000000000000, 0x0000EF},  // 0.0: X = 0
      {0x000012, 0x40E82EECFFFFFFFF, 0x6E0412},  // low 32 bits play no part
      {0x000012, 0xC0E82EEC20000000, 0xEE0412},  // the sign bit reaches X
      {0xFFFFFF, 0x0000FFFF00000000, 0xFFFFFF},  // top bits stay zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.seedPattern);
    GeneratorState::Set(c.before);
    ReseedGenerator(std::bit_cast<double>(c.seedPattern));
    EXPECT_EQ(GeneratorState::value(), c.after);
  }
}

// Book 1 ends at state 254200, as 254200 * 66 = 16777200 is still below 2^24, while 254201 * 66 =
// 16777266 is past it.
TEST_F(RandomDrawTest, AdvancedStatesAtTheEdgesOfBooks) {
  struct Case {
    uint32_t advanced;
    int book;
  };
  const Case cases[] = {
      {0, 1}, {254200, 1}, {254201, 2}, {16777215, 66}, {4321404, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advanced);
    GeneratorState::Set(StateBefore(c.advanced));
    EXPECT_EQ(DrawBookNumber(), static_cast<Single>(c.book));
    EXPECT_EQ(GeneratorState::value(), c.advanced);
  }
}

TEST_F(RandomDrawTest, ProductIsNotRoundedToSingleBeforeTheFloor) {
  GeneratorState::Set(StateBefore(4321404));
  const Single r = NextRandom();
  const double product = static_cast<double>(r) * 66;
  // 4321404 * 66 falls 8 short of 17 * 2^24. That gap, 2^-21 after the division, is a quarter of
  // the spacing of Singles just above 16, so a Single cannot keep it.
  EXPECT_EQ(product, 17.0 - 8.0 / 16777216.0);
  // Rounded to a Single the product would already be 17: the wrong book 18.
  EXPECT_EQ(static_cast<Single>(product), 17.0f);

  GeneratorState::Set(StateBefore(16777215));
  EXPECT_NEAR(static_cast<double>(NextRandom()) * 66, 65.99999607, 1e-8);
}

TEST_F(RandomDrawTest, EveryStateDrawsItsIntegerFormulaBook) {
  // Indexed by book number; the extra last slot collects results that are not whole numbers from 1
  // to 66.
  std::array<uint32_t, kBookCount + 2> reached{};
  uint64_t wrongStates = 0, wrongRandoms = 0, wrongBooks = 0;
  uint32_t firstWrong = 0;
  for (uint32_t state = 0; state <= kGeneratorMask; ++state) {
    // Stepping back is one-to-one modulo 2^24, so the loop covers each starting state once while
    // the advanced states come in rising order.
    const uint32_t before = StateBefore(state);
    GeneratorState::Set(before);
    const Single r = NextRandom();
    if (GeneratorState::value() != state) ++wrongStates;
    if (r != std::ldexp(static_cast<Single>(state), -24)) ++wrongRandoms;

    // NextRandom has already advanced the state, so it is put back to make the draw start from the
    // same place.
    GeneratorState::Set(before);
    const Single book = DrawBookNumber();
    const uint32_t expected = ((uint64_t{state} * 66) >> 24) + 1;
    if (book != static_cast<Single>(expected)) {
      if (wrongBooks++ == 0) firstWrong = state;
    }
    if (book >= 1 && book <= kBookCount && book == std::floor(book))
      ++reached[static_cast<int>(book)];
    else
      ++reached[kBookCount + 1];
  }
  EXPECT_EQ(wrongStates, 0u);
  EXPECT_EQ(wrongRandoms, 0u);
  EXPECT_EQ(wrongBooks, 0u) << "first at state " << firstWrong;
  EXPECT_EQ(reached[0] + reached[kBookCount + 1], 0u) << "books outside 1..66";

  // 2^24 states over 66 books give 254200 each with 16 left over; these are the books whose
  // intervals hold one state more.
  const std::array<int, 16> moreReached = {1,  5,  9,  13, 17, 21, 25, 29,
                                           34, 38, 42, 46, 50, 54, 58, 62};
  for (int book = 1; book <= kBookCount; ++book) {
    const bool more = std::find(moreReached.begin(), moreReached.end(), book) != moreReached.end();
    EXPECT_EQ(reached[book], more ? 254201u : 254200u) << "book " << book;
  }
}

// Pins the integer reference to known values, since the sweep over the whole day is only as good
// as this helper.
TEST_F(RandomDrawTest, ReferenceRoundingAgreesWithKnownTimes) {
  EXPECT_EQ(NearestSingleToHundredths(4952738), 49527.37890625f);
  EXPECT_EQ(NearestSingleToHundredths(4954109), 49541.08984375f);
  EXPECT_EQ(NearestSingleToHundredths(8639999), 86399.9921875f);
  EXPECT_EQ(NearestSingleToHundredths(1), 0.01f);
  EXPECT_EQ(NearestSingleToHundredths(3276800), 32768.0f);
}

TEST_F(RandomDrawTest, EveryClockReadingRoundsOnceToTheNearestSingle) {
  uint64_t wrong = 0;
  uint32_t firstWrong = 0;
  uint32_t t = 0;
  for (int h = 0; h < 24; ++h)
    for (int m = 0; m < 60; ++m)
      for (int s = 0; s < 60; ++s)
        for (int c = 0; c < 100; ++c, ++t) {
          // t rises in step with the innermost loop, so it equals the reading in hundredths since
          // midnight.
          platform.time = {h, m, s, c};
          if (Bits(SecondsSinceMidnight()) != Bits(NearestSingleToHundredths(t)))
            if (wrong++ == 0) firstWrong = t;
        }
  EXPECT_EQ(t, 8640000u);
  EXPECT_EQ(wrong, 0u) << "first at T = " << firstWrong;
}

// Modulo 256 an advance depends on the low byte alone, and reseeding leaves that byte as it is, so
// the clock has no influence here: 0 gives 0xC3 = 195, then 195 * 253 + 195 gives 122. The list
// holds for one draw per question from a state with low byte 0; an extra draw would shift it.
TEST_F(RandomDrawTest, LowByteBeforeEachDrawFollowsItsFixedSequence) {
  const uint32_t lowBytes[] = {0, 195, 122, 85, 196, 119, 94, 169, 200, 107};
  int question = 0;
  for (uint32_t low : lowBytes) {
    SCOPED_TRACE(question);
    platform.time = {question * 2, question * 5, question * 3, question * 7};
    ReseedGenerator(static_cast<double>(SecondsSinceMidnight()));
    EXPECT_EQ(GeneratorState::value() & 0xFF, low);
    const Single book = DrawBookNumber();
    EXPECT_GE(book, 1.0f);
    EXPECT_LE(book, 66.0f);
    ++question;
  }
}

// The first draw leaves low byte 0xC3, so the second reseeding gives 0x6E04C3 instead of 0x6E0400,
// and the same clock reading leads to another book.
TEST_F(RandomDrawTest, SameHundredthGivesSameSeedButDifferentDraws) {
  platform.time = {13, 45, 27, 38};
  ReseedGenerator(static_cast<double>(SecondsSinceMidnight()));
  EXPECT_EQ(GeneratorState::value(), 0x6E0400u);
  EXPECT_EQ(DrawBookNumber(), 36.0f);
  ReseedGenerator(static_cast<double>(SecondsSinceMidnight()));
  EXPECT_EQ(GeneratorState::value(), 0x6E04C3u);
  EXPECT_EQ(DrawBookNumber(), 30.0f);
  EXPECT_EQ(GeneratorState::value(), 7625850u);
}

// The negative fractions tell a floor from a truncation, which would turn -0.5 into 0. The values
// 1e300 and 1e30 would fail if the result passed through an integer.
TEST(FloorSingleTest, RoundsTowardMinusInfinity) {
  const std::pair<double, double> doubles[] = {
      {0.0, 0.0},
      {35.468113, 35.0},
      {65.99999607, 65.0},
      {17.0 - 8.0 / 16777216.0, 16.0},
      {-0.5, -1.0},
      {-3.0, -3.0},
      {4503599627370495.5, 4503599627370495.0},  // far past any integer type's range
      {1e300, 1e300},
  };
  for (const auto& [x, floor] : doubles) EXPECT_EQ(FloorSingle(x), floor) << x;

  const std::pair<Single, Single> singles[] = {
      {0.99999994f, 0.0f},
      {-1.5f, -2.0f},
      {16777215.0f, 16777215.0f},
      {1e30f, 1e30f},
  };
  for (const auto& [x, floor] : singles) EXPECT_EQ(FloorSingle(x), floor) << x;
}

TEST(CompareSingleTest, ExactOrder) {
  const Single nan = std::numeric_limits<Single>::quiet_NaN();
  struct Case {
    Single a, b;
    SingleOrder order;
  };
  const Case cases[] = {
      {1.0f, 1.0f, SingleOrder::Equal},
      {0.0f, -0.0f, SingleOrder::Equal},
      {1.0f, 2.0f, SingleOrder::Less},
      {66.0f, 65.0f, SingleOrder::Greater},
      {17.0f, std::nextafter(17.0f, 0.0f), SingleOrder::Greater},
      {12.5f, 12.0f, SingleOrder::Greater},
      {-1.0f, 0.0f, SingleOrder::Less},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareSingle(c.a, c.b), c.order) << c.a << " " << c.b;
  // Comparisons with NaN are false, so only "not Equal" is required here, whichever side the NaN
  // is on.
  EXPECT_NE(CompareSingle(nan, nan), SingleOrder::Equal);
  EXPECT_NE(CompareSingle(nan, 1.0f), SingleOrder::Equal);
  EXPECT_NE(CompareSingle(1.0f, nan), SingleOrder::Equal);
}

}  // namespace
}  // namespace bookquiz
