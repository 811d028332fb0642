#include "platform/terminal/terminal_input.h"

#include <errno.h>
#include <termios.h>
#include <unistd.h>

namespace bookquiz {

ssize_t InputDescriptor::ReadSome(std::span<char> buffer) {
  const ssize_t count = read(fd_, buffer.data(), buffer.size());
  // A terminal that hung up, or a read that failed: no key will come any
  // more.  A signal cut the read short, or nothing was there to read
  // without waiting: the next wait looks again.
  if (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) ended_ = true;
  return count;
}

// --- The keyboard -------------------------------------------------------------

bool KeyboardInput::ReadOnce(bool hungUp) {
  std::array<char, 4096> bytes;
  const ssize_t count = ReadSome(bytes);
  if (count > 0) [[likely]] {
    decoder_.Feed(std::string_view(bytes.data(), static_cast<size_t>(count)));
    return true;
  }
  if (count == 0) TookNothing(hungUp);
  return false;
}

void KeyboardInput::TookNothing(bool hungUp) {
  termios mode{};
  if (hungUp || tcgetattr(fd(), &mode) != 0 || (mode.c_lflag & ICANON) != 0) End();
}

void KeyboardInput::ReadWaitingInput() {
  while (!Ended() && ReadOnce()) {
  }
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

void RedirectedInput::ReadOnce(bool) {
  const ssize_t count = ReadSome(buffer_);
  if (count > 0) {
    length_ = static_cast<size_t>(count);
    position_ = 0;
  } else if (count == 0) {
    End();  // the end of input
  }
}

TerminalInput InputFor(const TerminalSetup& setup, TerminalSignals& signals) {
  if (setup.choice.stdinIsConsole)
    return TerminalInput(std::in_place_type<KeyboardInput>, setup.inputFd, signals,
                         setup.traits.codeset, setup.terminalKeys);
  return TerminalInput(std::in_place_type<RedirectedInput>, setup.inputFd);
}

}  // namespace bookquiz
