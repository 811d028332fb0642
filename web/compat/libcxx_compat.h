// What Emscripten 3.1.6's C++ library (Debian 12) lacks of C++20 and the
// program uses, from the compiler's builtins.  Included before every source
// of the web build.
#ifndef BOOKQUIZ_WEB_COMPAT_LIBCXX_COMPAT_H_
#define BOOKQUIZ_WEB_COMPAT_LIBCXX_COMPAT_H_
#include <bit>
#include <version>
#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif  // BOOKQUIZ_WEB_COMPAT_LIBCXX_COMPAT_H_
