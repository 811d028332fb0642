// bookquiz: the entry point.  Takes over the terminal (or the redirected
// standard handles), runs the quiz once, and gives everything back.
#include <new>

#include "frame/program.h"
#include "platform/terminal/terminal_platform.h"
#include "quiz/quiz_loop.h"

int main() {
  if (!bookquiz::StartUpMemoryAvailable())
    return bookquiz::ReportStartUpFailure(bookquiz::kStartUpOutOfMemory);
  std::unique_ptr<bookquiz::TerminalPlatform> platform;
  try {
    platform = bookquiz::CreateTerminalPlatform();
  } catch (const std::bad_alloc&) {
    // Too little memory to set up: whatever the platform had taken is
    // given back by now.
    return bookquiz::ReportStartUpFailure(bookquiz::kStartUpOutOfMemory);
  }
  return bookquiz::StartProgram(*platform, &bookquiz::QuizLoop);
}
