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

/// The exact decimal expansion of a finite, non-zero magnitude: `digits`
/// times ten to the power `exponent`.
void ExactDecimal(float magnitude, std::string& digits, int& exponent) {
  uint32_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  int biased = static_cast<int>((bits >> 23) & 0xFF);
  uint32_t mantissa = bits & 0x7FFFFF;
  int power;  // value = mantissa * 2^power
  if (biased == 0) {
    power = -149;
  } else {
    mantissa |= 0x800000;
    power = biased - 150;
  }
  Limbs number{mantissa % 1000000000u};
  exponent = 0;
  for (; power >= 29; power -= 29) Multiply(number, 1u << 29);
  if (power > 0) Multiply(number, 1u << power);
  // m * 2^-k = m * 5^k * 10^-k.
  exponent = power < 0 ? power : 0;
  for (; power <= -13; power += 13) Multiply(number, 1220703125u);  // 5^13
  uint32_t rest = 1;
  for (; power < 0; ++power) rest *= 5;
  Multiply(number, rest);

  digits = std::to_string(number.back());
  for (size_t i = number.size() - 1; i-- > 0;) {
    std::string limb = std::to_string(number[i]);
    digits.append(9 - limb.size(), '0');
    digits += limb;
  }
}

}  // namespace

std::string NumberText(float value) {
  std::string text(1, value < 0 ? '-' : ' ');
  if (std::isnan(value)) return text + "NAN";
  if (std::isinf(value)) return text + "INF";
  if (value == 0) return text + "0";
  // Whole numbers of up to seven digits print as they are.
  // (Whole: the same after a round trip through an integer, exact in this
  // range; no call into the maths library.)
  if (std::fabs(value) < 1e7f && value == static_cast<float>(static_cast<long>(value))) {
    char digits[8];
    char* const end = digits + sizeof digits;
    char* first = end;
    for (auto n = static_cast<unsigned long>(std::fabs(value)); n != 0; n /= 10)
      *--first = static_cast<char>('0' + n % 10);
    text.append(first, end);
    return text;
  }

  std::string digits;
  int exponent;  // of the last digit
  ExactDecimal(std::fabs(value), digits, exponent);

  // Seven significant digits; the eighth alone decides the rounding, so an
  // exact half rounds up.
  if (digits.size() > 7) {
    bool up = digits[7] >= '5';
    exponent += static_cast<int>(digits.size()) - 7;
    digits.resize(7);
    if (up) {
      int i = 6;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits = '1' + digits.substr(0, 6);
        ++exponent;
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }

  int n = static_cast<int>(digits.size());
  int pointAfter = n + exponent;  // digits before the decimal point
  if (std::abs(exponent) <= 7 && pointAfter <= 7) {
    if (pointAfter >= n) {
      text += digits;
      text.append(exponent, '0');
    } else if (pointAfter > 0) {
      text += digits.substr(0, pointAfter);
      text += '.';
      text += digits.substr(pointAfter);
    } else {
      text += '.';
      text.append(-pointAfter, '0');
      text += digits;
    }
  } else {
    text += digits[0];
    if (n > 1) {
      text += '.';
      text += digits.substr(1);
    }
    int power = exponent + n - 1;
    text += 'E';
    text += power < 0 ? '-' : '+';
    if (std::abs(power) < 10) text += '0';
    text += std::to_string(std::abs(power));
  }
  return text;
}

}  // namespace bookquiz
