// The environment a program under test starts in: a small fixed base, the
// sanitizer settings of the runner, libfaketime for a frozen clock, and the
// test's own changes.  Shared by the pseudo-terminal session and the
// redirected run.
//
// Frozen clock (libfaketime 0.9.10):
//   LD_PRELOAD=<dir>/faketime/libfaketime.so.1
//   FAKETIME="2026-01-01 13:45:27.385"    absolute, no "@": the clock stands
//                                         still at that instant
//   FAKETIME_DONT_FAKE_MONOTONIC=1        poll/sleep timeouts stay real
//   TZ=UTC                                local time == the given time
// Two traps found by experiment:
//   - the fraction is parsed as a binary double, so ".38" reads back as
//     .379999999 and a program taking hundredths by truncation sees 37;
//     FrozenClock() therefore sets the instant 5 ms into the hundredth.
//   - "@... x0" (start-at, rate zero) also freezes, but libfaketime then
//     divides sleep and poll timeouts by the rate and they fail or hang.
// To move the clock during a run, the session points FAKETIME_TIMESTAMP_FILE
// at a file of its own and sets FAKETIME_NO_CACHE=1, so libfaketime rereads
// the file at every clock call; SetFakeTime() replaces the file atomically.
// Relative forms ("+0", "-2d", "+3h") pass through unchanged and tick.

#ifndef BOOKQUIZ_SUPPORT_CHILD_ENVIRONMENT_H_
#define BOOKQUIZ_SUPPORT_CHILD_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

/// The bookquiz binary of this build.
std::string BookquizPath();

/// Where libfaketime's preload library lives on this machine, if anywhere.
std::optional<std::string> FaketimeLibrary();

/// A FAKETIME value that freezes the clock inside the given hundredth of a
/// second (see the header comment for the 5 ms offset). `date` is YYYY-MM-DD.
std::string FrozenClock(int hour, int minute, int second, int hundredths,
                        const std::string& date = "2026-01-01");

/// Changes to the child's environment: a value sets the variable, nullopt
/// removes it. The child starts from a small fixed environment (PATH, HOME,
/// LANG=C.UTF-8, TERM=xterm-256color, TZ=UTC), never from the test runner's,
/// so a COLORTERM of the developer's terminal cannot leak into a test.
using EnvOverrides = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// The child's environment as NAME=value strings: the fixed base, the
/// sanitizer settings of the runner (so a sanitized build reports the same
/// way), libfaketime when `faketime` is given (read from `clockFile` when
/// that is not empty), then `overrides`, which win.  Throws when a fake
/// clock is asked for and libfaketime is not installed.
std::vector<std::string> BuildEnvironment(const EnvOverrides& overrides,
                                          const std::optional<std::string>& faketime,
                                          const std::string& clockFile);

}  // namespace e2e

#endif  // BOOKQUIZ_SUPPORT_CHILD_ENVIRONMENT_H_
