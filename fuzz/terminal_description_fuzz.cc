// Fuzzes the check that a description's parameterized string asks only
// for numbers: every string it lets through is expanded by the terminfo
// library with numbers for its parameters, under AddressSanitizer, as the
// program expands the cursor's shape request.  A string that the check
// passes but whose expansion reads a parameter as an address (%s, %l)
// crashes here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/terminal/terminal_description.h"

// term.h defines a macro for every capability name: it comes last.
#include <term.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: how many parameters the caller gives (1 to 9).
  const int count = 1 + data[0] % 9;
  std::string capability(reinterpret_cast<const char*>(data + 1), size - 1);
  capability = capability.c_str();  // as the description holds it: up to a NUL
  if (!bookquiz::TakesOnlyNumbers(capability, count)) return 0;
  int p[9] = {};
  for (int i = 0; i < count; ++i) p[i] = 1000 + i;
  tiparm(capability.c_str(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
  return 0;
}
