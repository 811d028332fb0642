#include "platform/terminal/terminfo_parameters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bookquiz {
namespace {

/// Expansions as ncurses' tiparm gives them (each "want" was seen from
/// tiparm with the same parameters), and the strings that are refused.
TEST(TerminfoParametersTest, ExpandsAsTheTerminfoLanguageSays) {
  struct Case {
    const char* capability;
    std::vector<int> parameters;
    std::optional<std::string> want;
  };
  const std::optional<std::string> refused = std::nullopt;
  const Case cases[] = {
      // Cursor shapes, scroll regions, colours.
      {"\x1b[%p1%d q", {3}, "\x1b[3 q"},
      {"\x1b[%p1%d q", {0}, "\x1b[0 q"},
      {"\x1b[%i%p1%d;%p2%dr", {1, 2}, "\x1b[2;3r"},
      {"\x1b[%p1%{1}%+%d q", {2}, "\x1b[3 q"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {3}, "\x1b[33m"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {12}, "\x1b[94m"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
       {200},
       "\x1b[38;5;200m"},
      // Conditions inside conditions; an else-if chain.
      {"%?%p1%t%?%p2%ta%eb%;%ec%;", {1, 0}, "b"},
      {"%?%p1%t a%e%p2%t b%e c%;", {0, 1}, " b"},
      {"%?%p1%t a%e b%;", {0}, " b"},
      {"%e x%;y", {}, "y"},
      // Printed numbers: flags after ':', width, precision, the bases.
      {"%p1%:-5d|", {3}, "3    |"},
      {"%p1% d", {3}, " 3"},
      {"%p1%#x", {255}, "0xff"},
      {"%p1%:-#5x|%p1% #x", {10}, "0xa  |0xa"},
      {"%p1%.3d", {7}, "007"},
      {"%p1%10.3X", {255}, "       0FF"},
      {"%p1%x%p1%o", {-1}, "ffffffff37777777777"},
      {"%%%p1%d", {1}, "%1"},
      // Characters, constants, variables, operators.
      {"%p1%c", {65}, "A"},
      {"%p1%c", {-1}, "\xff"},
      {"%'A'%d", {}, "65"},
      {"%p1%Pa%ga%ga%+%d", {7}, "14"},
      {"%ga%d", {}, "0"},
      {"%p1%!%d%p1%~%d", {0}, "1-1"},
      {"%p1%p2%/%d%p1%p2%m%d", {5, 0}, "00"},
      {"%p1%p2%<%d%p1%p2%>%d%p1%p2%=%d", {1, 2}, "100"},
      {"%p1%p2%A%d%p1%p2%O%d", {1, 0}, "01"},
      {"%p1%p2%&%d%p1%p2%|%d%p1%p2%^%d", {6, 3}, "275"},
      {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
      {"%{99999999999}%d", {}, "1215752191"},
      {"%i%i%p1%d", {1}, "2"},
      {"plain", {}, "plain"},
      // Refused: a string asked for, a parameter not given, no language.
      {"\x1b[%p1%s q", {1}, refused},
      {"\x1b[%p1%l%d q", {1}, refused},
      {"\x1b[%p1%5s q", {1}, refused},
      {"\x1b[%p2%d q", {1}, refused},
      {"\x1b[%p0%d q", {1}, refused},
      {"\x1b[%p1%d q%", {1}, refused},
      {"\x1b[%{12 q", {1}, refused},
      {"%{-1}%d", {}, refused},
      {"%'a", {}, refused},
      {"\x1b[%y", {1}, refused},
      {"%p1%5c", {65}, refused},
      {"%p1%:+3d", {10}, refused},
      {"%p1%#-3x", {10}, refused},
      {"%p1%Q", {1}, refused},
      // ... in a part that is passed over too.
      {"%?%p1%t%p1%s%e%p1%d%;", {0}, refused},
      {"%?%p1%t%p2%d%;", {0}, refused},
      {"%?%p1%t%y%;", {0}, refused},
      // Refused: the stack, a NUL, the size.
      {"%d", {}, refused},
      {"%p1%-5d|", {3}, refused},
      {"%{7}%i%d", {5}, refused},  // %- subtracts, with one number on the stack
      {"%t1%;", {}, refused},
      {"%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%d", {1}, refused},
      {"%p1%c", {0}, refused},
      {"%p1%c", {256}, refused},
      {"%p1%101d", {1}, refused},
      {"%p1%.101d", {1}, refused},
      {"%p1%099d%p1%099d%p1%099d", {1}, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.capability)));
    EXPECT_EQ(ExpandParameters(c.capability, c.parameters), c.want);
  }
}

TEST(TerminfoParametersTest, PrintedNumbersAreWhatPrintfPrints) {
  // Every combination of the flags, widths (a leading 0 pads with zeros),
  // precisions and conversions a description may use, for numbers at the
  // edges of each base, against the C library's printf.
  const char* flagSets[] = {"", "#", " ", "# ", ":-", ":-#", ":- ", ":# -", ":#"};
  const char* widths[] = {"", "0", "1", "3", "05", "007", "12", "100"};
  const char* precisions[] = {"", ".", ".0", ".1", ".4", ".05", ".100"};
  const int values[] = {0,  1,   -1,   7,    8,     9,       10,      15,
                        16, 255, -255, 4096, 99999, INT_MAX, INT_MIN, INT_MIN + 1};
  for (const char* flags : flagSets)
    for (const char* width : widths)
      for (const char* precision : precisions)
        for (char conversion : {'d', 'o', 'x', 'X'})
          for (int value : values) {
            const std::string directive = std::string(flags) + width + precision + conversion;
            const std::string printfFormat = "%" +
                                             std::string(flags[0] == ':' ? flags + 1 : flags) +
                                             width + precision + conversion;
            char want[512];
            if (conversion == 'd')
              std::snprintf(want, sizeof want, printfFormat.c_str(), value);
            else
              std::snprintf(want, sizeof want, printfFormat.c_str(), static_cast<unsigned>(value));
            const int parameters[] = {value};
            EXPECT_EQ(ExpandParameters("%p1%" + directive, parameters), std::string(want))
                << "%" << directive << " of " << value;
          }
}

}  // namespace
}  // namespace bookquiz
