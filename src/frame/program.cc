#include "frame/program.h"

#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string_view>

#include "base/failure.h"
#include "base/message_table.h"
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

/// Writes all of `text` to standard output, as far as it goes.
void WriteOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

bool StartUpMemoryAvailable() {
  // About what the platform's set-up takes (its input and output buffers
  // among it), and more than the C++ runtime keeps for raising a failed
  // allocation: where this much is not there, that store may be missing,
  // and the first failed allocation would end the run by std::terminate.
  constexpr size_t kStartUpMemory = 256 * 1024;
  // malloc, since even the non-throwing operator new raises inside; the
  // pointer kept in a volatile so that the pair is not left out.
  void* volatile probe = std::malloc(kStartUpMemory);
  if (probe == nullptr) return false;
  std::free(probe);
  return true;
}

int ReportStartUpFailure(uint16_t code) {
  WriteOut("\r\n");
  WriteOut(MessageText(code));
  WriteOut("\r\n");
  return 0;
}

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
