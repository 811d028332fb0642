#include "platform/platform.h"

#include <cstdlib>

namespace bookquiz {
namespace {
Platform* current = nullptr;
}  // namespace

Platform& CurrentPlatform() {
  if (current == nullptr) std::abort();  // a wiring fault, never a user error
  return *current;
}

void SetCurrentPlatform(Platform* platform) { current = platform; }

}  // namespace bookquiz
