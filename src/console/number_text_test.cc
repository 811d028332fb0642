#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "console/number_text.h"

namespace bookquiz {
namespace {

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(NumberText, Table) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {5, " 5"},
      {42, " 42"},
      {0, " 0"},
      {-0.0f, " 0"},
      {-3, "-3"},
      {0.5f, " .5"},
      {1234567, " 1234567"},
      {12345678, " 1.234568E+07"},
      {10000000, " 1E+07"},
      {0.00000001f, " 1E-08"},
      {100, " 100"},
      {3.25f, " 3.25"},
      {0.05f, " .05"},
      {-0.05f, "-.05"},
      {0.1f, " .1"},
      {1.0f / 3, " .3333333"},
      {2.0f / 3, " .6666667"},
      {9999999, " 9999999"},
      {1e-7f, " .0000001"},
      {1.5e-7f, " 1.5E-07"},
      {123.456f, " 123.456"},
      {1e20f, " 1E+20"},
      {-1.5e30f, "-1.5E+30"},
      {3.4028235e38f, " 3.402823E+38"},
      {49527.37890625f, " 49527.38"},
      {86399.9921875f, " 86399.99"},
      {65536, " 65536"},
      {16777216, " 1.677722E+07"},
      {FromBits(1), " 1.401298E-45"},
      {FromBits(0x7F7FFFFF), " 3.402823E+38"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

// The eighth significant digit of the exact binary expansion decides: an
// exact half rounds up, where printf's round-to-even would keep it down.
TEST(NumberText, ExactTiesRoundUp) {
  // 0.5 + 2^-23 * k values with an exact decimal tie at the 8th digit.
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {12345685, " 1.234569E+07"},  // 1234568|5 exactly -> up (printf: 1.234568e+07)
      {16777215, " 1.677722E+07"},
      {0.30000001192092896f, " .3"},  // 3000000|1192... -> down
      {2.5f, " 2.5"},
      {FromBits(0x1FEC1E4A), " 1E-19"},  // 9999999|68... carries through every digit
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.6E", 12345685.0);
  EXPECT_STREQ(printed, "1.234568E+07");  // the rounding that must not be used
}

// Every printed form reads back to the value to seven significant digits.
TEST(NumberText, ReadsBackToSevenDigits) {
  std::mt19937 random(42);
  for (int trial = 0; trial < 100000; ++trial) {
    float value = FromBits(static_cast<uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    std::string text = NumberText(value);
    ASSERT_TRUE(text[0] == ' ' || text[0] == '-') << text;
    double back = std::strtod(text.c_str() + 1, nullptr) * (text[0] == '-' ? -1 : 1);
    double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude == 0) {
      ASSERT_EQ(back, 0);
      continue;
    }
    double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 6);
    ASSERT_LE(std::fabs(back - value), unit * 0.5000001 + unit * 1e-9)
        << std::hexfloat << value << " printed " << text;
  }
}

}  // namespace
}  // namespace bookquiz
