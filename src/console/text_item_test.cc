#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/text_item.h"

namespace bookquiz {
namespace {

constexpr std::nullopt_t kRefused = std::nullopt;

TEST(ScanTextItemTest, OneItemPerLine) {
  struct Case {
    std::string line;
    std::optional<std::string> item;
  } cases[] = {
      // Empty and blank lines give the empty text.
      {"", ""},
      {"   ", ""},
      {" \t\n ", ""},
      // Unquoted: leading blanks go, trailing spaces go, tabs stay.
      {"   john   ", "john"},
      {"1 samuel", "1 samuel"},
      {"John", "John"},
      {"\tjohn", "john"},
      {"\njohn", "john"},
      {"john\t", "john\t"},
      {"john  \t  ", "john  \t"},
      {"\x81"
       "ber \xe9",
       "\x81"
       "ber \xe9"},
      {"x\"y\"", "x\"y\""},
      // Unquoted items end at a comma, which refuses the line.
      {"a,b", kRefused},
      {"john,", kRefused},
      {",", kRefused},
      {"  ,john", kRefused},
      // Quoted: everything up to the next quote, blanks and commas too.
      {"\"  john  \"", "  john  "},
      {"\"a,b\"", "a,b"},
      {"  \"a,b\"  \t", "a,b"},
      {"\"\"", ""},
      // No closing quote: up to the end of the line.
      {"\"john", "john"},
      {"\"john  ", "john  "},
      // After the closing quote only blanks may follow.
      {"\"john\" x", kRefused},
      {"\"john\",", kRefused},
      {"\"a\"\"", kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    std::optional<std::string_view> item = ScanTextItem(c.line);
    ASSERT_EQ(item.has_value(), c.item.has_value());
    if (item) {
      EXPECT_EQ(std::string(*item), *c.item);
    }
  }
}

}  // namespace
}  // namespace bookquiz
