#include "platform/terminal/terminfo_parameters.h"

#include <algorithm>
#include <cstdint>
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
        // Once: the parameters are numbered from 1 instead of 0.  Before
        // anything is on the stack, as every description has it (ncurses
        // changes what is on the stack too).
        if (depth_ != 0) return false;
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
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
      case '&':
      case '|':
      case '^':
      case '=':
      case '<':
      case '>':
      case 'A':
      case 'O':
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
      case '+':
        return Wrap(x + y);
      case '-':
        return Wrap(x - y);
      case '*':
        return Wrap(x * y);
      case '/':
        return y == 0 ? 0 : Wrap(x / y);
      case 'm':
        return y == 0 ? 0 : Wrap(x % y);
      case '&':
        return a & b;
      case '|':
        return a | b;
      case '^':
        return a ^ b;
      case '=':
        return a == b;
      case '<':
        return a < b;
      case '>':
        return a > b;
      case 'A':
        return a != 0 && b != 0;
      default:
        return a != 0 || b != 0;  // 'O'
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
  /// conversion d, o, x or X, the flags # and space, and - after the colon
  /// (where it is not the operator).  A + is the operator wherever it is.
  /// As printf prints it: a width that begins with 0 pads with zeros.
  bool Printed() {
    bool colon = false, left = false, alternate = false, space = false;
    if (Next() == ':') ++at_, colon = true;
    for (;; ++at_) {
      const char c = Next();
      if (c == '#') {
        alternate = true;
      } else if (c == ' ') {
        space = true;
      } else if (c == '-' && colon) {
        left = true;
      } else {
        break;
      }
    }
    auto number = [&](int& value) {
      while (IsDigit(Next())) {
        value = value * 10 + (text_[at_++] - '0');
        if (value > kMaxWidth) return false;
      }
      return true;
    };
    const bool zeros = Next() == '0';
    int width = 0;
    if (!number(width)) return false;
    int precision = -1;
    if (Next() == '.') {
      ++at_;
      precision = 0;
      if (!number(precision)) return false;
    }
    const char conversion = Next();
    if (conversion == '\0' || std::strchr("doxX", conversion) == nullptr) return false;
    ++at_;
    int32_t value = 0;
    if (!Pop(value)) return false;
    return Put(PrintedNumber(value, conversion, width, precision, left, alternate, space, zeros));
  }

  /// printf's %d (of the signed value), %o, %x or %X (of the unsigned).
  static std::string PrintedNumber(int32_t value, char conversion, int width, int precision,
                                   bool left, bool alternate, bool space, bool zeros) {
    const bool negative = conversion == 'd' && value < 0;
    const uint32_t magnitude =
        negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    const uint32_t base = conversion == 'd' ? 10 : conversion == 'o' ? 8 : 16;
    const char* figures = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[16];  // the least significant first
    int count = 0;
    for (uint32_t rest = magnitude; rest != 0; rest /= base) digits[count++] = figures[rest % base];
    // At least `precision` digits (1 where none is given: a zero with a
    // precision of 0 has none); # makes an octal number start with 0.
    int leadingZeros = std::max(0, (precision < 0 ? 1 : precision) - count);
    if (conversion == 'o' && alternate && leadingZeros == 0) leadingZeros = 1;
    std::string_view prefix;
    if (negative) {
      prefix = "-";
    } else if (conversion == 'd' && space) {
      prefix = " ";
    } else if (alternate && magnitude != 0 && (conversion == 'x' || conversion == 'X')) {
      prefix = conversion == 'x' ? "0x" : "0X";
    }
    const int length = static_cast<int>(prefix.size()) + leadingZeros + count;
    const int padding = std::max(0, width - length);
    // The zero flag gives way to - and to a precision.
    const bool padWithZeros = zeros && !left && precision < 0;
    std::string printed;
    if (!left && !padWithZeros) printed.append(padding, ' ');
    printed += prefix;
    if (padWithZeros) printed.append(padding, '0');
    printed.append(leadingZeros, '0');
    for (int i = count - 1; i >= 0; --i) printed += digits[i];
    if (left) printed.append(padding, ' ');
    return printed;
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

/// Whether every %-code of `capability` is of the language and asks for
/// numbers alone, among the first `count` parameters, in the parts a
/// condition passes over too.
bool TakesOnlyNumbers(std::string_view capability, size_t count) {
  for (size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] != '%') continue;
    if (++i == capability.size()) return false;
    const char c = capability[i];
    auto next = [&]() -> char { return i + 1 < capability.size() ? capability[i + 1] : '\0'; };
    if (c == 'p') {
      const char n = next();
      if (n < '1' || n > '9' || static_cast<size_t>(n - '0') > count) return false;
      ++i;
    } else if (c == 'P' || c == 'g') {
      const char n = next();
      if (!((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z'))) return false;
      ++i;
    } else if (c == '\'') {
      if (i + 2 >= capability.size() || capability[i + 2] != '\'') return false;
      i += 2;
    } else if (c == '{') {
      size_t end = i + 1;
      while (end < capability.size() && IsDigit(capability[end])) ++end;
      if (end == i + 1 || end == capability.size() || capability[end] != '}') return false;
      i = end;
    } else if (c != '\0' && std::strchr("%i+-*/m&|^=<>AO!~?te;c", c) != nullptr) {
      // A literal %, the increment, an operator, a part of a condition, a
      // character.
    } else {
      // %[:][flags][width][.precision]conversion, of a number.
      size_t at = i;
      const char* flags = "# ";
      if (capability[at] == ':') ++at, flags = "-# ";
      while (at < capability.size() && capability[at] != '\0' &&
             std::strchr(flags, capability[at]) != nullptr)
        ++at;
      while (at < capability.size() && IsDigit(capability[at])) ++at;
      if (at < capability.size() && capability[at] == '.') {
        ++at;
        while (at < capability.size() && IsDigit(capability[at])) ++at;
      }
      if (at == capability.size() || capability[at] == '\0' ||
          std::strchr("doxX", capability[at]) == nullptr)
        return false;
      i = at;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> ExpandParameters(std::string_view capability,
                                            std::span<const int> parameters) {
  // The whole string is checked first: the terminal libraries look at
  // every part of it, the parts a condition passes over too, for what
  // each parameter is.
  if (!TakesOnlyNumbers(capability, std::min<size_t>(parameters.size(), 9))) return std::nullopt;
  return Expansion(capability, parameters).Run();
}

}  // namespace bookquiz
