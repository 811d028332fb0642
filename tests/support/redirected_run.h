// A program under test with all three standard handles on pipes, in a
// session of its own, so it has no terminal at all (opening /dev/tty fails).

#ifndef BOOKQUIZ_SUPPORT_REDIRECTED_RUN_H_
#define BOOKQUIZ_SUPPORT_REDIRECTED_RUN_H_

#include <optional>
#include <string>
#include <vector>

#include "support/child_environment.h"
#include "support/child_process.h"

namespace e2e {

struct RedirectOptions {
  std::vector<std::string> argv = {BookquizPath()};
  /// Everything standard input holds; it ends after these bytes.
  std::string stdinBytes;
  EnvOverrides env;
  std::optional<std::string> faketime;
  int timeoutMs = kDefaultTimeoutMs;
};

struct RedirectedRun {
  std::string stdoutBytes;
  std::string stderrBytes;
  ExitStatus status;  ///< finished == false: killed after the timeout
};

/// Runs the program with standard input, output and error on pipes, with
/// no terminal; throws std::runtime_error when it cannot be started.
RedirectedRun RunRedirected(const RedirectOptions& options);

}  // namespace e2e

#endif  // BOOKQUIZ_SUPPORT_REDIRECTED_RUN_H_
