#ifndef BOOKQUIZ_BASE_FAILURE_H_
#define BOOKQUIZ_BASE_FAILURE_H_

#include <cstdint>
#include <source_location>
#include <string>

namespace bookquiz {

/// Failure codes: run-time errors are their number (1..255); the others
/// are the message table's own codes.
namespace failure {
inline constexpr uint16_t kIllegalFunctionCall = 5;
inline constexpr uint16_t kOutOfMemory = 7;
inline constexpr uint16_t kOutOfStringSpace = 14;
inline constexpr uint16_t kInputPastEndOfFile = 62;
inline constexpr uint16_t kBreak = 0x800D;
}  // namespace failure

/// Where a failing step would have returned to, in the report's
/// "SSSS:OOOO" form.  The segment stands for the source file of the call
/// site (a 16-bit FNV-1a hash of its base name) and the offset for its
/// line, so one call site always gives the same address and two sites in
/// one file share a segment, as code of one module does.
struct FailureLocation {
  uint16_t segment = 0;
  uint16_t offset = 0;
  static FailureLocation From(const std::source_location& where);
  std::string Text() const;  ///< four upper-case hex digits, ':', four more
};

/// Raised by the three endings below and caught only by the program's
/// start (StartProgram), which then writes what the ending calls for and
/// runs the one ending sequence.  Nothing else may catch it, so every
/// scope on the way up is left in order before anything is written.
struct ProgramEnding {
  uint16_t failureCode = 0;  ///< 0: the player declined; failure::kBreak: the break key
  FailureLocation location;  ///< the call site a failure report names
};

/// Ends the run in order after the player declines: no output.
[[noreturn]] void EndProgram();
/// The break key reached an entry: "*Break*" at the cursor, then the
/// ending with the closing key wait.
[[noreturn]] void StopOnBreak();
/// Ends the run with a failure report in its one-line form naming `where`.
[[noreturn]] void ReportFailure(uint16_t code,
                                std::source_location where = std::source_location::current());

}  // namespace bookquiz

#endif  // BOOKQUIZ_BASE_FAILURE_H_
