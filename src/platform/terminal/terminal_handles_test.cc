#include "platform/terminal/terminal_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace bookquiz {
namespace {

/// Whether `fd` is open on /dev/null.
bool OnDevNull(int fd) {
  struct stat got {
  }, null{};
  return fstat(fd, &got) == 0 && stat("/dev/null", &null) == 0 && got.st_rdev == null.st_rdev &&
         S_ISCHR(got.st_mode);
}

/// In a child of its own (the test's handles stay as they are): closes
/// the standard handles named by `closed` (bit 0 input, 1 output, 2
/// error), takes the missing ones and checks what it finds.  The child's
/// status is 0 when every check holds, else the number of the first that
/// failed.
int InAChild(int closed) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd < 3; ++fd)
      if (closed & (1 << fd)) close(fd);
    const StandardHandles handles = StandardHandles::OpenMissing();
    if (handles.inputClosed != ((closed & 1) != 0)) _exit(1);
    if (handles.outputClosed != ((closed & 2) != 0)) _exit(2);
    if (handles.errorClosed != ((closed & 4) != 0)) _exit(3);
    for (int fd = 0; fd < 3; ++fd)
      if ((closed & (1 << fd)) && !OnDevNull(fd)) _exit(4 + fd);
    // What the program opens next takes none of them.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0 || pipeEnds[0] < 3 || pipeEnds[1] < 3) _exit(7);
    // A closed input reads as one that has ended.
    char byte;
    if ((closed & 1) && read(0, &byte, 1) != 0) _exit(8);
    _exit(0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(StandardHandlesTest, ClosedHandlesAreHeldByDevNullAndNamed) {
  for (int closed = 0; closed < 8; ++closed) EXPECT_EQ(InAChild(closed), 0) << "closed " << closed;
}

}  // namespace
}  // namespace bookquiz
