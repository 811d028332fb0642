#include "platform/terminal/terminal_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/emulator.h"

namespace bookquiz {
namespace {

using testing::Emulator;

TEST(TimeOfDayTest, LocalTimeWithHundredthsTruncated) {
  const char* saved = std::getenv("TZ");
  std::string savedValue = saved ? saved : "";
  const timespec instant{13 * 3600 + 45 * 60 + 27,
                         389'999'999};  // 1970-01-01 13:45:27.389999999 UTC
  setenv("TZ", "UTC", 1);
  tzset();
  TimeOfDay utc = TimeOfDayAt(instant);
  setenv("TZ", "EST5", 1);
  tzset();
  TimeOfDay eastern = TimeOfDayAt(instant);
  if (saved)
    setenv("TZ", savedValue.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(utc.hours, 13);
  EXPECT_EQ(utc.minutes, 45);
  EXPECT_EQ(utc.seconds, 27);
  EXPECT_EQ(utc.hundredths, 38);
  EXPECT_EQ(eastern.hours, 8);
  EXPECT_EQ(eastern.hundredths, 38);
}

// --- On a pseudo-terminal -------------------------------------------------

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

/// A pseudo-terminal standing for the user's terminal: the program side
/// (`slave`) and the side the user's terminal reads and types into.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    ASSERT_EQ(tcgetattr(slave, &original), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    stdoutRead = out[0];
    stdoutWrite = out[1];
  }
  void TearDown() override {
    close(master);
    close(slave);
    close(stdoutRead);
    close(stdoutWrite);
  }

  TerminalSetup KeyboardAndScreen() const {
    TerminalSetup setup;
    setup.inputFd = slave;
    setup.choice.stdinIsConsole = true;
    setup.displayFd = slave;
    setup.outputFd = stdoutWrite;
    setup.choice.stdoutIsConsole = true;
    return setup;
  }

  termios Mode() const {
    termios mode{};
    tcgetattr(slave, &mode);
    return mode;
  }

  /// What the program has written to the terminal, read until `until`
  /// has come (or nothing more comes for a while).
  std::string Shown(std::string_view until = {}) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
        if (!until.empty() && bytes.find(until) != std::string::npos) return bytes;
        continue;
      }
      if (until.empty() || std::chrono::steady_clock::now() > deadline) return bytes;
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, 50);
    }
  }

  /// Types bytes for a program that reads them at once.
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  /// Types bytes, and waits until the program side can read all of them.
  void Type(std::string_view bytes) {
    Send(bytes);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int waiting = 0;
    while (ioctl(slave, FIONREAD, &waiting) == 0 && waiting < static_cast<int>(bytes.size()) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  int master = -1;
  int slave = -1;
  int stdoutRead = -1;
  int stdoutWrite = -1;
  termios original{};
};

/// The asynchronous signals come in where the program waits, and only
/// there: a signal raised while it works is taken at its next wait, here a
/// pause.
void WaitOnce(TerminalPlatform& platform) { platform.Pause(std::chrono::milliseconds(1)); }

void DrawQuestion(Display& display) {
  display.FillRows(1, 25, 0x21);
  const std::string_view text = "What is the";
  for (size_t i = 0; i < text.size(); ++i)
    display.at(8, 15 + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), 0x21};
  display.SetCursor(9, 1);
}

TEST_F(PtyTest, RawModeForTheRunAndTheTerminalGivenBackAtTheEnd) {
  {
    TerminalPlatform platform(KeyboardAndScreen());
    termios raw = Mode();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_TRUE(platform.stdinIsConsole);
    DrawQuestion(platform.display());
    platform.display().SetCursorShape(CursorShape::Underline);
    platform.FlushScreen();
    Emulator terminal(25, 80);
    terminal.Feed(Shown("\x1b[?25h"));
    EXPECT_TRUE(terminal.cursorVisible);

    platform.display().SetCursorShape(CursorShape::Hidden);
    platform.Finish();
    EXPECT_TRUE(SameMode(Mode(), original));
    // The cursor was left shown, so the restore ends with the shape.
    std::string last = Shown("\x1b[ q");
    EXPECT_NE(last.find("\x1b[m"), std::string::npos) << "colours reset";
    EXPECT_NE(last.find("\x1b[ q"), std::string::npos) << "default cursor shape";
    terminal.Feed(last);
    EXPECT_EQ(terminal.RowText(8, 15, 25), U"What is the") << "the text stays";
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_EQ(terminal.cursorRow(), 9);
    EXPECT_EQ(terminal.cursorColumn(), 1);

    platform.Restore();
    EXPECT_EQ(Shown(), "") << "a second restore writes nothing";
    EXPECT_TRUE(SameMode(Mode(), original));
  }
  EXPECT_EQ(Shown(), "");
  EXPECT_TRUE(SameMode(Mode(), original));
}

