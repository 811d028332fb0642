#ifndef BOOKQUIZ_PLATFORM_TERMINAL_INPUT_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_INPUT_H_

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_choice.h"
#include "platform/terminal/terminal_signals.h"

namespace bookquiz {

/// The descriptor that keys are read from, and whether it has ended.  The
/// platform's one wait loop polls fd() and reads through ReadOnce() of
/// the input that holds it.
class InputDescriptor {
 public:
  explicit InputDescriptor(int fd) : fd_(fd) {}

  int fd() const { return fd_; }
  /// No key will come any more: the input ended, or the terminal hung up.
  bool Ended() const { return ended_; }
  /// Waiting for the input failed: no key will come any more.
  void EndOnWaitFailure() { ended_ = true; }

 protected:
  /// One read into `buffer`: the count read, 0 for a read that took
  /// nothing, or -1 for one that was cut short or failed (Ended() from
  /// then on, save for a signal or a descriptor with nothing to read).
  ssize_t ReadSome(std::span<char> buffer);
  void End() { ended_ = true; }

 private:
  int fd_;
  bool ended_ = false;
};

/// The keyboard: a terminal in raw mode, its bytes turned into keys by the
/// decoder, which holds the keys until they are taken; a lone Esc is told
/// from the start of a sequence by the escape timeout, and SIGINT from
/// outside is the break key (Ctrl+C), queued behind the keys typed before
/// it.
class KeyboardInput : public InputDescriptor {
 public:
  /// Typed characters are read in `codeset` (none: UTF-8); `terminalKeys`
  /// are the key strings of the terminal's description.
  KeyboardInput(int fd, TerminalSignals& signals,
                std::shared_ptr<const TerminalCodeset> codeset = nullptr,
                std::vector<KeySequence> terminalKeys = {})
      : InputDescriptor(fd),
        signals_(&signals),
        decoder_(std::move(codeset), std::move(terminalKeys)) {}

  /// Whether a key (or the end of input) has been read and can be had
  /// without waiting.  Keys the terminal holds unread count from the next
  /// wait on, which finds them at once.
  bool KeyWaiting();
  /// Takes the breaks noted (SIGINT) behind the keys typed before them.
  void TakeBreaks();
  /// The next key read, if there is one.
  std::optional<Key> NextKey() { return decoder_.Next(); }
  /// One read of what the terminal holds, once the wait found it readable
  /// (`hungUp`: readable as hung up).  It never waits: the keyboard's mode
  /// asks for no minimum count, so a read that finds nothing (another
  /// reader took it) takes nothing.  Nothing read from a terminal that hung
  /// up, or an end of file typed in canonical mode (the settings changed
  /// from elsewhere), is the end of input.  Returns whether bytes came.
  bool ReadOnce(bool hungUp = false);
  /// How long a wait may last before WaitLimitPassed(): the escape timeout
  /// while the decoder holds the start of a sequence; -1: no limit.
  int WaitLimitMs() const;
  /// Nothing came within the wait limit: what was held is taken as it
  /// stands (a lone Esc).
  void WaitLimitPassed() { decoder_.Expire(); }
  /// What the terminal holds, the decoder holds and the breaks noted.
  void DiscardTypeAhead();

 private:
  /// Reads what the keyboard has sent by now, without waiting.
  void ReadWaitingInput();
  /// The end of a read that took nothing (see ReadOnce).
  void TookNothing(bool hungUp);

  TerminalSignals* signals_;
  KeyDecoder decoder_;
};

/// Standard input redirected: every byte is a key, then EndOfInput for
/// good.  Read ahead in blocks; the output waits only while the next byte
/// is already at hand.  SIGINT ends the run here, so there are no breaks,
/// no wait limit and no type-ahead: a script's bytes are all meant as keys.
class RedirectedInput : public InputDescriptor {
 public:
  explicit RedirectedInput(int fd) : InputDescriptor(fd) {}

  /// The next byte read ahead, if there is one.
  std::optional<Key> NextKey() {
    if (position_ >= length_) return std::nullopt;
    return KeyFromInputByte(static_cast<uint8_t>(buffer_[position_++]));
  }
  /// One read, once the wait found the input readable: bytes, or the end.
  void ReadOnce(bool hungUp = false);

 private:
  /// As large as standard output's buffer: a long script is read in as
  /// few calls as its output is written.
  std::array<char, 64 * 1024> buffer_;
  size_t length_ = 0;
  size_t position_ = 0;
};

/// Where a TerminalPlatform's keys come from, chosen once for the run.
using TerminalInput = std::variant<KeyboardInput, RedirectedInput>;

/// The keyboard when standard input is a terminal, else its bytes.
TerminalInput InputFor(const TerminalSetup& setup, TerminalSignals& signals);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_INPUT_H_
