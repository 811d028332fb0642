// A program under test with all three standard handles on pipes, in a
// session of its own, so it has no terminal at all (opening /dev/tty fails).
// ScriptedRun feeds it as it runs; RunRedirected gives it all its input at
// once and waits for the end.

#ifndef BOOKQUIZ_SUPPORT_REDIRECTED_RUN_H_
#define BOOKQUIZ_SUPPORT_REDIRECTED_RUN_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/child_environment.h"
#include "support/child_process.h"

namespace e2e {

struct RedirectOptions {
  std::vector<std::string> argv = {BookquizPath()};
  /// What standard input holds first.  RunRedirected ends the input after
  /// these bytes; a ScriptedRun keeps it open for what the test sends.
  std::string stdinBytes;
  EnvOverrides env;
  std::optional<std::string> faketime;
  /// RunRedirected's bound on the whole run.
  int timeoutMs = kDefaultTimeoutMs;
};

/// A running program on pipes, fed and read while it runs: the test sends
/// input, waits for output, signals the process, ends the input, and
/// finally waits for the end.  Every wait is bounded; a program still
/// running when the run is dropped is killed with its group.
class ScriptedRun {
 public:
  /// Starts the program; throws std::runtime_error when it cannot be
  /// started (the exec's error included).
  explicit ScriptedRun(const RedirectOptions& options);
  ~ScriptedRun();
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  pid_t pid() const { return pid_; }
  /// Writes `bytes` to standard input, reading the output meanwhile, until
  /// all of it went in; false when the program stopped reading (it closed
  /// its input or ended) or `timeoutMs` passed first.
  bool Send(const std::string& bytes, int timeoutMs = kDefaultTimeoutMs);
  /// Ends standard input once what was sent has gone in.
  void CloseInput();
  /// Reads until standard output holds `text` at least `count` times.
  bool ReadUntil(const std::string& text, size_t count = 1, int timeoutMs = kDefaultTimeoutMs);
  /// Ends the input, reads both outputs to their ends and waits for the
  /// program; after `timeoutMs` kills it (the status then is not finished).
  ExitStatus Finish(int timeoutMs = kDefaultTimeoutMs);

  const std::string& stdoutBytes() const { return stdout_; }
  const std::string& stderrBytes() const { return stderr_; }

 private:
  /// One round: waits up to `waitMs` for any pipe or the end, then moves
  /// what it can.
  void Pump(int waitMs);
  void TryReap();
  bool Ended() const { return reaped_ && out_ < 0 && err_ < 0; }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1, pidfd_ = -1;
  std::string pending_;  ///< sent, not yet taken by the pipe
  bool closeInput_ = false;
  bool reaped_ = false;
  int waitStatus_ = 0;
  std::string stdout_, stderr_;
};

struct RedirectedRun {
  std::string stdoutBytes;
  std::string stderrBytes;
  ExitStatus status;  ///< finished == false: killed after the timeout
};

/// Runs the program with standard input, output and error on pipes, with
/// no terminal, its input `options.stdinBytes` and then its end; throws
/// std::runtime_error when it cannot be started.
RedirectedRun RunRedirected(const RedirectOptions& options);

}  // namespace e2e

#endif  // BOOKQUIZ_SUPPORT_REDIRECTED_RUN_H_
