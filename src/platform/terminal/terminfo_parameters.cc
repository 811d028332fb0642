#include "platform/terminal/terminfo_parameters.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace bookquiz {
namespace {

/// 32-bit arithmetic that wraps, as the terminal libraries' does.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The expansion of one string: the text so far, the stack, the variables.
class Expansion {
 public:
  Expansion(std::string_view text, std::span<const int> parameters)
      : text_(text), count_(std::min<size_t>(parameters.size(), 9)) {
    for (size_t i = 0; i < count_; ++i) parameters_[i] = parameters[i];
  }

  std::optional<std::string> Run() {
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c != '%') {
        if (!Put(std::string_view(&c, 1))) return std::nullopt;
        continue;
      }
      if (at_ == text_.size() || !Code(text_[at_++])) return std::nullopt;
    }
    return out_;
  }

 private:
  bool Put(std::string_view bytes) {
    if (out_.size() + bytes.size() > kMaxExpandedBytes) return false;
    out_ += bytes;
    return true;
  }
  bool Push(int32_t value) {
    if (depth_ == kStackDepth) return false;
    stack_[depth_++] = value;
    return true;
  }
  bool Pop(int32_t& value) {
    if (depth_ == 0) return false;
    value = stack_[--depth_];
    return true;
  }
  char Next() { return at_ < text_.size() ? text_[at_] : '\0'; }

  /// Carries out the %-code `c` (the bytes after it taken as it needs).
  bool Code(char c) {
    int32_t a = 0, b = 0;
    switch (c) {
      case '%':
        return Put("%");
      case 'p': {
        const char n = Next();
        if (n < '1' || n > '9' || static_cast<size_t>(n - '1') >= count_) return false;
        ++at_;
        return Push(parameters_[static_cast<size_t>(n - '1')]);
      }
      case 'P':
      case 'g': {
        int32_t* variable = Variable(Next());
        if (variable == nullptr) return false;
        ++at_;
        if (c == 'g') return Push(*variable);
        return Pop(*variable);
      }
      case '\'': {
        // %'x': the character x's code.
        if (at_ + 1 >= text_.size() || text_[at_ + 1] != '\'') return false;
        const auto code = static_cast<unsigned char>(text_[at_]);
        at_ += 2;
        return Push(code);
      }
      case '{': {
        // %{nn}: a decimal number.
        uint32_t value = 0;
        const size_t start = at_;
        while (at_ < text_.size() && IsDigit(text_[at_]))
          value = value * 10 + static_cast<uint32_t>(text_[at_++] - '0');
        if (at_ == start || Next() != '}') return false;
        ++at_;
        return Push(static_cast<int32_t>(value));
      }
      case 'i':
        // Once: the parameters are numbered from 1 instead of 0.
        if (!incremented_) {
          for (size_t i = 0; i < 2 && i < count_; ++i)
            parameters_[i] = Wrap(int64_t{parameters_[i]} + 1);
          incremented_ = true;
        }
        return true;
      case 'c': {
        if (!Pop(a)) return false;
        const char byte = static_cast<char>(a & 0xff);
        if (byte == '\0') return false;
        return Put(std::string_view(&byte, 1));
      }
      case '!':
      case '~':
        if (!Pop(a)) return false;
        return Push(c == '!' ? (a == 0) : ~a);
      case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
      case '=': case '<': case '>': case 'A': case 'O':
        if (!Pop(b) || !Pop(a)) return false;
        return Push(Binary(c, a, b));
      case '?':
      case ';':
        return true;
      case 't':
        if (!Pop(a)) return false;
        if (a == 0) Skip(true);
        return true;
      case 'e':
        // The end of the part that was chosen: the rest is passed over.
        Skip(false);
        return true;
      case 's':
      case 'l':
        return false;  // these take a string
      default:
        --at_;
        return Printed();
    }
  }

  int32_t* Variable(char name) {
    if (name >= 'a' && name <= 'z') return &dynamic_[name - 'a'];
    if (name >= 'A' && name <= 'Z') return &static_[name - 'A'];
    return nullptr;
  }

  static int32_t Binary(char op, int32_t a, int32_t b) {
    const int64_t x = a, y = b;
    switch (op) {
      case '+': return Wrap(x + y);
      case '-': return Wrap(x - y);
      case '*': return Wrap(x * y);
      case '/': return y == 0 ? 0 : Wrap(x / y);
      case 'm': return y == 0 ? 0 : Wrap(x % y);
      case '&': return a & b;
      case '|': return a | b;
      case '^': return a ^ b;
      case '=': return a == b;
      case '<': return a < b;
      case '>': return a > b;
      case 'A': return a != 0 && b != 0;
      default: return a != 0 || b != 0;  // 'O'
    }
  }

  /// Passes over the rest of a part of a condition: up to the %e that
  /// begins the next part (where `toElse`) or the %; that ends it, of the
  /// condition in hand (a condition inside is passed over whole).
  void Skip(bool toElse) {
    int nesting = 0;
    while (at_ < text_.size()) {
      if (text_[at_++] != '%' || at_ == text_.size()) continue;
      const char c = text_[at_++];
      if (c == '?') {
        ++nesting;
      } else if (c == ';') {
        if (nesting-- == 0) return;
      } else if (c == 'e' && toElse && nesting == 0) {
        return;
      }
    }
  }

  /// A number printed: %[[:]flags][width[.precision]]conversion, the
  /// conversion d, o, x or X, the flags -, +, # and space (- and + only
  /// after the colon, where they are not the operators).
  bool Printed() {
    std::string format = "%";
    if (Next() == ':') ++at_;
    while (std::strchr("-+# ", Next()) != nullptr && Next() != '\0') format += text_[at_++];
    auto number = [&]() {
      int value = 0;
      while (IsDigit(Next())) {
        value = value * 10 + (text_[at_] - '0');
        format += text_[at_++];
        if (value > kMaxWidth) return false;
      }
      return true;
    };
    if (!number()) return false;
    if (Next() == '.') {
      format += text_[at_++];
      if (!number()) return false;
    }
    const char conversion = Next();
    if (conversion == '\0' || std::strchr("doxX", conversion) == nullptr) return false;
    format += text_[at_++];
    int32_t value = 0;
    if (!Pop(value)) return false;
    char printed[2 * kMaxWidth + 16];
    const int length =
        conversion == 'd'
            ? std::snprintf(printed, sizeof printed, format.c_str(), value)
            : std::snprintf(printed, sizeof printed, format.c_str(), static_cast<uint32_t>(value));
    if (length < 0 || static_cast<size_t>(length) >= sizeof printed) return false;
    return Put(std::string_view(printed, static_cast<size_t>(length)));
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string out_;
  /// %p1 to %p9: as many as were given.
  size_t count_;
  int32_t parameters_[9] = {};
  int32_t stack_[kStackDepth] = {};
  int depth_ = 0;
  int32_t dynamic_[26] = {};
  int32_t static_[26] = {};
  bool incremented_ = false;
};

}  // namespace

std::optional<std::string> ExpandParameters(std::string_view capability,
                                            std::span<const int> parameters) {
  return Expansion(capability, parameters).Run();
}

}  // namespace bookquiz