TEST_F(PtyTest, DisplaySharedWithTheShellDoesNotBlockWhileTheRunHasIt) {
  // A display that is standard output itself (the terminal could not be
  // opened again) blocked: under XOFF a frame held the signals for good.
  // Its flags are the shell's too, and go back when the run ends.
  const int before = fcntl(slave, F_GETFL);
  ASSERT_EQ(before & O_NONBLOCK, 0);
  {
    TerminalPlatform platform(KeyboardAndScreen());
    EXPECT_NE(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
    DrawQuestion(platform.display());
    platform.FlushScreen();
    platform.Finish();
    EXPECT_EQ(fcntl(slave, F_GETFL), before) << "given back with the terminal";
  }
  EXPECT_EQ(fcntl(slave, F_GETFL), before);
  Shown();
}

TEST_F(PtyTest, KeysFromTheTerminalThroughTheDecoder) {
  TerminalPlatform platform(KeyboardAndScreen());
  EXPECT_FALSE(platform.KeyWaiting());
  Type("ab\x1b[D");
  // One read takes all that was typed: the keys after the first wait.
  EXPECT_EQ(platform.ReadKey(), Key::Char('a'));
  EXPECT_TRUE(platform.KeyWaiting());
  EXPECT_EQ(platform.ReadKey(), Key::Char('b'));
  EXPECT_EQ(platform.ReadKey(), Key::Named(KeyId::Left));
  EXPECT_FALSE(platform.KeyWaiting());
  Type("\x1b");
  EXPECT_EQ(platform.ReadKey(), Key::Char(27)) << "a lone Esc, after the escape timeout";
  EXPECT_FALSE(platform.KeyWaiting());

  Type("xyz");
  platform.DiscardTypeAhead();
  EXPECT_FALSE(platform.KeyWaiting());
  Type("q");
  EXPECT_EQ(platform.ReadKey(), Key::Char('q')) << "the keys typed ahead are gone";
  platform.Finish();
}

TEST_F(PtyTest, InterruptFromOutsideIsABreakKeyBehindTheKeysTypedBeforeIt) {
  TerminalPlatform platform(KeyboardAndScreen());
  Type("xy");
  raise(SIGINT);
  EXPECT_EQ(platform.ReadKey(), Key::Char('x'));
  EXPECT_EQ(platform.ReadKey(), Key::Char('y'));
  EXPECT_EQ(platform.ReadKey(), Key::Char(3));

  Type("xy");
  raise(SIGINT);
  WaitOnce(platform);
  EXPECT_TRUE(platform.KeyWaiting()) << "a break noted while waiting";
  EXPECT_EQ(platform.ReadKey(), Key::Char('x'));
  EXPECT_EQ(platform.ReadKey(), Key::Char('y'));
  EXPECT_EQ(platform.ReadKey(), Key::Char(3));

  for (bool noted : {false, true}) {
    SCOPED_TRACE(noted ? "noted" : "not yet let in");
    raise(SIGINT);
    if (noted) WaitOnce(platform);
    platform.DiscardTypeAhead();
    EXPECT_FALSE(platform.KeyWaiting()) << "a break typed ahead is discarded with the rest";
    Type("q");
    EXPECT_EQ(platform.ReadKey(), Key::Char('q'));
  }
  raise(SIGINT);
  platform.Finish();
}

TEST_F(PtyTest, ResizeToASmallerTerminalShowsTheViewAroundTheCursor) {
  TerminalPlatform platform(KeyboardAndScreen());
  DrawQuestion(platform.display());
  platform.FlushScreen();
  Shown("What is the");

  winsize smaller{};
  smaller.ws_row = 10;
  smaller.ws_col = 20;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &smaller), 0);
  raise(SIGWINCH);
  WaitOnce(platform);
  platform.FlushScreen();
  Emulator terminal(10, 20);
  terminal.Feed(Shown("needs 80x25"));
  // Rows 5 to 13 of the screen, the cursor's row 9 in the middle.
  EXPECT_EQ(terminal.RowText(4, 15, 20), U"What i");
  EXPECT_EQ(terminal.RowText(5, 1, 5), U"     ");
  EXPECT_EQ(terminal.RowText(10, 1, 20), U"needs 80x25         ");
  EXPECT_EQ(terminal.scrolledLines, 0);
  platform.Finish();
}

