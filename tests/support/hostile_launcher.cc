// Starts a program the ways a shell cannot, for the end-to-end tests:
//
//   hostile_launcher [--no-controlling-terminal] [--user=UID]
//                    [--trap-window-size-query] -- program [arguments...]
//
// --no-controlling-terminal  gives up the controlling terminal (the
//     process must lead its session, as a pseudo-terminal session's child
//     does): the terminal stays on the standard handles, /dev/tty opens no
//     more, as after setsid.
// --user=UID                 runs as that user and group, with no
//     supplementary groups (as after su): a terminal owned by another user
//     cannot be opened by its name.
// --trap-window-size-query   a seccomp filter makes every ioctl TIOCGWINSZ
//     raise SIGSYS (a real one, as the kernel sends it for a trapped call).
//
// Then it executes the program in its own place: same process, same group.
// Exit status 125 when a step fails, 127 when the program cannot be run.

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <grp.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* step) {
  fprintf(stderr, "hostile_launcher: %s: %s\n", step, strerror(errno));
  _exit(125);
}

void DropControllingTerminal() {
  // The session leader that gives its terminal up sends its foreground
  // group SIGHUP and SIGCONT, itself included: SIGHUP is ignored for that
  // moment (an ignored signal that comes is dropped).
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  if (ioctl(STDIN_FILENO, TIOCNOTTY) != 0) Fail("TIOCNOTTY");
  sigaction(SIGHUP, &before, nullptr);
}

void BecomeUser(const char* id) {
  const auto uid = static_cast<uid_t>(strtoul(id, nullptr, 10));
  if (setgroups(0, nullptr) != 0) Fail("setgroups");
  if (setgid(static_cast<gid_t>(uid)) != 0) Fail("setgid");
  if (setuid(uid) != 0) Fail("setuid");
}

void TrapWindowSizeQuery() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // The request, the low half of the second argument.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCGWINSZ, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail("PR_SET_NO_NEW_PRIVS");
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) Fail("PR_SET_SECCOMP");
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  bool dropTerminal = false, trap = false;
  const char* user = nullptr;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    if (strcmp(argv[i], "--no-controlling-terminal") == 0) {
      dropTerminal = true;
    } else if (strncmp(argv[i], "--user=", 7) == 0) {
      user = argv[i] + 7;
    } else if (strcmp(argv[i], "--trap-window-size-query") == 0) {
      trap = true;
    } else {
      fprintf(stderr, "hostile_launcher: unknown option %s\n", argv[i]);
      return 125;
    }
  }
  if (i + 1 >= argc) {
    fprintf(stderr, "hostile_launcher: no program after --\n");
    return 125;
  }
  if (dropTerminal) DropControllingTerminal();
  if (user != nullptr) BecomeUser(user);
  // Last: the filter would trap the steps above as well.
  if (trap) TrapWindowSizeQuery();
  execv(argv[i + 1], argv + i + 1);
  fprintf(stderr, "hostile_launcher: %s: %s\n", argv[i + 1], strerror(errno));
  return 127;
}
