#ifndef BOOKQUIZ_BASE_TEXT_VALUE_H_
#define BOOKQUIZ_BASE_TEXT_VALUE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace bookquiz {

/// The program's text storage: a fixed number of bytes shared by every
/// TextValue alive.  Making a text takes its length from the store,
/// releasing it gives the bytes back.
class TextStore {
 public:
  /// What is left of the 64 KB data area once the variables, constants and
  /// the 2048-byte stack have their room.
  static constexpr size_t kDefaultCapacity = 65536 - 2048 - 1024;

  static size_t capacity();
  static size_t used();
  /// For tests: a smaller (or the default) store.  Texts alive keep their
  /// bytes counted.
  static void SetCapacity(size_t bytes);

 private:
  friend class TextValue;
  static bool Take(size_t bytes);
  static void Give(size_t bytes);
};

/// A counted string of 0 to 32767 code page 437 bytes held in the text
/// storage.  Copying makes a new text (and may run out of space); moving
/// hands the bytes over without copying them.
class TextValue {
 public:
  static constexpr size_t kMaxLength = 32767;

  TextValue() = default;
  /// A new text; when the store cannot hold it the run ends with
  /// "Out of string space".
  explicit TextValue(std::string_view bytes,
                     std::source_location where = std::source_location::current());
  /// A new text, or nothing when the store cannot hold it.
  static std::optional<TextValue> TryMake(std::string_view bytes);
  /// A new text of `bytes` with every byte put through `map`; as the
  /// constructor when the store cannot hold it.
  template <typename ByteMap>
  static TextValue Mapped(std::string_view bytes, ByteMap map,
                          std::source_location where = std::source_location::current()) {
    TextValue text(bytes, where);
    char* data = text.mutableData();
    for (size_t i = 0; i < text.length_; ++i)
      data[i] = static_cast<char>(map(static_cast<unsigned char>(data[i])));
    return text;
  }

  TextValue(const TextValue& other);
  TextValue& operator=(const TextValue& other);
  TextValue(TextValue&& other) noexcept;
  TextValue& operator=(TextValue&& other) noexcept;
  ~TextValue();

  size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string_view bytes() const { return {data(), length_}; }
  unsigned char operator[](size_t i) const { return static_cast<unsigned char>(data()[i]); }

 private:
  /// Texts up to this long keep their bytes in the value itself instead
  /// of a block of their own; the store counts them all the same.
  static constexpr size_t kInlineLength = 16;

  const char* data() const { return length_ <= kInlineLength ? inline_ : heap_.get(); }
  char* mutableData() { return length_ <= kInlineLength ? inline_ : heap_.get(); }
  /// Makes this empty text hold a copy of `bytes`, or returns false when
  /// the store cannot hold it.
  bool Fill(std::string_view bytes);
  /// Takes over the bytes of `other`, which is left empty.
  void TakeFrom(TextValue& other) noexcept;
  void Release();

  size_t length_ = 0;
  std::unique_ptr<char[]> heap_;
  char inline_[kInlineLength] = {};
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_BASE_TEXT_VALUE_H_
