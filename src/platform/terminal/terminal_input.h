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
  /// One read into `buffer`: the count read, or 0 (and Ended() from then
  /// on when nothing more will come).
  size_t ReadSome(std::span<char> buffer);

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

  /// Whether a key (or the end of input) can be had without waiting.
  bool KeyWaiting();
  /// Takes the breaks noted (SIGINT) behind the keys typed before them.
  void TakeBreaks();
  /// The next key read, if there is one.
  std::optional<Key> NextKey() { return decoder_.Next(); }
  /// One read of what the terminal holds; nothing when it holds nothing
  /// (so that it never waits).
  void ReadOnce();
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
  void ReadOnce();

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
