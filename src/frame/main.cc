// bookquiz: the entry point.  Takes over the terminal (or the redirected
// standard handles), runs the quiz once, and gives everything back.
#include "frame/program.h"
#include "platform/terminal/terminal_platform.h"
#include "quiz/quiz_loop.h"

int main() {
  std::unique_ptr<bookquiz::TerminalPlatform> platform = bookquiz::CreateTerminalPlatform();
  return bookquiz::StartProgram(*platform, &bookquiz::QuizLoop);
}