TEST_F(PtyTest, ResizeWhileWaitingForAKeyRepaintsAtOnce) {
  TerminalPlatform platform(KeyboardAndScreen());
  DrawQuestion(platform.display());
  platform.display().SetCursorShape(CursorShape::Underline);
  std::string repaint;
  // The signal goes to the thread that waits, as it does in the program's
  // one thread (sent to the process, it could meet the other thread).
  const pthread_t waiting = pthread_self();
  std::thread user([&] {
    Shown("\x1b[?25h");  // the first frame, shown when the wait began
    winsize larger{};
    larger.ws_row = 30;
    larger.ws_col = 100;
    ioctl(master, TIOCSWINSZ, &larger);
    pthread_kill(waiting, SIGWINCH);
    repaint = Shown("\x1b[?25h");
    Send("q");
  });
  Key key = platform.ReadKey();
  user.join();
  EXPECT_EQ(key, Key::Char('q'));
  Emulator terminal(30, 100);
  terminal.Feed("\x1b[29;90Hleft over");
  terminal.Feed(repaint);
  EXPECT_EQ(terminal.RowText(8, 15, 25), U"What is the");
  EXPECT_EQ(terminal.RowText(29, 90, 98), U"         ") << "the whole terminal was erased";
  platform.Finish();
}

TEST(RedirectedInputTest, EveryByteIsAKeyThenEndOfInput) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "a\x03\r", 3), 3);
  close(in[1]);
  TerminalSetup setup;
  setup.inputFd = in[0];
  setup.choice.stdinIsConsole = false;
  setup.displayFd = -1;
  TerminalPlatform platform(setup);
  EXPECT_FALSE(platform.stdinIsConsole);
  EXPECT_TRUE(platform.KeyWaiting());
  platform.display().at(1, 1).ch = 'x';
  platform.display().Bell();
  EXPECT_EQ(platform.ReadKey(), Key::Char('a'));
  EXPECT_EQ(platform.ReadKey(), Key::Char(3));
  EXPECT_EQ(platform.ReadKey(), Key::Char('\r'));
  EXPECT_EQ(platform.ReadKey(), Key::Named(KeyId::EndOfInput));
  EXPECT_TRUE(platform.KeyWaiting());
  EXPECT_EQ(platform.ReadKey(), Key::Named(KeyId::EndOfInput));
  platform.Finish();
  close(in[0]);
}

TEST(RedirectedInputTest, KeysInOrderAcrossReadsAndWaits) {
  // More than one read's worth, in two writes with a wait between them.
  std::string script(10000, '\0');
  for (size_t i = 0; i < script.size(); ++i) script[i] = static_cast<char>(i * 7 % 256);
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  TerminalSetup setup;
  setup.inputFd = in[0];
  setup.choice.stdinIsConsole = false;
  setup.displayFd = -1;
  TerminalPlatform platform(setup);
  std::thread writer([&] {
    const size_t half = script.size() / 2;
    [[maybe_unused]] ssize_t n = write(in[1], script.data(), half);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    n = write(in[1], script.data() + half, script.size() - half);
    close(in[1]);
  });
  std::vector<Key> keys;
  for (Key key = platform.ReadKey(); key != Key::Named(KeyId::EndOfInput); key = platform.ReadKey())
    keys.push_back(key);
  writer.join();
  std::vector<Key> expected;
  for (char byte : script) expected.push_back(Key::Char(static_cast<uint8_t>(byte)));
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(platform.ReadKey(), Key::Named(KeyId::EndOfInput)) << "for good";
  platform.Finish();
  close(in[0]);
}

TEST_F(PtyTest, RedirectedInputLeavesTheScreenTerminalItsSignalKeysButNoEcho) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  TerminalSetup setup = KeyboardAndScreen();
  setup.inputFd = in[0];
  setup.choice.stdinIsConsole = false;
  {
    TerminalPlatform platform(setup);
    termios mode = Mode();
    EXPECT_EQ(mode.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(mode.c_lflag & ISIG, 0u);
    EXPECT_EQ(mode.c_oflag & OPOST, 0u);
  }
  EXPECT_TRUE(SameMode(Mode(), original));
  close(in[0]);
  close(in[1]);
}

