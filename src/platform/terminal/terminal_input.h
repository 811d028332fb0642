#ifndef BOOKQUIZ_PLATFORM_TERMINAL_INPUT_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_INPUT_H_

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <span>

#include "platform/terminal/key_decoder.h"
#include "platform/keys.h"
#include "platform/terminal/terminal_choice.h"
#include "platform/terminal/terminal_signals.h"

namespace bookquiz {

/// Where a TerminalPlatform's keys come from, chosen once for the run:
/// the keyboard, or standard input redirected from a file or a pipe.
/// The platform's one wait loop polls fd() and reads through ReadOnce().
class InputSource {
 public:
  explicit InputSource(int fd) : fd_(fd) {}
  virtual ~InputSource() = default;
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  int fd() const { return fd_; }
  /// No key will come any more: the input ended, or the terminal hung up.
  bool Ended() const { return ended_; }
  /// Waiting for the input failed: no key will come any more.
  void EndOnWaitFailure() { ended_ = true; }

  /// Whether a key (or the end of input) can be had without waiting.
  virtual bool KeyWaiting() = 0;
  /// A key read ahead that is taken without the output shown first.
  virtual std::optional<Key> KeyReadAhead() = 0;
  /// Takes the keys that came as signals (the break key) behind the keys
  /// typed before them.
  virtual void TakeBreaks() = 0;
  /// The next key read, if there is one.
  virtual std::optional<Key> NextKey() = 0;
  /// One read, once the input is readable and the keys read before are
  /// taken.
  virtual void ReadOnce() = 0;
  /// How long a wait may last before WaitLimitPassed(); -1: no limit.
  virtual int WaitLimitMs() const = 0;
  /// Nothing came within the wait limit.
  virtual void WaitLimitPassed() = 0;
  virtual void DiscardTypeAhead() = 0;

 protected:
  /// One read into `buffer`: the count read, or 0 (and Ended() from then
  /// on when nothing more will come).
  size_t ReadSome(std::span<char> buffer);

 private:
  int fd_;
  bool ended_ = false;
};

/// The keyboard: a terminal in raw mode, its bytes turned into keys by the
/// decoder; a lone Esc is told from the start of a sequence by the escape
/// timeout, and SIGINT from outside is the break key (Ctrl+C), queued
/// behind the keys typed before it.
class KeyboardInput final : public InputSource {
 public:
  /// Typed characters are read in `codeset` (none: UTF-8); `terminalKeys`
  /// are the key strings of the terminal's description.
  KeyboardInput(int fd, TerminalSignals& signals,
                std::shared_ptr<const TerminalCodeset> codeset = nullptr,
                std::vector<KeySequence> terminalKeys = {})
      : InputSource(fd),
        signals_(signals),
        decoder_(std::move(codeset), std::move(terminalKeys)) {}

  bool KeyWaiting() override;
  /// None: every key from the keyboard meets an up-to-date screen.
  std::optional<Key> KeyReadAhead() override { return std::nullopt; }
  void TakeBreaks() override;
  std::optional<Key> NextKey() override;
  void ReadOnce() override;
  /// The escape timeout while the decoder holds the start of a sequence.
  int WaitLimitMs() const override;
  /// What was held is taken as it stands: a lone Esc.
  void WaitLimitPassed() override;
  /// What the terminal holds, the decoder holds and the breaks noted.
  void DiscardTypeAhead() override;

 private:
  /// Reads what the keyboard has sent by now, without waiting.
  void ReadWaitingInput();
  void TakeDecodedKeys();

  TerminalSignals& signals_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
};

/// Standard input redirected: every byte is a key, then EndOfInput for
/// good.  Read ahead in blocks; the output waits only while the next byte
/// is already at hand (KeyReadAhead).
class RedirectedInput final : public InputSource {
 public:
  explicit RedirectedInput(int fd) : InputSource(fd) {}

  /// Always: a byte or the end of input is on its way.
  bool KeyWaiting() override { return true; }
  std::optional<Key> KeyReadAhead() override { return NextKey(); }
  /// None: with standard input redirected SIGINT ends the run.
  void TakeBreaks() override {}
  std::optional<Key> NextKey() override {
    if (position_ >= length_) return std::nullopt;
    return KeyFromInputByte(static_cast<uint8_t>(buffer_[position_++]));
  }
  void ReadOnce() override;
  /// No limit: a byte is a key as soon as it is read.
  int WaitLimitMs() const override { return -1; }
  void WaitLimitPassed() override {}
  /// Nothing: a script's bytes are all meant as keys.
  void DiscardTypeAhead() override {}

 private:
  /// As large as standard output's buffer: a long script is read in as
  /// few calls as its output is written.
  std::array<char, 64 * 1024> buffer_;
  size_t length_ = 0;
  size_t position_ = 0;
};

/// The keyboard when standard input is a terminal, else its bytes.
std::unique_ptr<InputSource> InputSourceFor(const TerminalSetup& setup, TerminalSignals& signals);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_INPUT_H_
