#include "draw/random_draw.h"

#include <bit>
#include <cmath>

#include "platform/platform.h"

namespace bookquiz {

uint32_t GeneratorState::state_ = GeneratorState::kInitial;

uint32_t GeneratorState::value() { return state_; }
void GeneratorState::Reset() { state_ = kInitial; }
void GeneratorState::Set(uint32_t state) { state_ = state & kGeneratorMask; }

Single SecondsSinceMidnight() {
  const TimeOfDay now = CurrentPlatform().LocalTimeOfDay();
  const int32_t hundredths =
      ((now.hours * 60 + now.minutes) * 60 + now.seconds) * 100 + now.hundredths;
  // For every hundredth of a day the double quotient rounds to the same
  // Single as the exact T / 100 would, so this is one correct rounding.
  return static_cast<Single>(static_cast<double>(hundredths) / 100.0);
}

void ReseedGenerator(double seed) {
  const uint64_t pattern = std::bit_cast<uint64_t>(seed);
  const uint32_t mixed = static_cast<uint32_t>(((pattern >> 32) & 0xFFFF) ^ (pattern >> 48));
  GeneratorState::state_ = (mixed << 8) | (GeneratorState::state_ & 0xFF);
}

Single NextRandom() {
  const uint64_t next =
      (static_cast<uint64_t>(GeneratorState::state_) * kGeneratorMultiplier + kGeneratorIncrement) &
      kGeneratorMask;
  GeneratorState::state_ = static_cast<uint32_t>(next);
  // Exact: at most 24 significant bits over a power of two.
  return static_cast<Single>(next) / kGeneratorDivisor;
}

Single FloorSingle(Single x) { return std::floor(x); }
double FloorSingle(double x) { return std::floor(x); }

Single DrawBookNumber() {
  const Single r = NextRandom();
  // 24 bits times 7 bits: exact in a double.  Rounding it to a Single first
  // would move the last state of 21 books' intervals to the next book.
  const double product = static_cast<double>(r) * kBookCount;
  return static_cast<Single>(FloorSingle(product) + 1.0);
}

}  // namespace bookquiz
