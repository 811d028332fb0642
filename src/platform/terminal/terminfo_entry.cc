#include "platform/terminal/terminfo_entry.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// For the number of predefined capabilities the library holds (BOOLCOUNT,
// NUMCOUNT, STRCOUNT).  term.h defines a macro for every capability name:
// it comes last.
#include <term.h>

namespace bookquiz {
namespace {

/// The magic numbers: 16-bit numbers, and 32-bit numbers.
constexpr int kMagic16 = 0432;
constexpr int kMagic32 = 01036;

/// The longest names section the library reads whole.  It reads no more
/// of a longer one and takes the rest for the booleans.
constexpr int kMaxNamesBytes = 512;

/// A string offset for a capability the entry does not have, or cancels.
constexpr int kAbsent = -1;
constexpr int kCancelled = -2;

/// The file, read front to back as the library reads it.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : rest_(bytes) {}

  /// The next `count` bytes, or nullopt where the file holds fewer.
  std::optional<std::string_view> Take(size_t count) {
    if (count > rest_.size()) return std::nullopt;
    std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }
  size_t Left() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

/// The `index`th little-endian signed short of `bytes`.
int Short(std::string_view bytes, size_t index) {
  const auto low = static_cast<uint8_t>(bytes[2 * index]);
  const auto high = static_cast<uint8_t>(bytes[2 * index + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

/// Whether the byte that keeps the next section on an even offset is
/// there and a NUL, where `sectionEnd` is odd; "" or the fault.
std::string_view TakeAlignment(Cursor& cursor, int sectionEnd, std::string_view fault) {
  if (sectionEnd % 2 == 0) return "";
  const std::optional<std::string_view> pad = cursor.Take(1);
  if (!pad || (*pad)[0] != '\0') return fault;
  return "";
}

/// A string table, and where its last NUL is: a string inside the table
/// ends in a NUL there where it starts at or before that one.
struct Table {
  explicit Table(std::string_view bytes) : bytes(bytes), lastNul(bytes.rfind('\0')) {}
  std::string_view bytes;
  size_t lastNul;
};

/// Whether string offset `offset` is absent, cancelled or a string inside
/// `table` that ends in a NUL there; "" or the fault.
std::string_view CheckString(int offset, const Table& table) {
  if (offset == kAbsent || offset == kCancelled) return "";
  if (offset < 0 || static_cast<size_t>(offset) >= table.bytes.size())
    return "a string starts outside its table";
  if (table.lastNul == std::string_view::npos || static_cast<size_t>(offset) > table.lastNul)
    return "a string has no NUL before its table's end";
  return "";
}

/// The extended part, after the legacy part and its alignment byte.
std::string_view ExtendedFault(Cursor& cursor, size_t numberBytes) {
  const std::optional<std::string_view> header = cursor.Take(10);
  if (!header) return "the extended header is cut short";
  const int booleans = Short(*header, 0);
  const int numbers = Short(*header, 1);
  const int strings = Short(*header, 2);
  const int items = Short(*header, 3);
  const int tableSize = Short(*header, 4);
  if (booleans < 0 || numbers < 0 || strings < 0 || items < 0 || tableSize < 0)
    return "an extended count or size is negative";
  // Every extended capability has a name in the table, after the values.
  const int names = booleans + numbers + strings;
  // The library's copy of an entry without extended capabilities shares
  // the table with the original, and both are freed.
  if (names == 0 && tableSize != 0) return "an extended table without extended capabilities";

  if (!cursor.Take(static_cast<size_t>(booleans))) return "the extended booleans run past the end";
  if (std::string_view fault = TakeAlignment(cursor, booleans, "the extended numbers are not aligned");
      !fault.empty())
    return fault;
  if (!cursor.Take(static_cast<size_t>(numbers) * numberBytes))
    return "the extended numbers run past the end";
  const std::optional<std::string_view> offsets =
      cursor.Take(static_cast<size_t>(strings + names) * 2);
  if (!offsets) return "the extended offsets run past the end";
  const std::optional<std::string_view> tableBytes = cursor.Take(static_cast<size_t>(tableSize));
  if (!tableBytes) return "the extended string table runs past the end";
  const Table table(*tableBytes);
  if (cursor.Left() != 0) return "bytes follow the extended part";

  // The library finds the names after the values: past as many bytes as
  // the values there are, each with its NUL.
  size_t namesStart = 0;
  int values = 0;
  for (int i = 0; i < strings; ++i) {
    const int offset = Short(*offsets, static_cast<size_t>(i));
    if (std::string_view fault = CheckString(offset, table); !fault.empty()) return fault;
    if (offset < 0) continue;
    namesStart += table.bytes.substr(static_cast<size_t>(offset)).find('\0') + 1;
    ++values;
  }
  if (items != values + names) return "the extended item count is not the values and names there";
  // The library copies the values as the table's first strings, one after
  // another, as many as there are extended strings (an empty one ends
  // them), without looking where the table ends.
  for (int i = 0, at = 0; i < strings; ++i) {
    const size_t nul = table.bytes.find('\0', static_cast<size_t>(at));
    if (nul == std::string_view::npos)
      return "the extended table holds fewer strings than the entry's extended strings";
    if (nul == static_cast<size_t>(at)) break;
    at = static_cast<int>(nul) + 1;
  }
  if (namesStart > table.bytes.size()) return "an extended name starts outside its table";
  const Table nameTable(table.bytes.substr(namesStart));
  for (int i = 0; i < names; ++i) {
    const int offset = Short(*offsets, static_cast<size_t>(strings + i));
    if (offset < 0) return "an extended capability has no name";
    if (std::string_view fault = CheckString(offset, nameTable); !fault.empty())
      return fault == "a string starts outside its table" ? "an extended name starts outside its table"
                                                          : "an extended name has no NUL";
  }
  return "";
}

}  // namespace

std::string_view TerminfoEntryFault(std::string_view bytes) {
  Cursor cursor(bytes);
  const std::optional<std::string_view> header = cursor.Take(12);
  if (!header) return "the header is cut short";
  const int magic = Short(*header, 0);
  if (magic != kMagic16 && magic != kMagic32) return "not a compiled terminfo entry";
  const size_t numberBytes = magic == kMagic32 ? 4 : 2;
  const int namesSize = Short(*header, 1);
  const int booleans = Short(*header, 2);
  const int numbers = Short(*header, 3);
  const int strings = Short(*header, 4);
  const int tableSize = Short(*header, 5);
  if (namesSize < 0 || booleans < 0 || numbers < 0 || strings < 0 || tableSize < 0)
    return "a count or size is negative";
  if (booleans > BOOLCOUNT || numbers > NUMCOUNT || strings > STRCOUNT)
    return "more capabilities than the library knows";
  // The library reads the string table only with strings: it would read
  // the table as what follows it.
  if (strings == 0 && tableSize != 0) return "a string table without strings";
  if (namesSize > kMaxNamesBytes) return "the names are longer than the library reads";
  const std::optional<std::string_view> names = cursor.Take(static_cast<size_t>(namesSize));
  if (!names) return "the names run past the end";
  if (names->empty() || names->back() != '\0') return "the names do not end in a NUL";
  if (!cursor.Take(static_cast<size_t>(booleans))) return "the booleans run past the end";
  if (std::string_view fault =
          TakeAlignment(cursor, namesSize + booleans, "the numbers are not aligned");
      !fault.empty())
    return fault;
  if (!cursor.Take(static_cast<size_t>(numbers) * numberBytes)) return "the numbers run past the end";
  const std::optional<std::string_view> offsets = cursor.Take(static_cast<size_t>(strings) * 2);
  if (!offsets) return "the string offsets run past the end";
  const std::optional<std::string_view> tableBytes = cursor.Take(static_cast<size_t>(tableSize));
  if (!tableBytes) return "the string table runs past the end";
  const Table table(*tableBytes);
  for (int i = 0; i < strings; ++i)
    if (std::string_view fault = CheckString(Short(*offsets, static_cast<size_t>(i)), table);
        !fault.empty())
      return fault;

  if (cursor.Left() == 0) return "";
  if (std::string_view fault =
          TakeAlignment(cursor, tableSize, "the extended part is not aligned");
      !fault.empty())
    return fault;
  if (cursor.Left() == 0) return "";
  return ExtendedFault(cursor, numberBytes);
}

}  // namespace bookquiz
