// The traits and key strings read from every description of the system's
// terminfo database, against the record kept in
// testdata/system_descriptions.txt: a change to the reader that changes
// what any of them gives is seen here.  The record was written by this
// test (BOOKQUIZ_WRITE_DESCRIPTIONS=path) from the reader as it was when
// the record was made; an entry whose file has changed since (another
// release of the database) is not compared, and is counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

/// FNV-1a: which version of an entry's file the record was made from.
uint64_t Fingerprint(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3u;
  return hash;
}

/// `bytes` printable: controls and non-ASCII as \xNN, the backslash doubled.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x21 || c > 0x7e) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

/// Everything the reader gives for one description, on one line.
std::string Described(const TerminalTraits& t, const std::vector<KeySequence>& keys) {
  std::ostringstream line;
  line << "rgb=" << t.truecolor << " bce=" << t.backgroundColourErase << " 256=" << t.palette256
       << " idl=" << t.insertDeleteLines << " su=" << t.scrollUp
       << " hide=" << Escaped(t.hideCursor) << " show=" << Escaped(t.showCursor)
       << " under=" << Escaped(t.underlineCursor) << " block=" << Escaped(t.blockCursor)
       << " default=" << Escaped(t.defaultCursor) << " smkx=" << Escaped(t.keypadOn)
       << " rmkx=" << Escaped(t.keypadOff) << " keys=";
  for (const KeySequence& key : keys)
    line << Escaped(key.bytes) << ':' << static_cast<int>(key.key.id) << '.'
         << static_cast<int>(key.key.code) << ',';
  return line.str();
}

struct Entry {
  std::string root, term;
  std::filesystem::path path;
};

/// Every entry of the system's database, by directory and name.
std::vector<Entry> SystemEntries() {
  std::vector<Entry> entries;
  for (const char* root : {"/usr/share/terminfo", "/lib/terminfo"}) {
    if (!std::filesystem::is_directory(root)) continue;
    for (const auto& file : std::filesystem::recursive_directory_iterator(root))
      if (file.is_regular_file())
        entries.push_back(Entry{root, file.path().filename().string(), file.path()});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return entries;
}

/// The record: one line per distinct reading ("= n reading"), then one per
/// entry ("path fingerprint n").
struct Record {
  std::vector<std::string> readings;
  std::map<std::string, std::pair<uint64_t, size_t>> entries;
};

std::filesystem::path RecordPath() {
  return std::filesystem::path(__FILE__).parent_path() / "testdata" / "system_descriptions.txt";
}

Record LoadRecord(const std::filesystem::path& path) {
  Record record;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with("= ")) {
      const size_t space = line.find(' ', 2);
      record.readings.push_back(line.substr(space + 1));
    } else if (!line.empty() && line[0] != '#') {
      std::istringstream fields(line);
      std::string entry;
      uint64_t fingerprint = 0;
      size_t reading = 0;
      fields >> entry >> std::hex >> fingerprint >> std::dec >> reading;
      record.entries[entry] = {fingerprint, reading};
    }
  }
  return record;
}

TEST(TerminalDatabaseTest, EveryDescriptionOfTheSystemReadsAsRecorded) {
  const std::vector<Entry> entries = SystemEntries();
  ASSERT_GT(entries.size(), 2000u) << "ncurses-term is installed";
  ScopedVariable home("HOME", nullptr);
  ScopedVariable dirs("TERMINFO_DIRS", nullptr);
  std::vector<std::pair<const Entry*, std::string>> readings;
  for (const Entry& entry : entries) {
    ScopedVariable terminfo("TERMINFO", entry.root.c_str());
    TerminalEnvironment environment;
    environment.term = entry.term.c_str();
    std::vector<KeySequence> keys;
    const TerminalTraits traits = ReadTerminalTraits(environment, &keys);
    readings.emplace_back(&entry, Described(traits, keys));
  }

  if (const char* out = std::getenv("BOOKQUIZ_WRITE_DESCRIPTIONS")) {
    std::map<std::string, size_t> numbers;
    std::ostringstream table, list;
    for (const auto& [entry, reading] : readings) {
      auto [at, added] = numbers.emplace(reading, numbers.size());
      if (added) table << "= " << at->second << ' ' << reading << '\n';
      list << entry->path.string() << ' ' << std::hex << Fingerprint(ReadFile(entry->path))
           << std::dec << ' ' << at->second << '\n';
    }
    std::ofstream(out) << "# What each description of the system's terminfo database gives:\n"
                       << "# written by terminal_database_test (BOOKQUIZ_WRITE_DESCRIPTIONS).\n"
                       << table.str() << list.str();
    GTEST_SKIP() << "written to " << out;
  }

  const Record record = LoadRecord(RecordPath());
  ASSERT_GT(record.entries.size(), 2000u) << RecordPath();
  size_t compared = 0, changed = 0;
  for (const auto& [entry, reading] : readings) {
    const auto found = record.entries.find(entry->path.string());
    if (found == record.entries.end() ||
        found->second.first != Fingerprint(ReadFile(entry->path))) {
      ++changed;
      continue;
    }
    ASSERT_LT(found->second.second, record.readings.size());
    EXPECT_EQ(reading, record.readings[found->second.second]) << entry->path;
    ++compared;
  }
  // A database of another release than the record's compares only the
  // entries it shares with it.
  EXPECT_GT(compared, 1000u) << changed << " entries new or changed since the record";
  if (changed > 0) std::printf("%zu entries new or changed since the record\n", changed);
}

}  // namespace
}  // namespace bookquiz
