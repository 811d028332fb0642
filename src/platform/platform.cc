#include "platform/platform.h"

#include <cstdlib>

namespace bookquiz {
namespace platform_detail {

Platform* current = nullptr;

void NoPlatform() { std::abort(); }  // a wiring fault, never a user error

}  // namespace platform_detail

void SetCurrentPlatform(Platform* platform) { platform_detail::current = platform; }

}  // namespace bookquiz
