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

void ResetProgramRecords(Platform& platform) {
  SetCurrentPlatform(&platform);
  ResetConsole();
  GeneratorState::Reset();
  TextStore::SetCapacity(TextStore::kDefaultCapacity);
  ResetQuizVariables();
}

int StartProgram(Platform& platform, void (*body)()) {
  ResetProgramRecords(platform);
  return RunEnding(platform, RunBody(body));
}

}  // namespace bookquiz
