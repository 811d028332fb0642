// Fuzzes the expansion of a description's parameterized strings: under
// AddressSanitizer, any string with up to nine numbers; what it gives is
// checked against its own limits, and against what ncurses' tiparm gives
// for the same string and numbers (the fuzz build alone links ncurses, as
// the reference).  Strings with static variables are not compared:
// tiparm keeps those from one call to the next, the expansion here starts
// each at 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal/terminfo_parameters.h"

// term.h defines a macro for every capability name: it comes last.
#include <term.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: how many numbers are given (1 to 9); they are the
  // next bytes' values, less 64 (so that some are negative).
  const size_t count = 1 + data[0] % 9;
  if (size < 1 + count) return 0;
  int parameters[9] = {};
  for (size_t i = 0; i < count; ++i) parameters[i] = static_cast<int>(data[1 + i]) - 64;
  std::string capability(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);
  capability = capability.c_str();  // as the description holds it: up to a NUL
  const std::optional<std::string> expanded =
      bookquiz::ExpandParameters(capability, std::span<const int>(parameters, count));
  if (!expanded) return 0;
  if (expanded->size() > bookquiz::kMaxExpandedBytes) std::abort();
  if (expanded->find('\0') != std::string::npos) std::abort();

  for (size_t i = 0; i + 1 < capability.size(); ++i)
    if (capability[i] == '%' && (capability[i + 1] == 'g' || capability[i + 1] == 'P') &&
        i + 2 < capability.size() && capability[i + 2] >= 'A' && capability[i + 2] <= 'Z')
      return 0;
  // The expansion asks only for the numbers given: tiparm reads no more.
  const char* reference =
      tiparm(capability.c_str(), parameters[0], parameters[1], parameters[2], parameters[3],
             parameters[4], parameters[5], parameters[6], parameters[7], parameters[8]);
  if (reference == nullptr || *expanded != reference) std::abort();
  return 0;
}
