#include "platform/terminal/terminal_input.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace bookquiz {
namespace {

/// Whether `fd` has something to read now.
bool Readable(int fd) {
  pollfd input{fd, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && input.revents != 0;
}

}  // namespace

size_t InputSource::ReadSome(std::span<char> buffer) {
  ssize_t count = read(fd_, buffer.data(), buffer.size());
  if (count > 0) return static_cast<size_t>(count);
  // The end of input, or the terminal hung up: no key will come any more.
  if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
  return 0;
}

// --- The keyboard -------------------------------------------------------------

void KeyboardInput::TakeDecodedKeys() {
  while (std::optional<Key> key = decoder_.Next()) keys_.push_back(*key);
}

void KeyboardInput::ReadOnce() {
  std::array<char, 4096> bytes;
  if (size_t count = ReadSome(bytes); count > 0) {
    decoder_.Feed(std::string_view(bytes.data(), count));
    TakeDecodedKeys();
  }
}

void KeyboardInput::ReadWaitingInput() {
  while (!Ended() && Readable(fd())) ReadOnce();
}

void KeyboardInput::TakeBreaks() {
  const int breaks = signals_.TakeBreaks();
  if (breaks <= 0) return;
  // The break comes after everything typed before it.
  ReadWaitingInput();
  if (decoder_.Pending()) WaitLimitPassed();
  keys_.insert(keys_.end(), static_cast<size_t>(breaks), Key::Char(3));
}

bool KeyboardInput::KeyWaiting() {
  TakeBreaks();
  if (keys_.empty() && !decoder_.Pending() && Readable(fd())) ReadOnce();
  return !keys_.empty() || decoder_.Pending() || Ended();
}

std::optional<Key> KeyboardInput::NextKey() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

int KeyboardInput::WaitLimitMs() const {
  return decoder_.Pending() ? static_cast<int>(KeyDecoder::kEscapeTimeout.count()) : -1;
}

void KeyboardInput::WaitLimitPassed() {
  decoder_.Expire();
  TakeDecodedKeys();
}

void KeyboardInput::DiscardTypeAhead() {
  tcflush(fd(), TCIFLUSH);
  decoder_.Clear();
  keys_.clear();
  signals_.DiscardBreaks();
}

// --- Redirected standard input ----------------------------------------------

void RedirectedInput::ReadOnce() {
  if (size_t count = ReadSome(buffer_); count > 0) {
    length_ = count;
    position_ = 0;
  }
}

std::unique_ptr<InputSource> InputSourceFor(const TerminalSetup& setup, TerminalSignals& signals) {
  if (setup.stdinIsConsole)
    return std::make_unique<KeyboardInput>(setup.inputFd, signals, setup.traits.codeset,
                                           setup.terminalKeys);
  return std::make_unique<RedirectedInput>(setup.inputFd);
}

}  // namespace bookquiz
