#ifndef BOOKQUIZ_CONSOLE_REDIRECTED_OUTPUT_H_
#define BOOKQUIZ_CONSOLE_REDIRECTED_OUTPUT_H_

#include <string_view>

namespace bookquiz {

/// Writes bytes to a redirected standard output as console output goes
/// there: line feed and carriage return as CR LF, code 0 left out; counts
/// the console's output column since the last line end.
void WriteRedirected(std::string_view bytes);

}  // namespace bookquiz

#endif  // BOOKQUIZ_CONSOLE_REDIRECTED_OUTPUT_H_
