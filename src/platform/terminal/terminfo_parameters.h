#ifndef BOOKQUIZ_PLATFORM_TERMINAL_TERMINFO_PARAMETERS_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_TERMINFO_PARAMETERS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bookquiz {

/// The most bytes an expansion may give.
constexpr size_t kMaxExpandedBytes = 256;

/// A parameterized string of a terminal description (terminfo(5)'s
/// "Parameterized Strings": %p1 pushes the first parameter, %d prints a
/// number, %? %t %e %; choose, ...) expanded with `parameters`, numbers
/// all; nullopt where it cannot be expanded with them:
///
/// - anywhere in it, in a part that a condition passes over too: it asks
///   for a string (%s, %l) or for a parameter beyond those given; it is
///   not of the language (an unknown %-code, a constant left open: %{12,
///   %'a; a % at its end);
/// - a width on %c, a + among the flags of a number (it is the operator);
/// - it takes more from the stack than was put there, or puts more than
///   kStackDepth values on it;
/// - a width or precision over kMaxWidth, a %c of a NUL (which would end
///   the string), or more than kMaxExpandedBytes bytes.
///
/// Arithmetic is on 32-bit numbers that wrap; a division or remainder by
/// zero gives 0.  %i adds one to the first two parameters, once, and
/// only before anything was put on the stack.  The
/// variables (%Pa..%Pz, %PA..%PZ) start at 0 in every expansion.
std::optional<std::string> ExpandParameters(std::string_view capability,
                                            std::span<const int> parameters);

constexpr int kStackDepth = 20;
constexpr int kMaxWidth = 100;

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_TERMINFO_PARAMETERS_H_
