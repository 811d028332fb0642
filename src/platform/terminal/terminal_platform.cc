#include "platform/terminal/terminal_platform.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace bookquiz {

std::unique_ptr<TerminalPlatform> CreateTerminalPlatform() {
  return std::make_unique<TerminalPlatform>(TerminalSetup::ForThisProcess());
}

namespace {

/// The traits the renderer draws with: the setup's, with whether a line
/// feed keeps its column on the display as the run has set it.
TerminalTraits DrawingTraits(const TerminalSetup& setup) {
  TerminalTraits traits = setup.traits;
  if (setup.displayFd >= 0) traits.lineFeedMovesDown = LineFeedKeepsColumn(setup.displayFd);
  return traits;
}

}  // namespace

TerminalPlatform::TerminalPlatform(const TerminalSetup& setup)
    : setup_(setup),
      ownedDisplay_(setup.ownsDisplayFd ? setup.displayFd : -1),
      signals_(TtysToTake(setup), setup.displayFd,
               /*interruptIsBreak=*/setup.choice.stdinIsConsole),
      renderer_(DrawingTraits(setup)),
      input_(InputFor(setup, signals_)) {
  stdinIsConsole = setup.choice.stdinIsConsole;
  stdoutIsConsole = setup.choice.stdoutIsConsole;
  zone_.Load(getenv("TZ"), getenv("TZDIR"));
  QueryTerminalSize();
}

TerminalPlatform::~TerminalPlatform() { Restore(); }

TerminalPlatform::OwnedDescriptor::~OwnedDescriptor() {
  if (fd_ >= 0) close(fd_);
}

void TerminalPlatform::QueueBells() {
  if (screen_.TakeBells() > 0 && setup_.displayFd >= 0) renderer_.QueueBell();
}

void TerminalPlatform::QueryTerminalSize() {
  winsize size{};
  if (setup_.displayFd >= 0 && ioctl(setup_.displayFd, TIOCGWINSZ, &size) == 0) {
    terminalRows_ = size.ws_row;
    terminalColumns_ = size.ws_col;
  } else {
    terminalRows_ = terminalColumns_ = 0;
  }
  renderer_.SetTerminalSize(terminalRows_, terminalColumns_);
}

void TerminalPlatform::TakeScreenSignals() {
  if (signals_.TakeResized()) QueryTerminalSize();
  if (signals_.TakeContinued()) renderer_.Invalidate();
}

void TerminalPlatform::FlushScreen() {
  TakeScreenSignals();
  QueueBells();
  if (setup_.displayFd < 0 || !signals_.Taken()) return;
  std::string frame;
  renderer_.Render(screen_, frame);
  if (frame.empty()) return;
  PublishRestores();
  if (int error = signals_.WriteFrame(frame); error != 0) EndOnWriteFailure(error);
}

void TerminalPlatform::PublishRestores() {
  // Built by the one list of what the terminal gets back, which fits the
  // handlers' room whole (checked where it is built): never refused here.
  signals_.PublishRestores(renderer_.Restores(screen_));
}

void TerminalPlatform::WriteAll(int fd, std::string_view bytes) {
  // Standard output may be a pipe or a file that blocks for as long as
  // its reader likes: the signals come in while it does, as in a wait.
  sigset_t held;
  pthread_sigmask(SIG_SETMASK, &signals_.WaitMask(), &held);
  const int error = WriteFully(fd, bytes, WhenStuck::Wait());
  pthread_sigmask(SIG_SETMASK, &held, nullptr);
  if (error != 0) EndOnWriteFailure(error);
}

void TerminalPlatform::EndOnWriteFailure(int error) {
  stdoutUsed_ = 0;
  Restore();
  // The terminals are given back: a signal from here on ends the run as
  // it would any process, even while the message below waits.
  pthread_sigmask(SIG_SETMASK, &signals_.WaitMask(), nullptr);
  if (error == EPIPE && signals_.BrokenPipeEndsBySignal()) RaiseByDefault(SIGPIPE);
  std::string message = "bookquiz: write error: ";
  message += std::strerror(error);
  message += '\n';
  WriteOrGiveUp(STDERR_FILENO, message);
  _exit(1);
}

