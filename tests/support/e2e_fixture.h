// Helpers shared by the end-to-end suites of bookquiz (and the benchmark):
// starting the quiz on a frozen clock, the quiz's prompts, waiting for the
// line editor to wait, waiting for the end, checking the screen's colours
// and that the terminal was given back, counting texts, a test's own
// directory and files, whether the build is sanitized, a terminal's output
// stopped as by XOFF, and whether a child ended in time.

#ifndef BOOKQUIZ_SUPPORT_E2E_FIXTURE_H_
#define BOOKQUIZ_SUPPORT_E2E_FIXTURE_H_

#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/pty_session.h"

namespace e2e {

/// The quiz on an 80x25 terminal with the clock standing at h:m:s.cs.
inline PtyOptions QuizAt(int hour, int minute, int second, int hundredths) {
  PtyOptions o;
  o.faketime = FrozenClock(hour, minute, second, hundredths);
  return o;
}

/// The worked example of the draw: 13:45:27.38 asks book 36.
inline PtyOptions WorkedExample() { return QuizAt(13, 45, 27, 38); }

/// The quiz's two prompts and its closing key wait, as the screen shows them.
inline const std::string kAnswerPrompt = "Please enter answer: ";
inline const std::string kAgainPrompt = "Would you like to go again (y/n)? ";
inline const std::string kHitAnyKey = "Hit any key to return to system";
/// A blank row of the 80-column screen.
inline const std::string kBlankRow(80, ' ');

enum class InputWait { Waiting, NotWaiting, Unknown };

/// Whether `pid` sits in a system call that waits for input. The closing
/// key wait shows nothing when it starts listening after its pause, so
/// this is the only way to know that a key sent now is not discarded.
/// Unknown where the kernel does not show a process's system call.
inline InputWait WaitingForInput(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(f >> first)) return InputWait::Unknown;
  if (first == "running") return InputWait::NotWaiting;
  long number = -1;
  try {
    number = std::stol(first);
  } catch (const std::exception&) {
    return InputWait::Unknown;
  }
  switch (number) {
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_select
    case SYS_select:
#endif
#ifdef SYS_epoll_wait
    case SYS_epoll_wait:
#endif
    case SYS_ppoll:
    case SYS_pselect6:
    case SYS_epoll_pwait:
    case SYS_read:
      return InputWait::Waiting;
    default:
      return InputWait::NotWaiting;
  }
}

/// Waits until the program waits for a key, having written all it had.
/// Without a view of its system calls, gives it a second, far longer than
/// any pause of the program, to get there.
inline ::testing::AssertionResult WaitUntilReadingKeys(PtySession& s,
                                                       int timeoutMs = kDefaultTimeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (!s.Running()) {
      return ::testing::AssertionFailure() << "the program ended instead of waiting for a key\n"
                                           << s.Dump();
    }
    InputWait wait = WaitingForInput(s.pid());
    if (wait == InputWait::Unknown) {
      s.Pump(1000);
      return ::testing::AssertionSuccess();
    }
    if (wait == InputWait::Waiting) {
      s.Pump(5);  // what it wrote before it blocked
      return ::testing::AssertionSuccess();
    }
    s.Pump(5);
  }
  return ::testing::AssertionFailure()
         << "the program did not wait for a key within " << timeoutMs << " ms\n"
         << s.Dump();
}

/// Whether the terminal shows the cursor at (row, col).
inline bool CursorShownAt(const PtySession& s, int row, int col) {
  Cursor c = s.cursor();
  return c.visible && c.row == row && c.col == col;
}

/// Waits until the line editor shows the cursor at (row, col) and waits.
inline ::testing::AssertionResult WaitForCursorAt(PtySession& s, int row, int col,
                                                  int timeoutMs = kDefaultTimeoutMs) {
  std::ostringstream what;
  what << "the cursor shown at row " << row << ", column " << col;
  return s.WaitFor([&] { return CursorShownAt(s, row, col); }, what.str(), timeoutMs);
}

/// Waits for the answer entry of a question: the prompt at row 10, column
/// 25, the cursor waiting in column 46.
inline ::testing::AssertionResult WaitForAnswerEntry(PtySession& s) {
  ::testing::AssertionResult prompt = s.WaitForText(10, 25, kAnswerPrompt);
  if (!prompt) return prompt;
  return WaitForCursorAt(s, 10, 46);
}

/// Waits for the go-again entry: the prompt at row 22, column 15, the
/// cursor waiting in column 49.
inline ::testing::AssertionResult WaitForAgainEntry(PtySession& s) {
  ::testing::AssertionResult prompt = s.WaitForText(22, 15, kAgainPrompt);
  if (!prompt) return prompt;
  return WaitForCursorAt(s, 22, 49);
}

