// Fuzzes the reading of a compiled terminfo entry: the input is written
// as the entry of a terminal in a terminfo directory of the target's own
// (searched first, through TERMINFO) and read as the program reads it at
// start, under AddressSanitizer: the look-up, the check, and for an entry
// that passes, every capability the program takes from it, the key
// strings and the expansion of the cursor's shape.  A read outside what
// the entry holds crashes here.
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/terminal_description.h"

namespace {

/// Where the entry is written.
std::string entry_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/bookquiz-terminfo-fuzz-XXXXXX";
  const char* directory = mkdtemp(pattern);
  if (directory == nullptr) std::abort();
  const std::string letter = std::string(directory) + "/f";
  if (mkdir(letter.c_str(), 0700) != 0) std::abort();
  entry_path = letter + "/fuzzed";
  setenv("TERMINFO", directory, 1);
  // Nothing else along the search path is read before it.
  unsetenv("HOME");
  unsetenv("TERMINFO_DIRS");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = open(entry_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = write(fd, data + done, size - done);
    if (wrote <= 0) std::abort();
    done += static_cast<size_t>(wrote);
  }
  close(fd);
  bookquiz::TerminalEnvironment environment;
  environment.term = "fuzzed";
  std::vector<bookquiz::KeySequence> keys;
  bookquiz::ReadTerminalTraits(environment, &keys);
  return 0;
}
