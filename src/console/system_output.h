#ifndef BOOKQUIZ_CONSOLE_SYSTEM_OUTPUT_H_
#define BOOKQUIZ_CONSOLE_SYSTEM_OUTPUT_H_

#include <string_view>

namespace bookquiz {

/// The system's own output (the break stop, failure reports, the closing
/// key wait): on the console it is teletype output at the console's
/// cursor (carriage return, line feed scrolling the whole screen at the
/// bottom, bell, backspace; characters written into the cells in the
/// colours the cells already have); otherwise bytes to standard output.
void SystemWrite(std::string_view text);
void SystemLineEnd();

}  // namespace bookquiz

#endif  // BOOKQUIZ_CONSOLE_SYSTEM_OUTPUT_H_
