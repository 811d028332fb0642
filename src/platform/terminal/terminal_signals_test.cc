/*
 * Checks the terminal write loop and the publishing of restores against pipes, so no real terminal
 * is needed. A pipe filled to the brim plays a display that takes nothing, and one with its reader
 * closed gives a failing write. For the restores, the bytes left in the pipe after the give-back
 * show which published one was kept.
 */
#include "platform/terminal/terminal_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

namespace bookquiz {
namespace {

/// A pipe whose writing end is non-blocking, as a terminal that takes no
/// output leaves a descriptor opened for the display.
class FullPipe {
 public:
  FullPipe() {
    if (pipe(ends_) != 0) throw std::runtime_error("pipe");
    fcntl(ends_[1], F_SETFL, fcntl(ends_[1], F_GETFL) | O_NONBLOCK);
    const std::string block(4096, 'x');
    // Ends when the full pipe makes the non-blocking write return -1; a blocking end would hang
    // here.
    while (write(ends_[1], block.data(), block.size()) > 0) {
    }
  }
  ~FullPipe() {
    close(ends_[0]);
    close(ends_[1]);
  }
  int writer() const { return ends_[1]; }
  void Drain() {
    // The writer is still open, so an emptied pipe gives no end of file: a blocking read would
    // wait forever.
    fcntl(ends_[0], F_SETFL, fcntl(ends_[0], F_GETFL) | O_NONBLOCK);
    char buffer[65536];
    while (read(ends_[0], buffer, sizeof buffer) > 0) {
    }
  }

 private:
  int ends_[2];
};

TEST(WriteFullyTest, GivesUpOnADescriptorThatTakesNothingForItsLimit) {
  FullPipe pipe;
  EXPECT_EQ(WriteFully(pipe.writer(), "restore", WhenStuck::GiveUp(50)), ETIMEDOUT);
  pipe.Drain();
  EXPECT_EQ(WriteFully(pipe.writer(), "restore", WhenStuck::GiveUp(50)), 0)
      << "a descriptor that takes the bytes again";
}

TEST(WriteFullyTest, ReportsTheErrorOfAWriteThatFails) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  // By default SIGPIPE would end the test process before the write could return EPIPE.
  signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(WriteFully(ends[1], "bytes", WhenStuck::Wait()), EPIPE);
  signal(SIGPIPE, SIG_DFL);
  close(ends[1]);
  EXPECT_EQ(WriteFully(ends[1], "bytes", WhenStuck::Wait()), EBADF);
}

TEST(TerminalSignalsTest, ARestoreTooLongForTheHandlersIsRefusedWholeNotCut) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    TerminalSignals signals({}, ends[1], /*interruptIsBreak=*/false);
    SignalsHeld held;
    EXPECT_TRUE(signals.PublishRestores(Restores{"\x1b[m\x1b[?25h", "\x1b[m"}));
    EXPECT_FALSE(signals.PublishRestores(Restores{std::string(kMaxRestoreBytes + 1, 'x'), ""}));
    EXPECT_FALSE(signals.PublishRestores(Restores{"", std::string(kMaxRestoreBytes + 1, 'x')}));
    EXPECT_TRUE(signals.PublishRestores(Restores{std::string(kMaxRestoreBytes, 'y'), ""}))
        << "the longest that fits";
    // Replaces the row of 'y's accepted above, so the final read can tell which restore survived
    // the refusal.
    EXPECT_TRUE(signals.PublishRestores(Restores{"\x1b[m\x1b[?25h", "\x1b[m"}));
    EXPECT_FALSE(signals.PublishRestores(Restores{std::string(kMaxRestoreBytes + 1, 'x'), ""}));
    signals.GiveBack();
  }
  // With the writer closed, a restore that was never written makes the read return 0 instead of
  // blocking.
  close(ends[1]);
  char given[kMaxRestoreBytes * 2];
  const ssize_t got = read(ends[0], given, sizeof given);
  close(ends[0]);
  EXPECT_EQ(std::string(given, got > 0 ? got : 0), "\x1b[m\x1b[?25h")
      << "the restore published before the refused one";
}

}  // namespace
}  // namespace bookquiz
