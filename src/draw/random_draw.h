#ifndef BOOKQUIZ_DRAW_RANDOM_DRAW_H_
#define BOOKQUIZ_DRAW_RANDOM_DRAW_H_

#include <cstdint>

#include "base/single.h"

namespace bookquiz {

/// The number of books, and so the range 1..kBookCount of a draw.
inline constexpr int kBookCount = 66;

/// The 24-bit linear congruential generator.  The constants fix which
/// book each clock reading asks for, bit for bit.
inline constexpr uint32_t kGeneratorMultiplier = 16598013;  // 0xFD43FD
inline constexpr uint32_t kGeneratorIncrement = 12820163;   // 0xC39EC3
inline constexpr uint32_t kGeneratorMask = 0xFFFFFF;        // 2^24 - 1: the state modulo 2^24
inline constexpr Single kGeneratorDivisor = 16777216.0f;    // 2^24

/// The program's one generator: 24 bits in a 32-bit word whose top 8 bits
/// are always zero.  Only the draw operations below change it.
class GeneratorState {
 public:
  static constexpr uint32_t kInitial = 327680;  // 0x050000

  static uint32_t value();
  /// Back to the state the program starts with; start-up calls this so a
  /// run never sees a state left by an earlier one in the same process.
  static void Reset();
  /// For tests: any state; bits above the 24th are dropped.
  static void Set(uint32_t state);

 private:
  friend void ReseedGenerator(double seed);
  friend Single NextRandom();
  static uint32_t state_;
};

/// The local time of day in seconds, hundredths included, rounded once to
/// the nearest Single: 0 to 86399.9921875.
Single SecondsSinceMidnight();

/// Replaces bits 8..23 of the state by bits 32..47 XOR bits 48..63 of the
/// seed's bit pattern; the low byte carries on from the last draw.
void ReseedGenerator(double seed);

/// Advances the state once and gives it divided by 2^24, in [0, 1).
Single NextRandom();

/// Rounds toward minus infinity and stays floating, so there is no integer
/// range to overflow.
Single FloorSingle(Single x);
double FloorSingle(double x);

/// Advances the generator once and gives a whole number from 1 to 66:
/// the floor of the exact (unrounded) product r * 66, plus 1.
Single DrawBookNumber();

/// The outcome of comparing two numbers.
enum class SingleOrder { Less, Equal, Greater };

/// The comparison behind every number test of the quiz.  It is exact; a
/// NaN, which no quiz value can be, is never Equal (it reports Greater).
/// Inline: the answer check makes it on every question.
inline SingleOrder CompareSingle(Single a, Single b) {
  if (a == b) return SingleOrder::Equal;
  if (a < b) return SingleOrder::Less;
  return SingleOrder::Greater;
}

}  // namespace bookquiz

#endif  // BOOKQUIZ_DRAW_RANDOM_DRAW_H_
