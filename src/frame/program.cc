#include "frame/program.h"

#include <new>

#include "base/failure.h"
#include "base/text_value.h"
#include "console/console.h"
#include "draw/random_draw.h"
#include "frame/ending.h"
#include "quiz/quiz_loop.h"

namespace bookquiz {
namespace {

/// Runs `body` until it ends the run; gives the ending it raised.
ProgramEnding RunBody(void (*body)()) {
  try {
    try {
      body();
    } catch (const std::bad_alloc&) {
      ReportFailure(failure::kOutOfMemory);
    }
  } catch (const ProgramEnding& ending) {
    return ending;
  }
  return ProgramEnding{};
}

}  // namespace

int StartProgram(Platform& platform, void (*body)()) {
  SetCurrentPlatform(&platform);
  // The display as found: its size and cursor; colours 7 on 0, cursor
  // hidden, key labels off.
  ResetConsole();
  GeneratorState::Reset();
  TextStore::SetCapacity(TextStore::kDefaultCapacity);
  ResetQuizVariables();
  return RunEnding(platform, RunBody(body));
}

}  // namespace bookquiz
