// std::source_location for compilers whose standard library leaves it out
// (clang 14 with libstdc++ 12 lacks the builtin it needs).  Included
// before every source file when building with such a compiler.
#ifndef BOOKQUIZ_BASE_SOURCE_LOCATION_COMPAT_H_
#define BOOKQUIZ_BASE_SOURCE_LOCATION_COMPAT_H_
#include <version>
#if defined(__clang__) && !__has_builtin(__builtin_source_location)
namespace std {
struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           unsigned line = __builtin_LINE(),
                                           unsigned column = 0) noexcept {
    source_location where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
}  // namespace std
#endif
#endif  // BOOKQUIZ_BASE_SOURCE_LOCATION_COMPAT_H_
