// A redirected standard output: the console's text as a byte stream, with
// line feed and carriage return as CR LF and code 0 left out.  Most texts
// hold no line control, so the search for one goes a word at a time.
#include "console/redirected_output.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "platform/platform.h"

namespace bookquiz {
namespace {

/// The eight bytes at `at`, each below 14 marked by its high bit.  The
/// result is nonzero exactly when one of them is below 14, and its lowest
/// mark is the first such byte; the borrow of the subtraction only runs
/// upward, so a byte after that one may be marked wrongly.
uint64_t BytesBelow14(const char* at) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  uint64_t word;
  std::memcpy(&word, at, 8);
  return (word - kOnes * 14) & ~word & kHighs;
}

/// The place of the next byte at or after `from` that a redirected output
/// turns into a line end or leaves out (line feed, carriage return, code
/// 0), or npos.  Eight bytes at a time: a word with no byte below 14 is
/// passed over whole.
size_t NextLineControl(std::string_view bytes, size_t from) {
  auto isLineControl = [](char byte) { return byte == '\n' || byte == '\r' || byte == '\0'; };
  size_t i = from;
  while (i + 8 <= bytes.size()) {
    const uint64_t below14 = BytesBelow14(bytes.data() + i);
    if (below14 == 0) {
      i += 8;
      continue;
    }
    i += static_cast<size_t>(std::countr_zero(below14)) / 8;
    if (isLineControl(bytes[i])) return i;
    ++i;
  }
  for (; i < bytes.size(); ++i)
    if (static_cast<uint8_t>(bytes[i]) < 14 && isLineControl(bytes[i])) return i;
  return std::string_view::npos;
}

/// Whether any byte of `bytes` is below 14 (a line control may be among
/// them).  Eight bytes at a time, the last word overlapping the one before.
bool AnyByteBelow14(std::string_view bytes) {
  const size_t size = bytes.size();
  if (size < 8) {
    for (char byte : bytes)
      if (static_cast<uint8_t>(byte) < 14) return true;
    return false;
  }
  for (size_t i = 0; i + 8 < size; i += 8)
    if (BytesBelow14(bytes.data() + i) != 0) return true;
  return BytesBelow14(bytes.data() + size - 8) != 0;
}

/// WriteRedirected for a text that may hold line controls.
[[gnu::noinline]] void WriteRedirectedLines(std::string_view bytes) {
  Platform& platform = CurrentPlatform();
  ConsoleState& console = Console();
  size_t runStart = 0;
  for (size_t i = NextLineControl(bytes, 0); i != std::string_view::npos;
       i = NextLineControl(bytes, i + 1)) {
    if (i > runStart) platform.WriteStdout(bytes.substr(runStart, i - runStart));
    console.outputColumn += static_cast<int>(i - runStart);
    runStart = i + 1;
    if (bytes[i] != '\0') {
      platform.WriteStdout("\r\n");
      console.outputColumn = 0;
    }
  }
  if (runStart < bytes.size()) platform.WriteStdout(bytes.substr(runStart));
  console.outputColumn += static_cast<int>(bytes.size() - runStart);
}

}  // namespace

void WriteRedirected(std::string_view bytes) {
  // Most texts hold no line control: they go out as they are.
  if (AnyByteBelow14(bytes)) [[unlikely]] {
    WriteRedirectedLines(bytes);
    return;
  }
  Console().outputColumn += static_cast<int>(bytes.size());
  CurrentPlatform().WriteStdout(bytes);
}

}  // namespace bookquiz
