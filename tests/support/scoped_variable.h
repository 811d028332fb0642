// An environment variable set (or unset) for a test's length.

#ifndef BOOKQUIZ_SUPPORT_SCOPED_VARIABLE_H_
#define BOOKQUIZ_SUPPORT_SCOPED_VARIABLE_H_

#include <cstdlib>
#include <optional>
#include <string>

namespace bookquiz {

/// Sets `name` to `value` (unsets it for nullptr) until the end of the
/// scope, then puts back what it was.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_SUPPORT_SCOPED_VARIABLE_H_
