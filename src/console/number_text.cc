#include "console/number_text.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace bookquiz {
namespace {

/// A non-negative whole number in base 10^9 limbs, least significant first.
using Limbs = std::vector<uint32_t>;

void Multiply(Limbs& number, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : number) {
    uint64_t product = static_cast<uint64_t>(limb) * factor + carry;
    limb = static_cast<uint32_t>(product % 1000000000u);
    carry = product / 1000000000u;
  }
  while (carry > 0) {
    number.push_back(static_cast<uint32_t>(carry % 1000000000u));
    carry /= 1000000000u;
  }
}

/// A decimal number: `digits` (no leading zero) times ten to the power
/// `exponent`, the exponent being that of the last digit.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

/// The exact decimal expansion of a finite, non-zero magnitude.
Decimal ExactDecimal(float magnitude) {
  uint32_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  uint32_t mantissa = bits & 0x7FFFFF;
  int power;  // value = mantissa * 2^power
  if (biased == 0) {
    power = -149;
  } else {
    mantissa |= 0x800000;
    power = biased - 150;
  }
  Limbs number{mantissa % 1000000000u};
  for (; power >= 29; power -= 29) Multiply(number, 1u << 29);
  if (power > 0) Multiply(number, 1u << power);
  // m * 2^-k = m * 5^k * 10^-k.
  Decimal decimal;
  decimal.exponent = power < 0 ? power : 0;
  for (; power <= -13; power += 13) Multiply(number, 1220703125u);  // 5^13
  uint32_t rest = 1;
  for (; power < 0; ++power) rest *= 5;
  Multiply(number, rest);

  decimal.digits = std::to_string(number.back());
  for (size_t i = number.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(number[i]);
    decimal.digits.append(9 - limb.size(), '0');
    decimal.digits += limb;
  }
  return decimal;
}

/// Cuts `d` to seven significant digits; the eighth alone decides the
/// rounding, so an exact half rounds up.
void RoundToSevenDigits(Decimal& d) {
  if (d.digits.size() <= 7) return;
  const bool up = d.digits[7] >= '5';
  d.exponent += static_cast<int>(d.digits.size()) - 7;
  d.digits.resize(7);
  if (!up) return;
  int i = 6;
  while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
  if (i >= 0) {
    ++d.digits[i];
  } else {
    d.digits = '1' + d.digits.substr(0, 6);
    ++d.exponent;
  }
}

void DropTrailingZeros(Decimal& d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent;
  }
}

/// Appends the digits of a whole number below 10^8 to `text`.
void AppendWholeDigits(std::string& text, unsigned long n) {
  char digits[8];
  char* const end = digits + sizeof digits;
  char* first = end;
  for (; n != 0; n /= 10) *--first = static_cast<char>('0' + n % 10);
  text.append(first, end);
}

/// Whether `d` is written with its point in place rather than with an
/// exponent: at most seven digits before the point, and no more than seven
/// zeros brought in by the exponent.
bool FitsFixedNotation(const Decimal& d) {
  const int pointAfter = static_cast<int>(d.digits.size()) + d.exponent;
  return std::abs(d.exponent) <= 7 && pointAfter <= 7;
}

/// 1234000, 12.34, .001234.
std::string FixedNotation(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  const int pointAfter = n + d.exponent;  // digits before the decimal point
  if (pointAfter >= n) return d.digits + std::string(d.exponent, '0');
  if (pointAfter > 0) return d.digits.substr(0, pointAfter) + '.' + d.digits.substr(pointAfter);
  return '.' + std::string(-pointAfter, '0') + d.digits;
}

/// 1.234E+08, 1E-09: one digit before the point, a signed two-digit (or
/// longer) exponent.
std::string ScientificNotation(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  std::string text(1, d.digits[0]);
  if (n > 1) text += '.' + d.digits.substr(1);
  const int power = d.exponent + n - 1;
  text += 'E';
  text += power < 0 ? '-' : '+';
  if (std::abs(power) < 10) text += '0';
  return text + std::to_string(std::abs(power));
}

}  // namespace

std::string NumberText(float value) {
  std::string text(1, value < 0 ? '-' : ' ');
  if (std::isnan(value)) return text + "NAN";
  if (std::isinf(value)) return text + "INF";
  if (value == 0) return text + "0";
  const float magnitude = std::fabs(value);
  // Whole numbers of up to seven digits print as they are.  (Whole: the
  // same after a round trip through an integer, exact in this range; no
  // call into the maths library.)
  if (magnitude < 1e7f && magnitude == static_cast<float>(static_cast<long>(magnitude))) {
    AppendWholeDigits(text, static_cast<unsigned long>(magnitude));
    return text;
  }
  Decimal decimal = ExactDecimal(magnitude);
  RoundToSevenDigits(decimal);
  DropTrailingZeros(decimal);
  return text + (FitsFixedNotation(decimal) ? FixedNotation(decimal) : ScientificNotation(decimal));
}

}  // namespace bookquiz