namespace {

/// memcpy for the short texts that most writes are: up to 32 bytes as two
/// overlapping moves of a fixed size, which the compiler does in place.
inline void CopyBytes(char* to, std::string_view bytes) {
  const char* from = bytes.data();
  const size_t n = bytes.size();
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace

void TerminalPlatform::WriteStdout(std::string_view bytes) {
  // A terminal that is not a screen takes the text in its own character
  // set, with no control codes; a file or a pipe takes the bytes as they are.
  if (setup_.choice.stdoutIsPlainTerminal && setup_.traits.codeset) [[unlikely]] {
    WriteTranscoded(bytes);
    return;
  }
  if (bytes.size() > kStdoutBufferSize - stdoutUsed_ || !stdoutBuffer_) [[unlikely]] {
    Buffer(bytes);
    return;
  }
  char* to = stdoutBuffer_.get() + stdoutUsed_;
  stdoutUsed_ += bytes.size();
  CopyBytes(to, bytes);
}

void TerminalPlatform::WriteTranscoded(std::string_view bytes) {
  std::string transcoded;
  setup_.traits.codeset->AppendText(transcoded, bytes);
  Buffer(transcoded);
}

void TerminalPlatform::Buffer(std::string_view bytes) {
  if (bytes.size() > kStdoutBufferSize - stdoutUsed_) {
    FlushStdout();
    if (bytes.size() >= kStdoutBufferSize) {
      if (setup_.outputClosed) EndOnWriteFailure(EBADF);
      WriteAll(setup_.outputFd, bytes);
      return;
    }
  }
  if (!stdoutBuffer_) stdoutBuffer_ = std::make_unique_for_overwrite<char[]>(kStdoutBufferSize);
  std::memcpy(stdoutBuffer_.get() + stdoutUsed_, bytes.data(), bytes.size());
  stdoutUsed_ += bytes.size();
}

std::string_view TerminalPlatform::TakeStdout() {
  const std::string_view bytes(stdoutBuffer_.get(), stdoutUsed_);
  stdoutUsed_ = 0;
  return bytes;
}

void TerminalPlatform::FlushStdout() {
  if (stdoutUsed_ == 0) return;
  // Nothing can be written where there is no standard output.
  if (setup_.outputClosed) EndOnWriteFailure(EBADF);
  WriteAll(setup_.outputFd, TakeStdout());
}

bool TerminalPlatform::KeyWaiting() {
  // Redirected input always has a byte, or its end, on its way.
  KeyboardInput* keyboard = std::get_if<KeyboardInput>(&input_);
  return keyboard == nullptr || keyboard->KeyWaiting();
}

Key TerminalPlatform::ReadKey() {
  // A redirected input's next byte, read ahead, is taken straight from its
  // buffer; a key from the keyboard meets an up-to-date screen first.
  if (RedirectedInput* redirected = std::get_if<RedirectedInput>(&input_)) [[likely]] {
    if (std::optional<Key> key = redirected->NextKey()) [[likely]]
      return *key;
  }
  return WaitForKey();
}

Key TerminalPlatform::WaitForKey() {
  FlushStdout();
  FlushScreen();
  KeyboardInput* keyboard = std::get_if<KeyboardInput>(&input_);
  // What the handlers note is looked at with the signals held (as they
  // are all the run), and they are let in only inside the wait: one that
  // comes after the look ends the wait at once instead of waiting with it
  // for the next key.
  for (;;) {
    if (keyboard != nullptr) keyboard->TakeBreaks();
    if (signals_.RepaintAsked()) FlushScreen();
    if (std::optional<Key> key = std::visit([](auto& input) { return input.NextKey(); }, input_))
      return *key;
    if (std::visit([](const auto& input) { return input.Ended(); }, input_))
      return Key::Named(KeyId::EndOfInput);
    WaitForInput();
  }
}

void TerminalPlatform::WaitForInput() {
  KeyboardInput* keyboard = std::get_if<KeyboardInput>(&input_);
  InputDescriptor& descriptor =
      std::visit([](auto& input) -> InputDescriptor& { return input; }, input_);
  pollfd wait{descriptor.fd(), POLLIN, 0};
  // Only the keyboard's escape timeout limits a wait.
  const int limitMs = keyboard != nullptr ? keyboard->WaitLimitMs() : -1;
  const timespec limit{limitMs / 1000, (limitMs % 1000) * 1'000'000L};
  const int ready = ppoll(&wait, 1, limitMs < 0 ? nullptr : &limit, &signals_.WaitMask());
  if (ready > 0) [[likely]] {
    // What the wait found: bytes, an end, or (read by another reader
    // since) nothing; the read never waits.  A read from the background
    // stops the program (SIGTTIN) and returns once it is continued.
    const bool hungUp = (wait.revents & POLLHUP) != 0;
    std::visit([hungUp](auto& input) { input.ReadOnce(hungUp); }, input_);
  } else if (ready == 0) {
    if (keyboard != nullptr) keyboard->WaitLimitPassed();
  } else if (errno != EINTR) {
    descriptor.EndOnWaitFailure();
  }
}

void TerminalPlatform::DiscardTypeAhead() {
  // A script's bytes are all meant as keys: only the keyboard's go.
  if (KeyboardInput* keyboard = std::get_if<KeyboardInput>(&input_)) keyboard->DiscardTypeAhead();
}

TimeOfDay TimeOfDayAt(const LocalZone& zone, const timespec& instant) {
  const int64_t seconds = instant.tv_sec;
  TimeOfDay time;
  time.hundredths = static_cast<int>(instant.tv_nsec / 10'000'000);
  // A clock set beyond a billion years either side has no local time
  // worked out (the C library's conversion fails not much farther out):
  // it reads as midnight.
  constexpr int64_t kFarthest = int64_t{1} << 55;
  if (seconds > kFarthest || seconds < -kFarthest) return time;
  const LocalOffset offset = zone.At(seconds);
  int64_t ofDay = (seconds + offset.utcOffset - offset.leapCorrection) % 86400;
  if (ofDay < 0) ofDay += 86400;
  time.hours = static_cast<int>(ofDay / 3600);
  time.minutes = static_cast<int>(ofDay / 60 % 60);
  // A leap second reads as :59.
  time.seconds = static_cast<int>(std::min<int64_t>(ofDay % 60 + offset.leapHit, 59));
  return time;
}

TimeOfDay TerminalPlatform::LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The local time changes only from one second to the next: it is worked
  // out once per second, the hundredths every time.
  if (now.tv_sec != lastSecond_ || !lastSecondKnown_) {
    lastSecondTime_ = TimeOfDayAt(zone_, now);
    lastSecond_ = now.tv_sec;
    lastSecondKnown_ = true;
  }
  TimeOfDay time = lastSecondTime_;
  time.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return time;
}

void TerminalPlatform::Pause(std::chrono::milliseconds duration) {
  FlushStdout();
  FlushScreen();
  if (duration.count() <= 0) return;
  // The signals come in while it sleeps, as in a wait.
  timespec remaining{static_cast<time_t>(duration.count() / 1000),
                     static_cast<long>(duration.count() % 1000) * 1'000'000};
  sigset_t held;
  pthread_sigmask(SIG_SETMASK, &signals_.WaitMask(), &held);
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
  pthread_sigmask(SIG_SETMASK, &held, nullptr);
}

void TerminalPlatform::Finish() {
  FlushStdout();
  TakeScreenSignals();
  QueueBells();
  if (!signals_.Taken() || setup_.displayFd < 0) {
    Restore();
    return;
  }
  // The last frame and the restore go out in one write.
  std::string bytes;
  renderer_.Render(screen_, bytes, CursorPolicy::LeaveToRestore);
  PublishRestores();
  // A last frame that cannot be written is given up: the run is over.
  signals_.GiveBackAfter(std::move(bytes));
}

void TerminalPlatform::Restore() {
  if (stdoutUsed_ != 0) WriteOrGiveUp(setup_.outputFd, TakeStdout());
  if (signals_.Taken()) PublishRestores();
  signals_.GiveBack();
}

}  // namespace bookquiz
