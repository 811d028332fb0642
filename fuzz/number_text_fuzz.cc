// Fuzzes the printed form of numbers over arbitrary Single bit patterns:
// the text must have the printed shape and read back to the value to
// seven significant digits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t bits;
  std::memcpy(&bits, data, 4);
  float value;
  std::memcpy(&value, &bits, 4);
  if (!std::isfinite(value)) return 0;
  std::string text = bookquiz::NumberText(value);
  if (text.empty() || (text[0] != ' ' && text[0] != '-')) std::abort();
  if ((text[0] == '-') != (value < 0)) std::abort();
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == '+' || c == '-';
    if (!ok) std::abort();
  }
  double back = std::strtod(text.c_str() + 1, nullptr);
  double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0) {
    if (back != 0) std::abort();
    return 0;
  }
  double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 6);
  if (std::fabs(back - magnitude) > unit * 0.5000001) std::abort();
  return 0;
}
