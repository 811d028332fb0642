/*
 * Checks a compiled terminfo entry once, from front to back, and then answers look-ups by name
 * straight from its bytes. Read takes ownership of the bytes and runs Parse, which walks the
 * legacy sections and hands over to ParseExtended if the file goes on; the first rule broken ends
 * the walk with its message, and no entry is returned. Both parsers record positions in the file,
 * not pointers or copies. Flag, Number and String first try the table of fixed places, and search
 * the extended names only for a name that table lacks. They do little checking of their own,
 * because they rely on what the parsers have already proved about offsets and NULs.
 */
#include "platform/terminal/terminfo_entry.h"

#include <cstdint>
#include <utility>

namespace bookquiz {
namespace {

/// The magic numbers: 16-bit numbers, and 32-bit numbers.
constexpr int kMagic16 = 0432;
// The leading zeros make both octal: 0432 is 0x011a, in the file the bytes 1a 01, and 01036 is
// 0x021e, the bytes 1e 02.
constexpr int kMagic32 = 01036;

/// A string offset for a capability the entry does not have, or cancels.
constexpr int kAbsent = -1;
// These two are the only negative offsets CheckString lets through; -3, for example, is a fault.
constexpr int kCancelled = -2;

/// The predefined capabilities the program asks for, at their places in
/// the legacy part's booleans, numbers and strings (the order of term.h,
/// which new capabilities only ever lengthen).  Every other name is looked
/// for among the extended capabilities.
enum class Predefined { Boolean, Number, String };
struct PredefinedCapability {
  std::string_view name;
  Predefined kind;
  // Counted from 0 within the section of its own kind, so the same index can occur under two
  // kinds: 13 is both "colors" and "civis".
  int index;
};
constexpr PredefinedCapability kPredefined[] = {
    {"gn", Predefined::Boolean, 6},    {"hc", Predefined::Boolean, 7},
    {"bce", Predefined::Boolean, 28},  {"colors", Predefined::Number, 13},
    {"csr", Predefined::String, 3},    {"civis", Predefined::String, 13},
    {"cnorm", Predefined::String, 16}, {"kdch1", Predefined::String, 59},
    {"kcud1", Predefined::String, 61}, {"kf1", Predefined::String, 66},
    {"kf10", Predefined::String, 67},  {"kf2", Predefined::String, 68},
    {"kf3", Predefined::String, 69},   {"kf4", Predefined::String, 70},
    {"kf5", Predefined::String, 71},   {"kf6", Predefined::String, 72},
    {"kf7", Predefined::String, 73},   {"kf8", Predefined::String, 74},
    {"kf9", Predefined::String, 75},   {"khome", Predefined::String, 76},
    {"kich1", Predefined::String, 77}, {"kcub1", Predefined::String, 79},
    {"knp", Predefined::String, 81},   {"kpp", Predefined::String, 82},
    {"kcuf1", Predefined::String, 83}, {"kcuu1", Predefined::String, 87},
    {"rmkx", Predefined::String, 88},  {"smkx", Predefined::String, 89},
    {"dl", Predefined::String, 106},   {"indn", Predefined::String, 109},
    {"il", Predefined::String, 110},   {"ka1", Predefined::String, 139},
    {"ka3", Predefined::String, 140},  {"kb2", Predefined::String, 141},
    {"kc1", Predefined::String, 142},  {"kc3", Predefined::String, 143},
    {"kcbt", Predefined::String, 148}, {"kend", Predefined::String, 164},
    {"kent", Predefined::String, 165}, {"kf11", Predefined::String, 216},
    {"kf12", Predefined::String, 217},
};

// A linear search by exact name. A null result is what sends the caller on to the extended names.
const PredefinedCapability* FindPredefined(std::string_view name) {
  for (const PredefinedCapability& capability : kPredefined)
    if (capability.name == name) return &capability;
  return nullptr;
}

/// The file, read front to back.
class Cursor {
 public:
  Cursor(std::string_view bytes, size_t at) : bytes_(bytes), at_(at) {}

  /// Where the next `count` bytes begin, or nullopt where the file holds
  /// fewer; they are then passed.
  std::optional<size_t> Take(size_t count) {
    // Compares with what is left instead of adding to at_, so a large count cannot wrap around. It
    // relies on at_ never passing the end, which holds as long as the starting position is within
    // the bytes. A failed Take leaves the cursor where it was.
    if (count > bytes_.size() - at_) return std::nullopt;
    const size_t start = at_;
    at_ += count;
    return start;
  }
  size_t Left() const { return bytes_.size() - at_; }
  size_t At() const { return at_; }

