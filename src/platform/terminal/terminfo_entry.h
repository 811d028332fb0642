#ifndef BOOKQUIZ_PLATFORM_TERMINAL_TERMINFO_ENTRY_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_TERMINFO_ENTRY_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bookquiz {

/// A compiled terminfo entry (term(5)), read whole from a file's content
/// and checked once: every capability the program asks for is then taken
/// from those bytes.
///
/// A predefined capability is found by its place in the legacy part (the
/// places are the format's, fixed since System V; the ones the program
/// asks for are in a table of terminfo_entry.cc), any other by its name
/// in the extended part.  Absent and cancelled capabilities read as
/// absent.
class CompiledEntry {
 public:
  /// The entry `bytes` holds, or nullopt with `*fault` (where given) set
  /// to what is wrong with it (TerminfoEntryFault).
  static std::optional<CompiledEntry> Read(std::string bytes, std::string_view* fault = nullptr);

  /// A boolean: true where it is there and set.
  bool Flag(std::string_view name) const;
  /// A number, or -1 where it is absent or cancelled.
  int Number(std::string_view name) const;
  /// A string, up to its NUL, or nullopt where it is absent or cancelled.
  std::optional<std::string_view> String(std::string_view name) const;

 private:
  enum class Kind { Boolean, Number, String };
  /// One section of values: where it starts, how many there are.
  struct Section {
    size_t at = 0;
    int count = 0;
  };
  explicit CompiledEntry(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view Parse();
  std::string_view ParseExtended(size_t at);
  /// The index of `name` among the extended capabilities of `kind`, or -1.
  int ExtendedIndex(Kind kind, std::string_view name) const;
  int ShortAt(size_t at) const;
  int NumberAt(size_t at) const;
  std::optional<std::string_view> StringAt(size_t table, size_t tableSize, int offset) const;

  std::string bytes_;
  size_t numberBytes_ = 2;
  Section booleans_, numbers_, strings_;
  size_t tableAt_ = 0, tableSize_ = 0;
  Section extBooleans_, extNumbers_, extStrings_;
  size_t extTableAt_ = 0, extTableSize_ = 0;
  /// Where each extended capability's name is, in the file: the booleans',
  /// then the numbers', then the strings'.
  std::vector<size_t> extNames_;
};

/// What is wrong with the compiled terminfo entry `bytes` (a file's whole
/// content), or "" where it is a whole entry.
///
/// Checked are the format's own rules: in the legacy part, the magic
/// number (0432, or 01036 for 32-bit numbers); the five counts and sizes,
/// none negative, each section within the file; the names ending in a
/// NUL; the byte that aligns the numbers, a NUL; every string offset
/// absent (-1), cancelled (-2), or inside the string table with a NUL
/// before the table's end.  After that, where the file goes on, the
/// extended part, whole and nothing after it: its five counts and sizes
/// (booleans, numbers, strings, items in its table, the table's size),
/// none negative; its sections within the file; its string offsets
/// checked as the legacy ones; the number of items the values and names
/// fill; and every capability's name there, inside the table after the
/// values, ending in a NUL.
std::string_view TerminfoEntryFault(std::string_view bytes);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_TERMINFO_ENTRY_H_
