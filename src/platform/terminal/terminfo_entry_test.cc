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
#include "support/scoped_variable.h"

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
  size_t numberBytes, namesSize, booleansAt, alignmentAt, numbersAt, offsetsAt, tableAt, extendedAt;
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
      {"an extended capability has no name",
       [&](std::string& e) { SetShort(e, k.extNameOffsetsAt, -1); }},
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

/// xterm-kitty's entry with an extended capability that has no name (it
/// crashes ncurses, which compares the capability asked for with a null
/// pointer).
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
  // read.
  std::filesystem::remove(path);
  std::filesystem::create_symlink(SystemEntry("xterm-kitty"), path);
  keys.clear();
  EXPECT_EQ(FindTerminfoEntry("xterm-kitty"), TerminfoEntry::Readable);
  EXPECT_TRUE(ReadTerminalTraits(environment, &keys).truecolor);
  EXPECT_FALSE(keys.empty());
  EXPECT_STREQ(std::getenv("TERMINFO"), directory.c_str()) << "the search path given back";
}

/// Entries are read where they are filed under their first letter only:
/// one filed under the letter's code in hexadecimal (78 for x) is passed
/// over, as Debian's ncurses passes it over, and the entry read is the
/// next one along the path (here broken).
TEST(TerminfoEntryTest, AnEntryFiledUnderTheLettersCodeIsPassedOver) {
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

/// Every directory variable is a list split at ':', as the terminfo
/// library splits it: a folder whose name has a ':' is never searched
/// whole, and the entry taken is the one in the folder the list names.
TEST(TerminfoEntryTest, DirectoriesWithAColonAreListsOfDirectories) {
  TempTerminfo root;
  const std::string& r = root.path();
  const std::string kitty = ReadFile(SystemEntry("xterm-kitty"));
  root.Write("dc:/x", "xterm-kitty", kitty);
  root.Write("dc/x", "xterm-kitty", KittyWithoutAName());
  root.Write("h:x/.terminfo/x", "xterm-kitty", kitty);
  root.Write("h/x", "xterm-kitty", KittyWithoutAName());
  // A name the system has no entry for.
  root.Write("dir2/k", "kitty-copy", kitty);
  std::filesystem::create_directories(r + "/dir1");
  std::filesystem::create_directories(r + "/home");
  struct Case {
    const char* what;
    const char* term;
    std::string terminfo, home;
    TerminfoEntry found;
  };
  const Case cases[] = {
      // "dc:" is "dc" and the system's directory: dc's broken entry is
      // the one found, not the whole one in the folder "dc:".
      {"TERMINFO=dc:", "xterm-kitty", r + "/dc:", r + "/home", TerminfoEntry::Corrupt},
      // HOME=h:x is "h" and "x/.terminfo": h's broken entry.
      {"HOME=h:x", "xterm-kitty", "", r + "/h:x", TerminfoEntry::Corrupt},
      // dir1 has none; dir2's is found.
      {"TERMINFO=dir1:dir2", "kitty-copy", r + "/dir1:" + r + "/dir2", r + "/home",
       TerminfoEntry::Readable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedVariable terminfo("TERMINFO", c.terminfo.empty() ? nullptr : c.terminfo.c_str());
    ScopedVariable home("HOME", c.home.c_str());
    ScopedVariable dirs("TERMINFO_DIRS", nullptr);
    EXPECT_EQ(FindTerminfoEntry(c.term), c.found);
    TerminalEnvironment environment;
    environment.term = c.term;
    std::vector<KeySequence> keys;
    const TerminalTraits traits = ReadTerminalTraits(environment, &keys);
    EXPECT_EQ(traits.truecolor, c.found == TerminfoEntry::Readable) << "kitty's Tc";
    EXPECT_EQ(keys.empty(), c.found != TerminfoEntry::Readable);
  }
}

/// The search path, for the values the directory variables can take (as
/// ncurses 6.4 searches, seen in strace: an empty member is /etc/terminfo,
/// an empty TERMINFO is not there, an empty HOME is "").
TEST(TerminfoEntryTest, TheSearchPathIsTheTerminfoLibrarys) {
  struct Case {
    const char* terminfo;
    const char* home;
    const char* dirs;
    std::vector<std::string> path;  ///< before the system's three
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, {}},
      {"/t", "/h", "/a:/b", {"/t", "/h/.terminfo", "/a", "/b"}},
      {"", "/h", "", {"/h/.terminfo"}},
      {nullptr, "", nullptr, {"/.terminfo"}},
      {"/t:", nullptr, nullptr, {"/t", "/etc/terminfo"}},
      {"/a::/b", nullptr, nullptr, {"/a", "/etc/terminfo", "/b"}},
      {nullptr, "/x/h:x", nullptr, {"/x/h", "x/.terminfo"}},
      {nullptr, ":", nullptr, {"/etc/terminfo", "/.terminfo"}},
      {nullptr, nullptr, ":/d:", {"/etc/terminfo", "/d", "/etc/terminfo"}},
      {"rel", nullptr, nullptr, {"rel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "TERMINFO=" << (c.terminfo ? c.terminfo : "(unset)")
                                      << " HOME=" << (c.home ? c.home : "(unset)")
                                      << " TERMINFO_DIRS=" << (c.dirs ? c.dirs : "(unset)"));
    std::vector<std::string> want = c.path;
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
      want.emplace_back(system);
    EXPECT_EQ(TerminfoSearchPath(c.terminfo, c.home, c.dirs), want);
  }
}

/// A compiled entry built by hand: the header's counts and sizes from the
/// sections given, the alignment bytes where they are needed.
std::string BuildEntry(const std::string& names, const std::string& booleans,
                       const std::vector<int>& numbers, const std::vector<int>& offsets,
                       const std::string& table, const std::string& extended = "") {
  std::string e(12, '\0');
  SetShort(e, 0, 0432);
  SetShort(e, 2, static_cast<int>(names.size()));
  SetShort(e, 4, static_cast<int>(booleans.size()));
  SetShort(e, 6, static_cast<int>(numbers.size()));
  SetShort(e, 8, static_cast<int>(offsets.size()));
  SetShort(e, 10, static_cast<int>(table.size()));
  e += names + booleans;
  if (e.size() % 2) e += '\0';
  for (int value : numbers) e += "  ", SetShort(e, e.size() - 2, value);
  for (int value : offsets) e += "  ", SetShort(e, e.size() - 2, value);
  e += table;
  if (!extended.empty() && e.size() % 2) e += '\0';
  return e + extended;
}

/// What the format allows beyond what one version of the terminfo library
/// takes is read: more predefined capabilities than it knows (a newer
/// database), a longer names section, a string table without strings, an
/// extended part with nothing but its table.
TEST(TerminfoEntryTest, WhatTheFormatAllowsIsRead) {
  std::string booleans(50, '\0');
  booleans[28] = 1;  // bce
  const std::vector<int> numbers = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 256};
  std::vector<int> offsets(420, -1);
  offsets[89] = 0;   // smkx
  offsets[419] = 3;  // one the program does not know
  const std::string table("\x1b=\0xyz\0", 8);
  struct Case {
    const char* what;
    std::string bytes;
    bool strings;
  };
  const Case cases[] = {
      {"more capabilities than ncurses 6.4 knows",
       BuildEntry(std::string("new|a newer entry") + '\0', booleans, numbers, offsets, table),
       true},
      {"names of 600 bytes",
       BuildEntry(std::string(599, 'n') + '\0', booleans, numbers, offsets, table), true},
      {"a table without strings", BuildEntry(std::string("t") + '\0', booleans, numbers, {}, table),
       false},
      {"an extended table without extended capabilities",
       BuildEntry(std::string("t") + '\0', booleans, numbers, offsets, table,
                  std::string("\0\0\0\0\0\0\0\0\2\0ab", 12)),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string_view fault;
    const std::optional<CompiledEntry> entry = CompiledEntry::Read(c.bytes, &fault);
    ASSERT_TRUE(entry.has_value()) << fault;
    EXPECT_TRUE(entry->Flag("bce"));
    EXPECT_EQ(entry->Number("colors"), 256);
    EXPECT_EQ(entry->String("smkx"),
              c.strings ? std::optional<std::string_view>("\x1b=") : std::nullopt);
    EXPECT_EQ(entry->String("rmkx"), std::nullopt);
  }
}

/// Every capability the program asks for, compiled by tic into an entry
/// with a value of its own, is read back by its name: the predefined ones
/// at their places in the legacy part, the others by name in the extended
/// part.  Absent and cancelled ones are not there.
TEST(TerminfoEntryTest, EveryCapabilityAskedForIsReadByName) {
  const std::vector<std::string> strings = {
      "smkx",  "civis", "cnorm", "indn",  "csr",   "il",    "dl",    "kich1", "kdch1", "khome",
      "kend",  "kcub1", "kcuf1", "kcuu1", "kcud1", "kpp",   "knp",   "kcbt",  "kLFT5", "kRIT5",
      "kEND5", "kHOM5", "kPRV5", "kNXT5", "kf1",   "kf2",   "kf3",   "kf4",   "kf5",   "kf6",
      "kf7",   "kf8",   "kf9",   "kf10",  "kf11",  "kf12",  "ka1",   "ka2",   "ka3",   "kb1",
      "kb2",   "kb3",   "kc1",   "kc2",   "kc3",   "kpZRO", "kpDOT", "kpCMA", "kpADD", "kpSUB",
      "kpMUL", "kpDIV", "kent",  "Ss",    "Se"};
  TempTerminfo terminfo;
  std::string source = "every|every capability,\n\tbce, hc, gn, Tc, colors#70000, RGB#8,\n";
  for (size_t i = 0; i < strings.size(); ++i)
    source += "\t" + strings[i] + "=\\E" + std::to_string(i) + ",\n";
  // 32-bit numbers for colors#70000; a string cancelled.
  source += "\trmkx@,\n";
  std::ofstream(terminfo.path() + "/source") << source;
  const std::string command =
      "tic -x -o " + terminfo.path() + " " + terminfo.path() + "/source 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string_view fault;
  const std::optional<CompiledEntry> entry =
      CompiledEntry::Read(ReadFile(terminfo.path() + "/e/every"), &fault);
  ASSERT_TRUE(entry.has_value()) << fault;
  for (size_t i = 0; i < strings.size(); ++i)
    EXPECT_EQ(entry->String(strings[i]), "\x1b" + std::to_string(i)) << strings[i];
  for (const char* flag : {"bce", "hc", "gn", "Tc"}) EXPECT_TRUE(entry->Flag(flag)) << flag;
  EXPECT_EQ(entry->Number("colors"), 70000);
  EXPECT_EQ(entry->Number("RGB"), 8);
  EXPECT_FALSE(entry->Flag("RGB")) << "a number, not a flag";
  EXPECT_EQ(entry->String("RGB"), std::nullopt);
  EXPECT_EQ(entry->Number("bce"), -1) << "a flag, not a number";
  EXPECT_EQ(entry->String("rmkx"), std::nullopt) << "cancelled";
  EXPECT_EQ(entry->String("kBEG5"), std::nullopt) << "absent";
}

}  // namespace
}  // namespace bookquiz
