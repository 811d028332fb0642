// How a program under test is run and waited for: the exec, the pipes to
// and from it, its end.  Shared by the pseudo-terminal session and the
// redirected run.

#ifndef BOOKQUIZ_SUPPORT_CHILD_PROCESS_H_
#define BOOKQUIZ_SUPPORT_CHILD_PROCESS_H_

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

/// Every wait is bounded; this is the bound when a test gives none.
constexpr int kDefaultTimeoutMs = 5000;

/// How a child ended, or that it had not ended when the wait gave up.
struct ExitStatus {
  bool finished = false;  ///< false: still running when the wait timed out
  bool exited = false;    ///< ended through exit(); `code` is valid
  int code = -1;
  int signal = 0;  ///< killed by this signal (when !exited)

  bool ExitedWith(int want) const { return finished && exited && code == want; }
  std::string Describe() const;
};
void PrintTo(const ExitStatus& status, std::ostream* os);

/// The status waitpid() gave, as an ExitStatus of a finished child.
ExitStatus FromWaitStatus(int waitStatus);

// --- time ----------------------------------------------------------------------
using Clock = std::chrono::steady_clock;
Clock::time_point DeadlineIn(int ms);
/// Milliseconds until `deadline`, 0 once it has passed.
int MsLeft(Clock::time_point deadline);

std::runtime_error SystemError(const std::string& what, int err = errno);

// --- descriptors -----------------------------------------------------------
/// Close-on-exec, and non-blocking when asked.
void SetFlags(int fd, bool nonblock);
/// Closes `fd` unless it is closed already (-1), and marks it closed.
void CloseFd(int& fd);
/// Adds `fd` to the poll set unless it is closed (-1); returns its place
/// in the set, or -1.
int Watch(pollfd* fds, int& n, int fd, short events);
/// Reads all a non-blocking pipe holds now into `sink`; closes it at its end.
void ReadPipe(int& fd, std::string& sink);
/// Writes what a non-blocking pipe takes now of `pending`; closes it once
/// all is written, or when the reader has gone (the rest is dropped).
void WritePipe(int& fd, std::string& pending);

// --- the process -----------------------------------------------------------
/// Kills the child and every process of its group (it leads one).
void KillGroup(pid_t pid);
/// A broken pipe to a child that stopped reading is an ordinary event for
/// the harness, not a reason for the test binary to die.
void IgnoreSigpipe();
/// A descriptor that polls readable when the child ends, or -1 where the
/// kernel has none.
int PidfdOpen(pid_t pid);

/// argv/envp as the exec call wants them, built before fork so that the
/// child allocates nothing.
struct ExecArgs {
  std::vector<std::string> argvStorage, envpStorage;
  std::vector<char*> argv, envp;

  ExecArgs(std::vector<std::string> a, std::vector<std::string> e);
};

/// In the child, after its descriptors are in place: default signal
/// handling, no blocked signals, then exec; on failure report errno through
/// `errorFd` (close-on-exec, so a successful exec reports nothing).
[[noreturn]] void ExecChild(const ExecArgs& args, int errorFd);

/// Parent side of ExecChild's report: 0 when the exec succeeded.
int ReadExecError(int errorFd);

}  // namespace e2e

#endif  // BOOKQUIZ_SUPPORT_CHILD_PROCESS_H_
