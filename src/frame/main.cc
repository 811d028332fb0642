// Interim entry point while the terminal platform is being written.
#include "frame/program.h"
#include "platform/memory_platform.h"

int main() {
  bookquiz::MemoryPlatform platform;
  return bookquiz::StartProgram(platform, [] {});
}