TEST_F(PtyTest, KeyboardTerminalShowingTheScreenThroughDevTtyStaysRaw) {
  // Standard output redirected: the screen goes to /dev/tty, which is the
  // keyboard's terminal under another name; it must keep raw mode.
  EXPECT_EXIT(
      {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        TerminalSetup setup = KeyboardAndScreen();
        setup.displayFd = open("/dev/tty", O_RDWR | O_NOCTTY);
        setup.ownsDisplayFd = true;
        setup.choice.stdoutIsConsole = false;
        TerminalPlatform platform(setup);
        termios mode{};
        tcgetattr(slave, &mode);
        const bool raw = !(mode.c_iflag & ICRNL) && !(mode.c_lflag & (ISIG | ICANON | ECHO));
        platform.Finish();
        std::_Exit(raw && setup.displayFd >= 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PtyTest, StopDroppedForAnOrphanedGroupKeepsTheTerminalRaw) {
  EXPECT_EXIT(
      {
        setsid();  // no parent in its session: the system drops SIGTSTP's stop
        TerminalPlatform platform(KeyboardAndScreen());
        raise(SIGTSTP);
        termios mode{};
        tcgetattr(slave, &mode);
        std::_Exit((mode.c_lflag & (ECHO | ICANON)) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

/// Every way out gives the terminal back: a child process takes the
/// terminal, draws, and leaves by one of them; the test then looks at the
/// terminal.
struct WayOut {
  const char* what;
  enum Output { Pipe, ClosedPipe, FullDevice } output;
  std::function<void(TerminalPlatform&)> leave;
  std::function<bool(int)> ended;
  const char* stderrPattern;
};

/// How a child that leaves by SIGTERM, or else by Finish, ends.
std::function<bool(int)> EndedBy(bool bySignal) {
  if (bySignal) return ::testing::KilledBySignal(SIGTERM);
  return ::testing::ExitedWithCode(0);
}

/// Leaves by a signal sent to the process.
WayOut BySignal(const char* what, int signal) {
  return {what, WayOut::Pipe,
          [signal](TerminalPlatform& p) {
            raise(signal);
            WaitOnce(p);
          },
          ::testing::KilledBySignal(signal), ""};
}

TEST_F(PtyTest, EveryWayOutGivesTheTerminalBack) {
  int closedPipe[2];
  ASSERT_EQ(pipe(closedPipe), 0);
  close(closedPipe[0]);
  const int fullDevice = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fullDevice, 0);
  const WayOut ways[] = {
      BySignal("SIGTERM", SIGTERM),
      BySignal("SIGHUP", SIGHUP),
      // Every other signal whose default ends the process used to leave
      // the terminal raw, with the quiz's colours.
      BySignal("SIGVTALRM", SIGVTALRM),
      BySignal("SIGPROF", SIGPROF),
      BySignal("SIGIO", SIGIO),
      BySignal("SIGPWR", SIGPWR),
      BySignal("SIGSTKFLT", SIGSTKFLT),
      BySignal("SIGUSR2", SIGUSR2),
      BySignal("SIGXFSZ", SIGXFSZ),
      BySignal("SIGTRAP", SIGTRAP),
      BySignal("SIGSYS", SIGSYS),
      BySignal("the first real-time signal", SIGRTMIN),
      BySignal("a real-time signal", SIGRTMIN + 7),
      BySignal("the last real-time signal", SIGRTMAX),
      {"SIGINT is a key from a terminal keyboard; SIGQUIT ends", WayOut::Pipe,
       [](TerminalPlatform& p) {
         raise(SIGINT);
         if (p.ReadKey() == Key::Char(3)) raise(SIGQUIT);
         WaitOnce(p);
       },
       ::testing::KilledBySignal(SIGQUIT), ""},
      {"an escaping exception", WayOut::Pipe,
       [](TerminalPlatform&) { std::thread([] { throw std::runtime_error("escaped"); }).join(); },
       ::testing::KilledBySignal(SIGABRT), ""},
      {"exit without Finish", WayOut::Pipe, [](TerminalPlatform&) { std::exit(0); },
       ::testing::ExitedWithCode(0), ""},
      {"standard output a closed pipe", WayOut::ClosedPipe,
       [](TerminalPlatform& p) {
         p.WriteStdout("lost");
         p.Finish();  // the buffered output goes out at the end at the latest
       },
       ::testing::KilledBySignal(SIGPIPE), ""},
      {"standard output a full device", WayOut::FullDevice,
       [](TerminalPlatform& p) {
         p.WriteStdout("lost");
         p.Pause(std::chrono::milliseconds(0));  // output goes out before a pause
       },
       ::testing::ExitedWithCode(1), "bookquiz: write error: No space left on device"},
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.what);
    TerminalSetup setup = KeyboardAndScreen();
    setup.outputFd = way.output == WayOut::Pipe         ? stdoutWrite
                     : way.output == WayOut::ClosedPipe ? closedPipe[1]
                                                        : fullDevice;
    EXPECT_EXIT(
        {
          TerminalPlatform platform(setup);
          DrawQuestion(platform.display());
          platform.FlushScreen();
          way.leave(platform);
          std::_Exit(99);
        },
        way.ended, way.stderrPattern);
    EXPECT_TRUE(SameMode(Mode(), original));
    // The question's frame leaves the cursor hidden and the colours set;
    // the way out gives back both, after everything else.
    std::string shown = Shown("\x1b[m\r\n\x1b[?25h");
    EXPECT_NE(shown.find("What is the"), std::string::npos);
    ASSERT_GE(shown.size(), 11u);
    EXPECT_EQ(shown.substr(shown.size() - 11), "\x1b[m\r\n\x1b[?25h") << "given back last";
  }
  close(closedPipe[1]);
  close(fullDevice);
}

TEST_F(PtyTest, SignalsIgnoredAtStartStayIgnored) {
  // Taking every ending signal over must not take one that the parent
  // ignored: the run goes on through it.
  for (int signal : {SIGPROF, SIGUSR1, SIGRTMIN + 3}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          std::signal(signal, SIG_IGN);
          TerminalPlatform platform(KeyboardAndScreen());
          DrawQuestion(platform.display());
          platform.FlushScreen();
          raise(signal);
          platform.Finish();
          std::_Exit(std::signal(signal, SIG_DFL) == SIG_IGN ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(SameMode(Mode(), original));
    Shown();
  }
}

TEST_F(PtyTest, ResizeAndContinueBlockedByTheParentAreLetIn) {
  // A parent that blocked SIGWINCH left the program blind to resizes.
  EXPECT_EXIT(
      {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGWINCH);
        sigaddset(&blocked, SIGCONT);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        TerminalPlatform platform(KeyboardAndScreen());
        DrawQuestion(platform.display());
        platform.FlushScreen();
        winsize smaller{};
        smaller.ws_row = 10;
        smaller.ws_col = 20;
        ioctl(master, TIOCSWINSZ, &smaller);
        raise(SIGWINCH);
        WaitOnce(platform);
        platform.FlushScreen();
        const std::string shown = Shown("needs 80x25");
        platform.Finish();
        std::_Exit(shown.find("needs 80x25") != std::string::npos ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PtyTest, KeyboardAndScreenOnTwoTerminalsBothGetTheirSettingsBack) {
  // Standard input on one terminal, standard output on another: each is
  // taken in its own mode and given back on the way out.
  int otherMaster = -1, otherSlave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&otherMaster, &otherSlave, nullptr, nullptr, &size), 0);
  fcntl(otherMaster, F_SETFL, fcntl(otherMaster, F_GETFL) | O_NONBLOCK);
  termios screenOriginal{};
  ASSERT_EQ(tcgetattr(otherSlave, &screenOriginal), 0);
  auto screenMode = [&] {
    termios mode{};
    tcgetattr(otherSlave, &mode);
    return mode;
  };
  TerminalSetup setup = KeyboardAndScreen();
  setup.displayFd = otherSlave;
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "Finish");
    EXPECT_EXIT(
        {
          TerminalPlatform platform(setup);
          termios keyboard{};
          termios screen{};
          tcgetattr(slave, &keyboard);
          tcgetattr(otherSlave, &screen);
          const bool keyboardRaw = (keyboard.c_lflag & (ICANON | ISIG)) == 0;
          const bool screenQuiet =
              (screen.c_lflag & (ECHO | ICANON)) == 0 && (screen.c_lflag & ISIG) != 0;
          DrawQuestion(platform.display());
          platform.FlushScreen();
          if (bySignal) raise(SIGTERM);
          WaitOnce(platform);
          platform.Finish();
          std::_Exit(keyboardRaw && screenQuiet ? 0 : 1);
        },
        EndedBy(bySignal), "");
    EXPECT_TRUE(SameMode(Mode(), original)) << "the keyboard's terminal";
    EXPECT_TRUE(SameMode(screenMode(), screenOriginal)) << "the screen's terminal";
    char buffer[65536];
    while (read(otherMaster, buffer, sizeof buffer) > 0) {
    }
  }
  close(otherMaster);
  close(otherSlave);
}

TEST_F(PtyTest, EndingSignalCuttingAFrameGivesBackEverythingAFrameChanges) {
  // The restore written after a cut frame was the one made after the
  // frame before: the cut frame had hidden the cursor, and it stayed so.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalSetup setup = KeyboardAndScreen();
    // A display of its own that does not block, as the program opens.
    setup.displayFd = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    setup.ownsDisplayFd = true;
    setup.traits.truecolor = true;
    TerminalPlatform platform(setup);
    platform.display().SetCursorShape(CursorShape::Underline);
    // Frames that change every cell's colours, until one meets a terminal
    // that takes no more.
    for (int frame = 0;; ++frame) {
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
          platform.display().at(row, column) =
              Cell{static_cast<uint8_t>('a' + (row + column + frame) % 26),
                   static_cast<uint8_t>((row * 7 + column * 3 + frame) % 128)};
      platform.display().SetCursor(1 + frame % 25, 1 + frame % 80);
      platform.FlushScreen();
    }
  }
  // Nobody reads: the frames fill the terminal's buffer, and one waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  kill(child, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::string shown;
  int status = 0;
  for (bool ended = false;;) {
    char buffer[65536];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      shown.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (ended) break;
    ended = waitpid(child, &status, WNOHANG) == child;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  const size_t cut = shown.rfind('\x18');
  ASSERT_NE(cut, std::string::npos) << "no frame was cut";
  Emulator terminal(25, 80);
  terminal.Feed(shown);
  EXPECT_TRUE(terminal.cursorVisible) << shown.substr(cut);
  EXPECT_EQ(terminal.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK) << shown.substr(cut);
  EXPECT_TRUE(SameMode(Mode(), original));
}

TEST_F(PtyTest, SizeNoticeIsTakenAwayAtTheEnd) {
  // On a terminal smaller than the screen, "bookquiz needs 80x25; this
  // terminal is 60x20" stayed on the last row under the shell's prompt.
  winsize smaller{};
  smaller.ws_row = 20;
  smaller.ws_col = 60;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &smaller), 0);
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "Finish");
    EXPECT_EXIT(
        {
          TerminalPlatform platform(KeyboardAndScreen());
          DrawQuestion(platform.display());
          platform.FlushScreen();
          if (bySignal) raise(SIGTERM);
          WaitOnce(platform);
          platform.Finish();
          std::_Exit(0);
        },
        EndedBy(bySignal), "");
    const std::string shown = Shown();
    ASSERT_NE(shown.find("this terminal is 60x20"), std::string::npos) << "the notice was shown";
    Emulator terminal(20, 60);
    terminal.Feed(shown);
    EXPECT_EQ(terminal.RowText(20, 1, 60), std::u32string(60, U' '));
    EXPECT_EQ(terminal.CellAt(20, 1).attrs.reverse, 0u);
    EXPECT_EQ(terminal.RowText(8, 15, 25), U"What is the") << "the screen's text stays";
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_EQ(terminal.cursorRow(), 9) << "the cursor where the view showed it";
    EXPECT_EQ(terminal.cursorColumn(), 1);
  }
}

/// A stop from outside gives the terminal back for the stop; continuing
/// takes it again and repaints the screen.
TEST_F(PtyTest, StopAndContinue) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    setpgid(0, 0);  // a group of its own, with its parent outside: it can be stopped
    TerminalPlatform platform(KeyboardAndScreen());
    DrawQuestion(platform.display());
    platform.display().SetCursorShape(CursorShape::Underline);
    platform.FlushScreen();
    [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
    raise(SIGTSTP);
    Key key = platform.ReadKey();
    platform.Finish();
    std::_Exit(key == Key::Char('q') ? 0 : 1);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(SameMode(Mode(), original)) << "the terminal is the user's during the stop";
  std::string beforeStop = Shown("\x1b[?25h");
  EXPECT_NE(beforeStop.find("What is the"), std::string::npos);

  kill(child, SIGCONT);
  std::string repaint = Shown("\x1b[?25h");
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << "repainted after the stop";
  EXPECT_NE(repaint.find("What is the"), std::string::npos);
  EXPECT_EQ(Mode().c_lflag & (ECHO | ICANON), 0u) << "raw again";
  Send("q");
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(SameMode(Mode(), original));
}

}  // namespace
}  // namespace bookquiz
