#include "base/text_value.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"

namespace bookquiz {
namespace {
size_t storeCapacity = TextStore::kDefaultCapacity;
size_t storeUsed = 0;
}  // namespace

size_t TextStore::capacity() { return storeCapacity; }
size_t TextStore::used() { return storeUsed; }
void TextStore::SetCapacity(size_t bytes) { storeCapacity = bytes; }

bool TextStore::Take(size_t bytes) {
  if (bytes > storeCapacity - std::min(storeUsed, storeCapacity)) return false;
  storeUsed += bytes;
  return true;
}

void TextStore::Give(size_t bytes) { storeUsed -= bytes; }

std::optional<TextValue> TextValue::TryMake(std::string_view bytes) {
  if (bytes.size() > kMaxLength || !TextStore::Take(bytes.size())) return std::nullopt;
  TextValue text;
  text.length_ = bytes.size();
  if (text.length_ > 0) {
    text.data_ = std::make_unique<char[]>(text.length_);
    std::memcpy(text.data_.get(), bytes.data(), text.length_);
  }
  return text;
}

TextValue::TextValue(std::string_view bytes, std::source_location where) {
  std::optional<TextValue> made = TryMake(bytes);
  if (!made) ReportFailure(failure::kOutOfStringSpace, where);
  *this = std::move(*made);
}

TextValue::TextValue(const TextValue& other) : TextValue(other.bytes()) {}

TextValue& TextValue::operator=(const TextValue& other) {
  if (this != &other) *this = TextValue(other.bytes());
  return *this;
}

TextValue::TextValue(TextValue&& other) noexcept
    : data_(std::move(other.data_)), length_(other.length_) {
  other.length_ = 0;
}

TextValue& TextValue::operator=(TextValue&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::move(other.data_);
    length_ = other.length_;
    other.length_ = 0;
  }
  return *this;
}

TextValue::~TextValue() { Release(); }

void TextValue::Release() {
  TextStore::Give(length_);
  data_.reset();
  length_ = 0;
}

}  // namespace bookquiz
