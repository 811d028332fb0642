// The fuzz targets' check: a broken invariant is reported with the line
// that states it, and the run aborts so that libFuzzer keeps the input.
// A target names what it checks with kInvariantOwner before using EXPECT.
#ifndef BOOKQUIZ_FUZZ_INVARIANT_H_
#define BOOKQUIZ_FUZZ_INVARIANT_H_

#include <cstdio>
#include <cstdlib>

namespace fuzzref {

[[noreturn]] inline void InvariantBroken(const char* owner, const char* what, int line) {
  std::fprintf(stderr, "%s invariant broken (line %d): %s\n", owner, line, what);
  std::abort();
}

}  // namespace fuzzref

#define EXPECT(cond)                                                           \
  do {                                                                         \
    if (!(cond)) ::fuzzref::InvariantBroken(kInvariantOwner, #cond, __LINE__); \
  } while (0)

#endif  // BOOKQUIZ_FUZZ_INVARIANT_H_
