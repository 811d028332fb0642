#include "platform/terminal/terminal_handles.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace bookquiz {
namespace {

bool Closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

/// Fills the lowest free descriptor, which is `fd` when every one below it
/// is open.  /dev/null reads as an empty input and takes every write; where
/// it cannot be opened (a bare chroot) the root directory still holds the
/// place: it reads as a failing input, and a closed output is never
/// written anyway.
void HoldPlace(int fd) {
  int opened = open("/dev/null", O_RDWR);
  if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
  if (opened >= 0 && opened != fd) close(opened);
}

}  // namespace

StandardHandles StandardHandles::OpenMissing() {
  StandardHandles handles;
  handles.inputClosed = Closed(STDIN_FILENO);
  handles.outputClosed = Closed(STDOUT_FILENO);
  handles.errorClosed = Closed(STDERR_FILENO);
  // In order, so that each open takes the lowest closed number.
  if (handles.inputClosed) HoldPlace(STDIN_FILENO);
  if (handles.outputClosed) HoldPlace(STDOUT_FILENO);
  if (handles.errorClosed) HoldPlace(STDERR_FILENO);
  return handles;
}

}  // namespace bookquiz
