// Fuzzes the local time reader: an input whose first byte is even is a
// zone file's contents, read and checked as the program reads one; an odd
// one is the rest taken as a TZ rule.  The local time is then worked out
// at instants across the range a clock can show and those the input's
// last bytes name, under AddressSanitizer: a read outside the file's
// tables crashes here.  A rule's offsets are within 24:59:59 of UTC, its
// daylight time's an hour more when it has none of its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "invariant.h"
#include "platform/terminal/local_time.h"

namespace {

constexpr const char* kInvariantOwner = "local_time";

bookquiz::LocalZone zone;

int64_t Instant(const uint8_t* data, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8 && i < size; ++i) value = value << 8 | data[size - 1 - i];
  return static_cast<int64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int64_t named = Instant(data, size);
  const int64_t instants[] = {
      INT64_MIN / 4, -5364662400,       -1, 0, 1, 1700000000, 4102444800, INT64_MAX / 4,
      named / 4,     named % 4102444800};
  if (data[0] % 2 == 0) {
    zone.LoadFileData(data + 1, size - 1);
    for (int64_t instant : instants) zone.At(instant);
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  bookquiz::ZoneRule rule;
  rule.Parse(text.c_str());
  constexpr int64_t kFarthest = 25 * 3600 + 59 * 60 + 59;
  for (int64_t instant : instants) {
    const int64_t offset = rule.At(instant).utcOffset;
    EXPECT(offset >= -kFarthest && offset <= kFarthest);
  }
  return 0;
}
