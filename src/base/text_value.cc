/*
 * Holds counted texts and charges their lengths to one shared counter. Fill takes the bytes and
 * Release gives them back, while a move passes the charge on with the text, so the counter stays
 * the sum of all living lengths.
 */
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
  // SetCapacity may have dropped below the bytes in use; without the min the subtraction would
  // wrap round. With capacity 3 and 5 used, 0 bytes are left.
  if (bytes > storeCapacity - std::min(storeUsed, storeCapacity)) return false;
  storeUsed += bytes;
  return true;
}

void TextStore::Give(size_t bytes) { storeUsed -= bytes; }

bool TextValue::Fill(std::string_view bytes) {
  // The length test comes first, so an over-long text charges nothing.
  if (bytes.size() > kMaxLength || !TextStore::Take(bytes.size())) return false;
  // Must be set before mutableData(), which picks the buffer by it.
  length_ = bytes.size();
  // Not zeroed first: every byte is copied in below.
  if (length_ > kInlineLength) heap_.reset(new char[length_]);
  if (length_ > 0) std::memcpy(mutableData(), bytes.data(), length_);
  return true;
}

std::optional<TextValue> TextValue::TryMake(std::string_view bytes) {
  std::optional<TextValue> text(std::in_place);
  if (!text->Fill(bytes)) text.reset();
  return text;
}

TextValue::TextValue(std::string_view bytes, std::source_location where) {
  if (!Fill(bytes)) ReportFailure(failure::kOutOfStringSpace, where);
}

TextValue::TextValue(const TextValue& other) : TextValue(other.bytes()) {}

TextValue& TextValue::operator=(const TextValue& other) {
  // The copy is made before the old text goes, so both need room at once, and a failure leaves the
  // old one intact.
  if (this != &other) *this = TextValue(other.bytes());
  return *this;
}

TextValue::TextValue(TextValue&& other) noexcept { TakeFrom(other); }

TextValue& TextValue::operator=(TextValue&& other) noexcept {
  if (this != &other) {
    Release();
    TakeFrom(other);
  }
  return *this;
}

// Leaves the counter alone, so this text must hold nothing yet.
void TextValue::TakeFrom(TextValue& other) noexcept {
  length_ = other.length_;
  if (length_ <= kInlineLength)
    std::memcpy(inline_, other.inline_, kInlineLength);  // whole: a fixed-size copy
  else
    heap_ = std::move(other.heap_);
  other.length_ = 0;
}

TextValue::~TextValue() { Release(); }

void TextValue::Release() {
  TextStore::Give(length_);
  heap_.reset();
  length_ = 0;
}

}  // namespace bookquiz
