#ifndef BOOKQUIZ_PLATFORM_TERMINAL_PLATFORM_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_PLATFORM_H_

#include <ctime>
#include <memory>
#include <string>
#include <variant>

#include "platform/platform.h"
#include "platform/terminal/terminal_choice.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_renderer.h"
#include "platform/terminal/terminal_signals.h"

namespace bookquiz {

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
/// by Finish(), Restore(), the destructor and a write that fails, and on
/// every other way out the signals' room lists (TerminalSignals, in
/// terminal_signals.h).  The screen is repainted after a continue and a
/// resize at the program's next wait.
///
/// Only one TerminalPlatform may exist at a time: the signal handlers
/// act on it.
class TerminalPlatform final : public Platform {
 public:
  explicit TerminalPlatform(const TerminalSetup& setup);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  /// Writes every byte, gathered in a buffer that goes out before the
  /// program waits for input, pauses or ends.  A write that fails (a
  /// closed pipe, a full device, a standard output closed at start) ends
  /// the run at once: the terminal is given back, then a closed pipe ends
  /// the process by SIGPIPE (unless SIGPIPE was ignored at start), any
  /// other failure with a message on standard error and status 1.  On a
  /// dumb terminal the bytes go out as text in the terminal's codeset,
  /// control codes as their glyphs.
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
  /// Shows the display now, as before a wait: the changed cells, the
  /// cursor and the bells rung since it was last shown.
  void FlushScreen();

 private:
  /// Closes the display's descriptor at the end when it was opened for
  /// the run: after the signal handlers have let go of it.
  class OwnedDescriptor {
   public:
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor();
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

   private:
    int fd_;
  };

  void QueryTerminalSize();
  /// Acts on the resizes and continues noted: the size asked again, the
  /// whole screen drawn again.
  void TakeScreenSignals();
  /// The one wait for input, and the read of what it found: until the
  /// input is readable, a signal comes (let in for the wait only), or the
  /// input source's wait limit passes.
  void WaitForInput();
  /// ReadKey once no key is at hand: the output shown, then the wait.
  Key WaitForKey();
  /// Writes all of `bytes` to `fd`, or ends the run.
  void WriteAll(int fd, std::string_view bytes);
  void FlushStdout();
  /// The bytes gathered for standard output, the buffer emptied first: a
  /// write of them that fails ends the run through Restore, which must not
  /// write them again.
  std::string_view TakeStdout();
  /// Standard output's bytes into the buffer, which is taken at the first
  /// write and written out when full; bytes that fill it alone go out
  /// straight away.
  /// (Out of line, as WriteTranscoded: the common write needs no frame.)
  [[gnu::noinline]] void Buffer(std::string_view bytes);
  /// For a terminal that is not a screen: the text in its character set.
  [[gnu::noinline]] void WriteTranscoded(std::string_view bytes);
  [[noreturn]] void EndOnWriteFailure(int error);
  /// Hands the signal handlers both restores of the screen as it stands
  /// (after the frame about to be written, and after that frame cut).
  void PublishRestores();
  /// The bells rung on the display since it was last shown go out with
  /// the next frame (one for all of them), where there is a terminal.
  void QueueBells();

  TerminalSetup setup_;
  Display screen_;
  OwnedDescriptor ownedDisplay_;
  TerminalSignals signals_;
  /// Made once the terminals are in the run's modes: whether a line feed
  /// keeps its column is read back from the display as it is then.
  TerminalRenderer renderer_;
  TerminalInput input_;
  /// Standard output not yet written.
  static constexpr size_t kStdoutBufferSize = 64 * 1024;
  /// kStdoutBufferSize bytes, taken at the first write; `stdoutUsed_` of
  /// them are filled.
  std::unique_ptr<char[]> stdoutBuffer_;
  size_t stdoutUsed_ = 0;
  /// The terminal's size as last asked; 0: unknown.
  int terminalRows_ = 0;
  int terminalColumns_ = 0;
  /// The local time of the second last read (LocalTimeOfDay).
  bool lastSecondKnown_ = false;
  time_t lastSecond_ = 0;
  TimeOfDay lastSecondTime_;
};

/// The platform for this process (TerminalSetup::ForThisProcess()).
std::unique_ptr<TerminalPlatform> CreateTerminalPlatform();

/// The local time of day of an instant, hundredths truncated.
TimeOfDay TimeOfDayAt(const timespec& instant);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_PLATFORM_H_