 private:
  std::string_view bytes_;
  size_t at_;
};

/// The little-endian signed short at `at`.
int Short(std::string_view bytes, size_t at) {
  const auto low = static_cast<uint8_t>(bytes[at]);
  const auto high = static_cast<uint8_t>(bytes[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

/// Whether the byte that keeps the next section on an even offset is
/// there and a NUL, where `sectionEnd` is odd; "" or the fault.
std::string_view TakeAlignment(std::string_view bytes, Cursor& cursor, int sectionEnd,
                               std::string_view fault) {
  // The parity of `sectionEnd` stands for that of the file position, so callers may leave out
  // whatever comes before it with an even length, such as the 12-byte header.
  if (sectionEnd % 2 == 0) return "";
  const std::optional<size_t> pad = cursor.Take(1);
  if (!pad || bytes[*pad] != '\0') return fault;
  return "";
}

/// Whether string offset `offset` is absent, cancelled or a string inside
/// the table of `tableSize` bytes at `table` that ends in a NUL there; ""
/// or the fault.
std::string_view CheckString(std::string_view bytes, size_t table, size_t tableSize, int offset) {
  if (offset == kAbsent || offset == kCancelled) return "";
  if (offset < 0 || static_cast<size_t>(offset) >= tableSize)
    return "a string starts outside its table";
  // The search is cut at the table's end, so a NUL that lies beyond the table does not count.
  // StringAt depends on this, as it looks for the NUL without such a limit.
  if (bytes.substr(table + static_cast<size_t>(offset), tableSize - static_cast<size_t>(offset))
          .find('\0') == std::string_view::npos)
    return "a string has no NUL before its table's end";
  return "";
}

}  // namespace

std::optional<CompiledEntry> CompiledEntry::Read(std::string bytes, std::string_view* fault) {
  CompiledEntry entry{std::move(bytes)};
  // Every fault is a string literal, so the view outlives both the entry and its bytes.
  const std::string_view found = entry.Parse();
  if (fault != nullptr) *fault = found;
  if (!found.empty()) return std::nullopt;
  // The entry is moved into the result here. Its sections are kept as offsets because views into
  // bytes_ could dangle after the move, when a short string is stored inside the object itself.
  return entry;
}

int CompiledEntry::ShortAt(size_t at) const { return Short(bytes_, at); }

int CompiledEntry::NumberAt(size_t at) const {
  if (numberBytes_ == 2) return ShortAt(at);
  uint32_t value = 0;
  // Each byte is widened to unsigned before the shift, so the top one cannot overflow a signed
  // int. The bytes 70 11 01 00 give 0x00011170, which is 70000.
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(bytes_[at + i])} << (8 * i);
  return static_cast<int32_t>(value);
}

std::optional<std::string_view> CompiledEntry::StringAt(size_t table, size_t tableSize,
                                                        int offset) const {
  // A negative offset, absent or cancelled, becomes nullopt here, which is why the callers pass on
  // what ShortAt gives them unchecked.
  if (offset < 0 || static_cast<size_t>(offset) >= tableSize) return std::nullopt;
  const std::string_view rest =
      std::string_view(bytes_).substr(table + static_cast<size_t>(offset));
  return rest.substr(0, rest.find('\0'));
}

std::string_view CompiledEntry::Parse() {
  const std::string_view bytes = bytes_;
  Cursor cursor(bytes, 0);
  const std::optional<size_t> header = cursor.Take(12);
  if (!header) return "the header is cut short";
  const int magic = Short(bytes, 0);
  if (magic != kMagic16 && magic != kMagic32) return "not a compiled terminfo entry";
  // Must be set before any number is measured or read, as the sections after the numbers are
  // located by this width. It holds for the extended numbers too.
  numberBytes_ = magic == kMagic32 ? 4 : 2;
  const int namesSize = Short(bytes, 2);
  const int booleans = Short(bytes, 4);
  const int numbers = Short(bytes, 6);
  const int strings = Short(bytes, 8);
  const int tableSize = Short(bytes, 10);
  if (namesSize < 0 || booleans < 0 || numbers < 0 || strings < 0 || tableSize < 0)
    return "a count or size is negative";
  const std::optional<size_t> names = cursor.Take(static_cast<size_t>(namesSize));
  if (!names) return "the names run past the end";
  // The test for zero comes first: with no names, the index would fall on the header's last byte.
  if (namesSize == 0 || bytes[*names + static_cast<size_t>(namesSize) - 1] != '\0')
    return "the names do not end in a NUL";
  const std::optional<size_t> flags = cursor.Take(static_cast<size_t>(booleans));
  if (!flags) return "the booleans run past the end";
  booleans_ = {*flags, booleans};
  if (std::string_view fault =
          TakeAlignment(bytes, cursor, namesSize + booleans, "the numbers are not aligned");
      !fault.empty())
    return fault;
  // The width decides where everything after it starts: 14 numbers take 28 bytes in one format and
  // 56 in the other.
  const std::optional<size_t> values = cursor.Take(static_cast<size_t>(numbers) * numberBytes_);
  if (!values) return "the numbers run past the end";
  numbers_ = {*values, numbers};
  const std::optional<size_t> offsets = cursor.Take(static_cast<size_t>(strings) * 2);
  if (!offsets) return "the string offsets run past the end";
  strings_ = {*offsets, strings};
  const std::optional<size_t> table = cursor.Take(static_cast<size_t>(tableSize));
  if (!table) return "the string table runs past the end";
  tableAt_ = *table;
  tableSize_ = static_cast<size_t>(tableSize);
  // The offsets can be checked only now that the table's place and size are known. Every one is
  // checked, including those the program has no name for.
  for (int i = 0; i < strings; ++i)
    if (std::string_view fault = CheckString(bytes, tableAt_, tableSize_,
                                             Short(bytes, *offsets + 2 * static_cast<size_t>(i)));
        !fault.empty())
      return fault;

  // A file may end right after the string table; the extended sections then keep their count of 0,
  // and each search of them finds nothing.
  if (cursor.Left() == 0) return "";
  if (std::string_view fault =
          TakeAlignment(bytes, cursor, tableSize, "the extended part is not aligned");
      !fault.empty())
    return fault;
  // Only the alignment byte was left, which also counts as an entry without an extended part.
  if (cursor.Left() == 0) return "";
  return ParseExtended(cursor.At());
}

std::string_view CompiledEntry::ParseExtended(size_t at) {
  const std::string_view bytes = bytes_;
  Cursor cursor(bytes, at);
  const std::optional<size_t> header = cursor.Take(10);
  if (!header) return "the extended header is cut short";
  const int booleans = Short(bytes, *header);
  const int numbers = Short(bytes, *header + 2);
  const int strings = Short(bytes, *header + 4);
  const int items = Short(bytes, *header + 6);
  const int tableSize = Short(bytes, *header + 8);
  if (booleans < 0 || numbers < 0 || strings < 0 || items < 0 || tableSize < 0)
    return "an extended count or size is negative";
  // Every extended capability has a name in the table, after the values.
  const int names = booleans + numbers + strings;

  const std::optional<size_t> flags = cursor.Take(static_cast<size_t>(booleans));
  if (!flags) return "the extended booleans run past the end";
  if (std::string_view fault =
          TakeAlignment(bytes, cursor, booleans, "the extended numbers are not aligned");
      !fault.empty())
    return fault;
  const std::optional<size_t> values = cursor.Take(static_cast<size_t>(numbers) * numberBytes_);
  if (!values) return "the extended numbers run past the end";
  // One run of offsets holds two lists: first one per string value, then one per name. With 3
  // strings among 6 capabilities that is 9 offsets, or 18 bytes.
  const std::optional<size_t> offsets = cursor.Take(static_cast<size_t>(strings + names) * 2);
  if (!offsets) return "the extended offsets run past the end";
  const std::optional<size_t> table = cursor.Take(static_cast<size_t>(tableSize));
  if (!table) return "the extended string table runs past the end";
  if (cursor.Left() != 0) return "bytes follow the extended part";
  const size_t size = static_cast<size_t>(tableSize);

  // The names follow the values, each value with its NUL.
  size_t namesStart = 0;
  int present = 0;
  for (int i = 0; i < strings; ++i) {
    const int offset = Short(bytes, *offsets + 2 * static_cast<size_t>(i));
    if (std::string_view fault = CheckString(bytes, *table, size, offset); !fault.empty())
      return fault;
    // An absent or cancelled string takes no room in the table and is not counted as an item,
    // though its name still is.
    if (offset < 0) continue;
    // StringAt has a value here, since the offset has passed CheckString and is not negative.
    // Values of 4 and 2 characters take 5 and 3 bytes, so the names start at 8.
    namesStart += StringAt(*table, size, offset)->size() + 1;
    ++present;
  }
  // With 3 strings, one of them cancelled, 2 booleans and 1 number, there are 2 values and 6
  // names, so `items` must be 8.
  if (items != present + names) return "the extended item count is not the values and names there";
  // Without this, `size - namesStart` below could wrap around to a huge size and let offsets
  // outside the table pass.
  if (namesStart > size) return "an extended name starts outside its table";
  extNames_.reserve(static_cast<size_t>(names));
  for (int i = 0; i < names; ++i) {
    const int offset = Short(bytes, *offsets + 2 * static_cast<size_t>(strings + i));
    // Tested before CheckString, which accepts -1 and -2: a value may be missing, a name may not.
    if (offset < 0) return "an extended capability has no name";
    if (std::string_view fault = CheckString(bytes, *table + namesStart, size - namesStart, offset);
        !fault.empty())
      return fault == "a string starts outside its table"
                 ? "an extended name starts outside its table"
                 : "an extended name has no NUL";
    // Name offsets count from namesStart, not from the table's start. What is stored is the
    // position in the whole file, ready for ExtendedIndex.
    extNames_.push_back(*table + namesStart + static_cast<size_t>(offset));
  }
  extBooleans_ = {*flags, booleans};
  extNumbers_ = {*values, numbers};
  extStrings_ = {*offsets, strings};
  extTableAt_ = *table;
  extTableSize_ = size;
  return "";
}

int CompiledEntry::ExtendedIndex(Kind kind, std::string_view name) const {
  size_t first = 0, count = static_cast<size_t>(extBooleans_.count);
  // Skips the names of the kinds that come before. With 3 booleans, 2 numbers and 4 strings,
  // numbers start at name 3 and strings at name 5. The index returned counts within the kind, so
  // it also fits that kind's section of values.
  if (kind != Kind::Boolean) first = count, count = static_cast<size_t>(extNumbers_.count);
  if (kind == Kind::String) first += count, count = static_cast<size_t>(extStrings_.count);
  for (size_t i = 0; i < count; ++i) {
    // The name up to its NUL (or the file's end) is `name`.
    const std::string_view rest = std::string_view(bytes_).substr(extNames_[first + i]);
    // The NUL test keeps a longer name from matching by its beginning: asking for "Tc" must not
    // find "Tcx". If a name occurs twice within a kind, the first one counts.
    if (rest.starts_with(name) && (rest.size() == name.size() || rest[name.size()] == '\0'))
      return static_cast<int>(i);
  }
  return -1;
}

bool CompiledEntry::Flag(std::string_view name) const {
  if (const PredefinedCapability* predefined = FindPredefined(name)) {
    // An entry may hold fewer booleans than the table's index needs: "bce" at 28 is there only if
    // the count is at least 29. A predefined name of another kind gives false without a search of
    // the extended part.
    return predefined->kind == Predefined::Boolean && predefined->index < booleans_.count &&
           bytes_[booleans_.at + static_cast<size_t>(predefined->index)] == 1;
  }
  const int index = ExtendedIndex(Kind::Boolean, name);
  return index >= 0 && bytes_[extBooleans_.at + static_cast<size_t>(index)] == 1;
}

int CompiledEntry::Number(std::string_view name) const {
  int value = -1;
  if (const PredefinedCapability* predefined = FindPredefined(name)) {
    if (predefined->kind == Predefined::Number && predefined->index < numbers_.count)
      value = NumberAt(numbers_.at + static_cast<size_t>(predefined->index) * numberBytes_);
  } else if (const int index = ExtendedIndex(Kind::Number, name); index >= 0) {
    value = NumberAt(extNumbers_.at + static_cast<size_t>(index) * numberBytes_);
  }
  // Turns -2, and any other negative value, into the one answer for "not there".
  return value < 0 ? -1 : value;
}

std::optional<std::string_view> CompiledEntry::String(std::string_view name) const {
  if (const PredefinedCapability* predefined = FindPredefined(name)) {
    if (predefined->kind != Predefined::String || predefined->index >= strings_.count)
      return std::nullopt;
    // The view points into bytes_, so it must not be used once this entry is gone.
    return StringAt(tableAt_, tableSize_,
                    ShortAt(strings_.at + 2 * static_cast<size_t>(predefined->index)));
  }
  const int index = ExtendedIndex(Kind::String, name);
  if (index < 0) return std::nullopt;
  return StringAt(extTableAt_, extTableSize_,
                  ShortAt(extStrings_.at + 2 * static_cast<size_t>(index)));
}

std::string_view TerminfoEntryFault(std::string_view bytes) {
  std::string_view fault;
  // Read needs bytes of its own, hence the copy. The entry is dropped at once, and only the
  // message is kept.
  CompiledEntry::Read(std::string(bytes), &fault);
  return fault;
}

}  // namespace bookquiz
