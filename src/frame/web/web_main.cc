// bookquiz in a web page: the entry point of the WebAssembly build.  Runs
// the quiz on the page's platform; after each end the last screen stays
// and the next key or click starts a fresh run, as starting the program
// again would.
#include "frame/program.h"
#include "platform/web/web_platform.h"
#include "quiz/quiz_loop.h"

int main() {
  bookquiz::WebPlatform& page = bookquiz::ThePage();
  for (;;) {
    bookquiz::StartProgram(page, &bookquiz::QuizLoop);
    page.WaitForRestart();
  }
}
