#include "platform/terminal/terminal_input.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace bookquiz {
namespace {

/// Whether a read of the terminal `fd` takes bytes, or meets its end,
/// without waiting.  What poll calls readable may be bytes that another
/// reader of the terminal (the shell, while the program is in the
/// background) has taken by now: the read would wait for the next key.
bool Readable(int fd) {
  pollfd input{fd, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0 || input.revents == 0) return false;
  if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) != 0 || waiting > 0;
}

}  // namespace

size_t InputDescriptor::ReadSome(std::span<char> buffer) {
  ssize_t count = read(fd_, buffer.data(), buffer.size());
  if (count > 0) return static_cast<size_t>(count);
  // The end of input, or the terminal hung up: no key will come any more.
  if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
  return 0;
}

// --- The keyboard -------------------------------------------------------------

void KeyboardInput::ReadOnce() {
  if (!Readable(fd())) return;
  std::array<char, 4096> bytes;
  if (size_t count = ReadSome(bytes); count > 0)
    decoder_.Feed(std::string_view(bytes.data(), count));
}

void KeyboardInput::ReadWaitingInput() {
  while (!Ended() && Readable(fd())) ReadOnce();
}

void KeyboardInput::TakeBreaks() {
  const int breaks = signals_->TakeBreaks();
  if (breaks <= 0) return;
  // The break comes after everything typed before it.
  ReadWaitingInput();
  if (decoder_.Pending()) WaitLimitPassed();
  for (int i = 0; i < breaks; ++i) decoder_.Queue(Key::Char(3));
}

bool KeyboardInput::KeyWaiting() {
  TakeBreaks();
  if (!decoder_.HasKey() && !decoder_.Pending()) ReadOnce();
  return decoder_.HasKey() || decoder_.Pending() || Ended();
}

int KeyboardInput::WaitLimitMs() const {
  return decoder_.Pending() ? static_cast<int>(KeyDecoder::kEscapeTimeout.count()) : -1;
}

void KeyboardInput::DiscardTypeAhead() {
  tcflush(fd(), TCIFLUSH);
  decoder_.Clear();
  signals_->DiscardBreaks();
}

// --- Redirected standard input ----------------------------------------------

void RedirectedInput::ReadOnce() {
  if (size_t count = ReadSome(buffer_); count > 0) {
    length_ = count;
    position_ = 0;
  }
}

TerminalInput InputFor(const TerminalSetup& setup, TerminalSignals& signals) {
  if (setup.choice.stdinIsConsole)
    return TerminalInput(std::in_place_type<KeyboardInput>, setup.inputFd, signals,
                         setup.traits.codeset, setup.terminalKeys);
  return TerminalInput(std::in_place_type<RedirectedInput>, setup.inputFd);
}

}  // namespace bookquiz
