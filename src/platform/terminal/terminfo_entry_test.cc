#include "platform/terminal/terminfo_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal/terminal_description.h"

// For the library's current terminal.  term.h defines a macro for every
// capability name: it comes last.
#include <term.h>

namespace bookquiz {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

int ShortAt(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                                    static_cast<uint8_t>(bytes[at + 1]) << 8));
}

void SetShort(std::string& bytes, size_t at, int value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

/// Where the sections of a compiled entry begin, from its header (as
/// term(5) lays them out): the places the corruptions below change.
struct Layout {
  explicit Layout(const std::string& bytes) {
    numberBytes = ShortAt(bytes, 0) == 01036 ? 4 : 2;
    namesSize = ShortAt(bytes, 2);
    const int booleans = ShortAt(bytes, 4), numbers = ShortAt(bytes, 6);
    strings = ShortAt(bytes, 8);
    tableSize = ShortAt(bytes, 10);
    booleansAt = 12 + namesSize;
    alignmentAt = booleansAt + booleans;
    numbersAt = alignmentAt + (namesSize + booleans) % 2;
    offsetsAt = numbersAt + numbers * numberBytes;
    tableAt = offsetsAt + strings * 2;
    extendedAt = tableAt + tableSize + tableSize % 2;
    if (extendedAt + 10 > bytes.size()) return;
    extBooleans = ShortAt(bytes, extendedAt);
    const int extNumbers = ShortAt(bytes, extendedAt + 2);
    extStrings = ShortAt(bytes, extendedAt + 4);
    extTableSize = ShortAt(bytes, extendedAt + 8);
    extNames = extBooleans + extNumbers + extStrings;
    extNumbersAt = extendedAt + 10 + extBooleans + extBooleans % 2;
    extOffsetsAt = extNumbersAt + extNumbers * numberBytes;
    extNameOffsetsAt = extOffsetsAt + extStrings * 2;
    extTableAt = extNameOffsetsAt + extNames * 2;
  }
  size_t numberBytes, namesSize, booleansAt, alignmentAt, numbersAt, offsetsAt, tableAt,
      extendedAt;
  int strings, tableSize;
  int extBooleans = 0, extStrings = 0, extNames = 0, extTableSize = 0;
  size_t extNumbersAt = 0, extOffsetsAt = 0, extNameOffsetsAt = 0, extTableAt = 0;
};

/// The entries of the system's terminfo database.
std::vector<std::filesystem::path> SystemEntries() {
  std::vector<std::filesystem::path> entries;
  for (const char* root : {"/usr/share/terminfo", "/lib/terminfo"}) {
    if (!std::filesystem::is_directory(root)) continue;
    for (const auto& file : std::filesystem::recursive_directory_iterator(root))
      if (file.is_regular_file()) entries.push_back(file.path());
  }
  return entries;
}

std::filesystem::path SystemEntry(const std::string& term) {
  for (const char* root : {"/usr/share/terminfo", "/lib/terminfo"}) {
    const std::filesystem::path path = std::filesystem::path(root) / term.substr(0, 1) / term;
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

/// Every entry the system's database holds (ncurses-base, ncurses-term:
/// some 2800, legacy and 32-bit numbers, with and without extended
/// capabilities, cancelled strings without a string table) is whole.
TEST(TerminfoEntryTest, EveryEntryOfTheSystemIsWhole) {
  const std::vector<std::filesystem::path> entries = SystemEntries();
  ASSERT_GT(entries.size(), 2000u) << "ncurses-term is installed";
  int wide = 0;
  for (const std::filesystem::path& path : entries) {
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(TerminfoEntryFault(bytes), "") << path;
    wide += ShortAt(bytes, 0) == 01036;
  }
  EXPECT_GT(wide, 0) << "some with 32-bit numbers";
}

/// A broken entry's first fault, for each check: the entry changed in one
/// place.  xterm-kitty has every optional part: the byte aligning the
/// numbers, an odd string table and so the byte aligning the extended
/// part, an odd number of extended booleans and the byte after them.
TEST(TerminfoEntryTest, EachBrokenPartIsTheFault) {
  const std::string kitty = ReadFile(SystemEntry("xterm-kitty"));
  const Layout k(kitty);
  ASSERT_EQ(TerminfoEntryFault(kitty), "");
  ASSERT_EQ(k.numbersAt, k.alignmentAt + 1) << "numbers aligned";
  ASSERT_EQ(k.tableSize % 2, 1) << "extended part aligned";
  ASSERT_EQ(k.extBooleans % 2, 1) << "extended numbers aligned";
  ASSERT_GT(k.extStrings, 0);

  using Change = std::function<void(std::string&)>;
  struct Case {
    const char* fault;
    Change change;
  };
  const Case cases[] = {
      {"the header is cut short", [](std::string& e) { e.resize(11); }},
      {"not a compiled terminfo entry", [](std::string& e) { SetShort(e, 0, 0433); }},
      {"a count or size is negative", [](std::string& e) { SetShort(e, 10, -3); }},
      {"a count or size is negative", [](std::string& e) { SetShort(e, 2, -1); }},
      {"more capabilities than the library knows", [](std::string& e) { SetShort(e, 8, 415); }},
      {"more capabilities than the library knows", [](std::string& e) { SetShort(e, 4, 45); }},
      // The library would take the table for the extended part.
      {"a string table without strings", [](std::string& e) { SetShort(e, 8, 0); }},
      {"the names are longer than the library reads", [](std::string& e) { SetShort(e, 2, 513); }},
      {"the names run past the end", [](std::string& e) { e.resize(20); }},
      {"the names do not end in a NUL", [&](std::string& e) { e[k.booleansAt - 1] = 'x'; }},
      {"the names do not end in a NUL", [](std::string& e) { SetShort(e, 2, 0); }},
      {"the booleans run past the end", [&](std::string& e) { e.resize(k.alignmentAt - 1); }},
      {"the numbers are not aligned", [&](std::string& e) { e[k.alignmentAt] = 1; }},
      {"the numbers run past the end", [&](std::string& e) { e.resize(k.offsetsAt - 1); }},
      {"the string offsets run past the end", [&](std::string& e) { e.resize(k.tableAt - 1); }},
      {"the string table runs past the end",
       [&](std::string& e) { e.resize(k.tableAt + k.tableSize - 1); }},
      {"the string table runs past the end", [&](std::string& e) { SetShort(e, 10, 0x7ff0); }},
      {"a string starts outside its table",
       [&](std::string& e) { SetShort(e, k.offsetsAt, k.tableSize); }},
      {"a string starts outside its table", [&](std::string& e) { SetShort(e, k.offsetsAt, -3); }},
      {"a string has no NUL before its table's end",
       [&](std::string& e) { e[k.tableAt + k.tableSize - 1] = 'x'; }},
      {"the extended part is not aligned", [&](std::string& e) { e[k.extendedAt - 1] = 1; }},
      {"the extended header is cut short", [&](std::string& e) { e.resize(k.extendedAt + 9); }},
      {"an extended count or size is negative",
       [&](std::string& e) { SetShort(e, k.extendedAt + 8, -1); }},
      {"an extended table without extended capabilities",
       [&](std::string& e) {
         e.resize(k.extendedAt);
         e += std::string("\0\0\0\0\0\0\0\0\2\0ab", 12);
       }},
      {"the extended booleans run past the end",
       [&](std::string& e) { SetShort(e, k.extendedAt, 0x7000); }},
      {"the extended numbers are not aligned", [&](std::string& e) { e[k.extNumbersAt - 1] = 1; }},
      {"the extended numbers run past the end",
       [&](std::string& e) { SetShort(e, k.extendedAt + 2, 0x7000); }},
      {"the extended offsets run past the end",
       [&](std::string& e) { e.resize(k.extTableAt - 1); }},
      {"the extended string table runs past the end", [](std::string& e) { e.pop_back(); }},
      {"bytes follow the extended part", [](std::string& e) { e.push_back('\0'); }},
      {"a string starts outside its table",
       [&](std::string& e) { SetShort(e, k.extOffsetsAt, k.extTableSize); }},
      {"the extended item count is not the values and names there",
       [&](std::string& e) { SetShort(e, k.extendedAt + 6, ShortAt(e, k.extendedAt + 6) - 1); }},
      // The library copies as many strings from the table's start as there
      // are extended strings, however many NULs the table has.
      {"the extended table holds fewer strings than the entry's extended strings",
       [&](std::string& e) {
         for (size_t at = k.extTableAt; at + 1 < e.size(); ++at)
           if (e[at] == '\0') e[at] = 'x';
       }},
      // The library takes a name that is not there as a null pointer, and
      // compares it with the capability asked for.
      {"an extended capability has no name",
       [&](std::string& e) { SetShort(e, k.extNameOffsetsAt, -1); }},
      // It looks for the names after the values, and as far past the
      // table's end as the values take.
      {"an extended name starts outside its table",
       [&](std::string& e) { SetShort(e, k.extNameOffsetsAt, k.extTableSize - 1); }},
      {"an extended name has no NUL", [](std::string& e) { e.back() = 'x'; }},
  };
  for (const Case& c : cases) {
    std::string broken = kitty;
    c.change(broken);
    EXPECT_EQ(TerminfoEntryFault(broken), c.fault);
  }

  // 32-bit numbers take four bytes each: where 16-bit ones would end, the
  // numbers of xterm-direct are cut.
  std::string direct = ReadFile(SystemEntry("xterm-direct"));
  const Layout d(direct);
  ASSERT_EQ(d.numberBytes, 4u);
  ASSERT_EQ(TerminfoEntryFault(direct), "");
  direct.resize(d.numbersAt + (d.offsetsAt - d.numbersAt) / 2 + 1);
  EXPECT_EQ(TerminfoEntryFault(direct), "the numbers run past the end");
}

/// An environment variable set (or unset, for nullptr) for a test's
/// length.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

/// A terminfo directory of the test's own.
class TempTerminfo {
 public:
  TempTerminfo() {
    char pattern[] = "/tmp/bookquiz-terminfo-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempTerminfo() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  /// Writes `bytes` as an entry filed under `leaf`.
  std::string Write(const std::string& leaf, const std::string& term, const std::string& bytes) {
    std::filesystem::create_directories(path_ + "/" + leaf);
    const std::string file = path_ + "/" + leaf + "/" + term;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::string path_;
};

/// xterm-kitty's entry with an extended capability that has no name: the
/// library compares the capability asked for with a null pointer.
std::string KittyWithoutAName() {
  std::string broken = ReadFile(SystemEntry("xterm-kitty"));
  SetShort(broken, Layout(broken).extNameOffsetsAt, -1);
  return broken;
}

/// The entry the look-up finds first is read whole, once; one that is no
/// whole entry is a TERM without a description, even where the system
/// has a good one further along the search path.
TEST(TerminfoEntryTest, ABrokenEntryFoundFirstIsNoDescription) {
  TempTerminfo terminfo;
  const std::string& directory = terminfo.path();
  ScopedVariable variable("TERMINFO", directory.c_str());
  const std::string path = terminfo.Write("x", "xterm-kitty", KittyWithoutAName());
  TerminalEnvironment environment;
  environment.term = "xterm-kitty";
  std::vector<KeySequence> keys;
  const TerminalTraits traits = ReadTerminalTraits(environment, &keys);
  EXPECT_EQ(FindTerminfoEntry("xterm-kitty"), TerminfoEntry::Corrupt);
  EXPECT_TRUE(keys.empty()) << "no key strings from it";
  EXPECT_FALSE(traits.truecolor) << "kitty's Tc is not read";
  EXPECT_FALSE(traits.backgroundColourErase) << "what the name says still holds";

  // Symbolic links are common in terminfo trees: the file linked to is
  // read, and the library reads the same one.
  std::filesystem::remove(path);
  std::filesystem::create_symlink(SystemEntry("xterm-kitty"), path);
  keys.clear();
  EXPECT_EQ(FindTerminfoEntry("xterm-kitty"), TerminfoEntry::Readable);
  EXPECT_TRUE(ReadTerminalTraits(environment, &keys).truecolor);
  EXPECT_FALSE(keys.empty());
  EXPECT_STREQ(std::getenv("TERMINFO"), directory.c_str()) << "the search path given back";
}

/// The library reads entries filed under their first letter only: one
/// filed under the letter's code in hexadecimal (78 for x) is passed
/// over, as the library passes it over, and the entry checked is the next
/// one along the path, the one the library reads (here broken: it crashed
/// the library when the one passed over was checked instead).
TEST(TerminfoEntryTest, TheEntryCheckedIsTheOneTheLibraryReads) {
  TempTerminfo first, next;
  first.Write("78", "xterm-kitty", ReadFile(SystemEntry("xterm-kitty")));
  next.Write("x", "xterm-kitty", KittyWithoutAName());
  ScopedVariable terminfo("TERMINFO", first.path().c_str());
  ScopedVariable home("HOME", nullptr);
  ScopedVariable dirs("TERMINFO_DIRS", next.path().c_str());
  EXPECT_EQ(FindTerminfoEntry("xterm-kitty"), TerminfoEntry::Corrupt);
  TerminalEnvironment environment;
  environment.term = "xterm-kitty";
  std::vector<KeySequence> keys;
  EXPECT_FALSE(ReadTerminalTraits(environment, &keys).truecolor);
  EXPECT_TRUE(keys.empty());
  EXPECT_STREQ(std::getenv("TERMINFO_DIRS"), next.path().c_str());
}

/// The library reads a hardcopy terminal's description (tty33's `hc`)
/// and then refuses it, leaving it as its current terminal: it is freed
/// there too, and the TERM is one without a description.
TEST(TerminfoEntryTest, ARefusedDescriptionIsNotKept) {
  TerminalEnvironment environment;
  environment.term = "tty33";
  ASSERT_EQ(FindTerminfoEntry("tty33"), TerminfoEntry::Readable);
  const TerminalTraits traits = ReadTerminalTraits(environment);
  EXPECT_EQ(cur_term, nullptr);
  EXPECT_EQ(traits.keypadOn, "");
  EXPECT_TRUE(traits.scrollUp) << "xterm-like";
}

}  // namespace
}  // namespace bookquiz