/// Waits for the end and checks that the program exited with `code`; the
/// message says how it ended instead.
inline ::testing::AssertionResult EndsWithStatus(PtySession& s, int code,
                                                 int timeoutMs = kDefaultTimeoutMs) {
  ExitStatus status = s.WaitForExit(timeoutMs);
  if (status.ExitedWith(code)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status.Describe();
}

/// How many times `what` stands in `text`, overlaps counted.
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

/// A directory of the test's own under /tmp, named from `prefix`, removed
/// with what it holds at the end (what cannot be removed is left to /tmp's
/// cleaning).
class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a directory " + pattern);
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// All the bytes of the file at `path`; "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// A build with the address sanitizer (and the undefined-behaviour one
/// beside it), whose run-time needs address space and descriptors of its
/// own and whose allocator holds freed memory back.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

/// Whether every cell of the 80x25 screen shows PC attribute `attribute`;
/// the message names the first cell that does not and dumps the screen.
inline ::testing::AssertionResult EveryCellIn(const PtySession& s, int attribute) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const int got = s.CellAt(row, col).PcAttribute();
      if (got != attribute) {
        return ::testing::AssertionFailure()
               << "row " << row << ", column " << col << " shows attribute " << got << ", not "
               << attribute << "\n"
               << s.Dump();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

/// The last cursor style request (DECSCUSR, CSI Ps SP q) the program
/// wrote, as its parameter; "none" when it wrote none.
inline std::string LastCursorStyle(const std::string& output) {
  std::string last = "none";
  for (size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
    if (output.compare(end, 2, " q") == 0) last = output.substr(at + 2, end - at - 2);
  }
  return last;
}

/// The terminal as the program must leave it: the settings it had before,
/// the cursor shown in the terminal's default shape (its style 0, or the
/// steady block 2 that xterm's description gives back with Se; or never
/// given a shape, on a terminal that cannot set one), colours and
/// attributes reset, the main screen (so the text stays to be read).
inline ::testing::AssertionResult TerminalGivenBack(const PtySession& s) {
  ::testing::AssertionResult same = SameTerminalSettings(s.initialSettings(), s.CurrentSettings());
  if (!same) return same;
  Cursor c = s.cursor();
  if (!c.visible) return ::testing::AssertionFailure() << "cursor left hidden";
  if (!c.colour.empty())
    return ::testing::AssertionFailure() << "cursor left in colour " << c.colour;
  std::string style = LastCursorStyle(s.output());
  // "none": the program never set a cursor style, so the user's stays.
  if (style != "none" && style != "" && style != "0" && style != "2") {
    return ::testing::AssertionFailure()
           << "cursor left in style " << style << ", not the default (0 or Se's 2)";
  }
  Cell pen = s.Pen();
  if (pen.fg.kind != Colour::Kind::Default || pen.bg.kind != Colour::Kind::Default || pen.bold ||
      pen.blink || pen.reverse || pen.underline != 0 || pen.italic) {
    return ::testing::AssertionFailure() << "colours or attributes not reset\n" << s.Dump();
  }
  if (s.altScreenActive()) {
    return ::testing::AssertionFailure() << "left on the alternate screen";
  }
  return ::testing::AssertionSuccess();
}

/// Where the failure report for the end of redirected input (with any
/// address) starts in `text`, or npos; its length is kInputPastEndLength.
inline constexpr std::string_view kInputPastEndPrefix =
    "Input past end of file in module BOOKQUIZ at address ";
inline constexpr size_t kInputPastEndLength = kInputPastEndPrefix.size() + 9;
inline size_t FindInputPastEndReport(std::string_view text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  for (size_t at = text.find(kInputPastEndPrefix); at != std::string_view::npos;
       at = text.find(kInputPastEndPrefix, at + 1)) {
    std::string_view address = text.substr(at + kInputPastEndPrefix.size(), 9);
    bool ok = address.size() == 9 && address[4] == ':';
    for (size_t i = 0; ok && i < 9; ++i) ok = i == 4 || hex(address[i]);
    if (ok) return at;
  }
  return std::string_view::npos;
}

/// Stops the output of the program's terminal, as XOFF does, from a
/// descriptor of the test's own on it; the output resumes at the end.
class StoppedOutput {
 public:
  explicit StoppedOutput(pid_t pid) {
    fd_ = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) tcflow(fd_, TCOOFF);
  }
  ~StoppedOutput() {
    if (fd_ >= 0) {
      tcflow(fd_, TCOON);
      close(fd_);
    }
  }
  StoppedOutput(const StoppedOutput&) = delete;
  StoppedOutput& operator=(const StoppedOutput&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// Whether process `pid` (a child not yet reaped) has ended within
/// `timeoutMs`: it is a zombie or gone.
inline bool EndsWithin(pid_t pid, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    if (name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z') return true;
    usleep(5000);
  }
  return false;
}

}  // namespace e2e

#endif  // BOOKQUIZ_SUPPORT_E2E_FIXTURE_H_
