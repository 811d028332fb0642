#ifndef BOOKQUIZ_PLATFORM_TERMINAL_PLATFORM_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_PLATFORM_H_

#include <array>
#include <ctime>
#include <deque>
#include <memory>
#include <string>

#include "platform/key_decoder.h"
#include "platform/platform.h"
#include "platform/terminal_renderer.h"

namespace bookquiz {

/// Where the screen goes and what the standard handles are, decided from
/// what they are and from the environment.
struct TerminalChoice {
  enum class Screen {
    Stdout,               ///< standard output is the terminal
    ControllingTerminal,  ///< standard output is redirected: /dev/tty
    None,                 ///< no terminal that can show the screen
  };
  Screen screen = Screen::None;
  bool stdinIsConsole = false;
  bool stdoutIsConsole = false;
  TerminalTraits traits;
};

/// The rules: the screen is shown on standard output when that is a
/// terminal, else on the controlling terminal.  A terminal whose TERM is
/// "dumb" cannot place the cursor, so it shows no screen and standard
/// output counts as redirected; an unset TERM is taken as an ordinary
/// (xterm-like) terminal.  COLORTERM "truecolor" or "24bit" selects 24-bit
/// colour.  kitty does not erase in the background colour.
TerminalChoice ChooseTerminal(bool stdinIsTerminal, bool stdoutIsTerminal, const char* term,
                              const char* colorterm);

/// The descriptors a TerminalPlatform works with.
struct TerminalSetup {
  int inputFd = 0;               ///< standard input
  bool inputIsTerminal = false;  ///< read as a keyboard, in raw mode
  int displayFd = -1;            ///< where the screen is drawn; -1: nowhere
  bool ownsDisplayFd = false;    ///< opened for the run; closed at the end
  int outputFd = 1;              ///< standard output
  bool stdoutIsConsole = false;
  TerminalTraits traits;

  /// The setup of this process: its standard handles and environment.
  static TerminalSetup ForThisProcess();
};

/// The platform on a POSIX terminal.
///
/// The keyboard terminal is put in raw mode for the run; a terminal that
/// only shows the screen (standard input redirected) has echo and line
/// editing turned off but keeps its signal keys, so Ctrl+C still
/// interrupts a scripted run.  Output processing is off on both, since the
/// renderer places everything itself.
///
/// The terminal is given back (settings, colours, cursor shown in its
/// default shape, left where the program's cursor stands; the text stays)
/// on every way out: Finish(), Restore(), the destructor, exit(), an
/// escaping exception, SIGTERM, SIGHUP, SIGQUIT and the other signals that
/// end a process (which then end it as that signal does), a fault, and a
/// write that fails.  SIGTSTP gives it back for the stop; SIGCONT takes it
/// again and repaints.  SIGWINCH repaints at once when the program waits
/// for a key, else at the next flush.  SIGINT from outside is the break
/// key (Ctrl+C, queued behind the keys typed before it) while the keyboard
/// is read; with standard input redirected it ends the run as a signal.
///
/// Only one TerminalPlatform may exist at a time: the signal handlers
/// act on it.
class TerminalPlatform final : public Platform {
 public:
  explicit TerminalPlatform(const TerminalSetup& setup);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  bool StdinIsConsole() const override { return setup_.inputIsTerminal; }
  bool StdoutIsConsole() const override { return setup_.stdoutIsConsole; }
  /// Writes every byte, gathered in a buffer that goes out before the
  /// program waits for input, pauses or ends.  A write that fails (a closed pipe, a full
  /// device) ends the run at once: the terminal is given back, then a
  /// closed pipe ends the process by SIGPIPE, any other failure with a
  /// message on standard error and status 1.
  void WriteStdout(std::string_view bytes) override;
  Display& display() override { return screen_; }

  bool KeyWaiting() override;
  Key ReadKey() override;
  void DiscardTypeAhead() override;
  TimeOfDay LocalTimeOfDay() override;
  void Pause(std::chrono::milliseconds duration) override;

  /// The last frame and the restore in one write, then the settings back.
  void Finish() override;
  /// Gives the terminal back now.  Does nothing the second time.
  void Restore();

 private:
  class ScreenDisplay : public Display {
   public:
    explicit ScreenDisplay(TerminalPlatform& owner) : owner_(owner) {}
    void Bell() override;
    void Flush() override;

   private:
    TerminalPlatform& owner_;
  };

  void FlushScreen();
  void QueryTerminalSize();
  /// Acts on what the signal handlers noted: breaks become keys, and a
  /// resize or a continue repaints when `repaint` (the program waits).
  void TakeSignalEvents(bool repaint);
  /// Reads what the keyboard has sent by now, without waiting.
  void ReadWaitingInput();
  /// One read from the keyboard into the decoder.
  void ReadInputOnce();
  void TakeDecodedKeys();
  Key ReadRedirectedKey();
  /// Writes all of `bytes` to `fd`, or ends the run.
  void WriteAll(int fd, std::string_view bytes);
  void FlushStdout();
  [[noreturn]] void EndOnWriteFailure(int error);
  void PublishRestoreSequence();

  TerminalSetup setup_;
  ScreenDisplay screen_;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  bool inputEnded_ = false;
  /// Redirected standard input, read ahead.
  std::array<char, 4096> inputBuffer_;
  size_t inputLength_ = 0;
  size_t inputPosition_ = 0;
  /// Standard output not yet written.
  static constexpr size_t kStdoutBufferSize = 64 * 1024;
  std::string stdoutBuffer_;
};

/// The platform for this process (TerminalSetup::ForThisProcess()).
std::unique_ptr<TerminalPlatform> CreateTerminalPlatform();

/// The local time of day of an instant, hundredths truncated.
TimeOfDay TimeOfDayAt(const timespec& instant);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_PLATFORM_H_
