// The local time read by the program's own zone reader, compared with the
// C library's localtime_r under the same TZ: every zone file installed,
// and a table of TZ rules, at every change of the local time 1900..2100
// (found through the C library, each checked a second either side), a
// weekly sweep of 1800..1900, random instants of 1970..2100, and now.
#include "platform/terminal/local_time.h"

#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/terminal_platform.h"

namespace bookquiz {
namespace {

constexpr int64_t kYear1800 = -5364662400;
constexpr int64_t kYear1900 = -2208988800;
constexpr int64_t kYear2100 = 4102444800;

/// The C library's reading of `instant`: the offset, and the time of day
/// as the program takes it (a leap second as :59).
struct LibraryTime {
  long offset;
  int hours, minutes, seconds;
  bool operator==(const LibraryTime&) const = default;
};

LibraryTime Library(int64_t instant) {
  const time_t t = static_cast<time_t>(instant);
  tm local{};
  if (localtime_r(&t, &local) == nullptr)
    std::fprintf(stderr, "localtime_r failed at %lld\n", static_cast<long long>(instant));
  return {local.tm_gmtoff, local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec};
}

LibraryTime Ours(const LocalZone& zone, int64_t instant) {
  const TimeOfDay time = TimeOfDayAt(zone, timespec{static_cast<time_t>(instant), 0});
  return {static_cast<long>(zone.At(instant).utcOffset), time.hours, time.minutes, time.seconds};
}

/// What changes when the local time jumps (the offset, or the distance of
/// the local clock from UTC's, which a leap second moves).
int64_t Signature(int64_t instant) {
  const LibraryTime t = Library(instant);
  const int64_t clock = t.hours * 3600 + t.minutes * 60 + t.seconds;
  int64_t distance = (clock - instant) % 86400;
  if (distance < 0) distance += 86400;
  return t.offset * 100000 + distance;
}

/// Compares the two under TZ=`tz` (null: unset), each in a process of its
/// own, since the C library keeps some of what it read from one TZ to the
/// next (the program reads one, once); the first few differences are
/// reported.
int CompareHere(const char* tz);

void Compare(const char* tz) {
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(CompareHere(tz));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "TZ=" << (tz ? tz : "(unset)");
}

int CompareHere(const char* tz) {
  if (tz != nullptr)
    setenv("TZ", tz, 1);
  else
    unsetenv("TZ");
  tzset();
  static LocalZone zone;
  zone.Load(std::getenv("TZ"), std::getenv("TZDIR"));
  int reported = 0;
  auto check = [&](int64_t instant) {
    const LibraryTime expected = Library(instant), actual = Ours(zone, instant);
    if (expected == actual || reported >= 5) return;
    ++reported;
    std::fprintf(stderr, "TZ=%s at %lld: library %ld %d:%d:%d, ours %ld %d:%d:%d\n",
                 tz ? tz : "(unset)", static_cast<long long>(instant), expected.offset,
                 expected.hours, expected.minutes, expected.seconds, actual.offset, actual.hours,
                 actual.minutes, actual.seconds);
  };
  // Every change 1900..2100: probed every three days, each found to the
  // second by halving.
  constexpr int64_t kStep = 3 * 86400;
  int64_t before = Signature(kYear1900);
  for (int64_t t = kYear1900; t < kYear2100; t += kStep) {
    check(t);
    const int64_t after = Signature(t + kStep);
    if (after == before) continue;
    int64_t low = t, high = t + kStep;  // Signature(low) == before != Signature(high)
    while (high - low > 1) {
      const int64_t middle = low + (high - low) / 2;
      if (Signature(middle) == before)
        low = middle;
      else
        high = middle;
    }
    for (int64_t d = -2; d <= 2; ++d) check(high + d);
    before = after;
  }
  for (int64_t t = kYear1800; t < kYear1900; t += 7 * 86400) check(t);
  std::mt19937_64 random(20270101);
  std::uniform_int_distribution<int64_t> instants(0, kYear2100);
  for (int i = 0; i < 2000; ++i) check(instants(random));
  check(static_cast<int64_t>(std::time(nullptr)));
  return reported == 0 ? 0 : 1;
}

class ZoneEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz != nullptr;
    if (saved_) value_ = tz;
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", value_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool saved_ = false;
  std::string value_;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr const char* kZoneDirectory = "/usr/share/zoneinfo";
std::vector<std::string>* zoneFiles;

int CollectZoneFile(const char* path, const struct stat*, int kind, FTW*) {
  if (kind != FTW_F) return 0;
  const std::string contents = Contents(path);
  if (contents.compare(0, 4, "TZif") != 0) return 0;
  std::string name = path + std::strlen(kZoneDirectory) + 1;
  // The posix/ and right/ trees' files identical to the main tree's are
  // left out.
  for (const char* tree : {"posix/", "right/"}) {
    if (name.compare(0, std::strlen(tree), tree) == 0 &&
        Contents(std::string(kZoneDirectory) + "/" + name.substr(std::strlen(tree))) == contents)
      return 0;
  }
  zoneFiles->push_back(name);
  return 0;
}

using LocalTimeTest = ZoneEnvironment;

TEST_F(LocalTimeTest, EveryInstalledZoneFileAsTheLibraryReadsIt) {
  std::vector<std::string> files;
  zoneFiles = &files;
  ASSERT_EQ(nftw(kZoneDirectory, CollectZoneFile, 16, FTW_PHYS), 0);
  // The zones a run meets most, and the leap second trees, are among them.
  for (const char* name : {"Europe/Berlin", "America/New_York", "Etc/UTC", "right/Europe/London"})
    ASSERT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
  for (const std::string& name : files) {
    Compare(name.c_str());
    Compare((":" + name).c_str());
  }
  for (const std::string& name : {std::string("Asia/Tokyo"), std::string("right/UTC")})
    Compare((":" + std::string(kZoneDirectory) + "/" + name).c_str());
}

TEST_F(LocalTimeTest, RulesAndOtherValuesAsTheLibraryReadsThem) {
  for (const char* tz : {
           // Unset, empty, a colon alone, the default file by name.
           static_cast<const char*>(nullptr),
           "",
           ":",
           "/etc/localtime",
           ":/etc/localtime",
           // Names that are no zone file, nor a rule.
           "/nonexistent",
           "Nowhere/Special",
           "Europe",
           "/dev/null",
           "/etc/passwd",
           "..",
           // Through "..".
           "../zoneinfo/Europe/Paris",
           "Europe/../Asia/Kolkata",
           // Standard time only.
           "EST5",
           "JST-9",
           "UTC0",
           "<+0330>-3:30",
           "<-03>3",
           "ABC+5:30:15",
           "ABC-24:59:59",
           "ABC25",
           "ABC5:60:99",
           "ABC-0",
           "ABC 5",
           "ABC- 5",
           "ABC+-5",
           "ABC99999999999999999999",
           // Not rules: too short a name, no offset, bad quoting.
           "AB5",
           "ABC",
           "ABC+",
           "<AB>5",
           "<ABC5",
           "<A_C>5",
           "5ABC",
           // Daylight time by rule.
           "CET-1CEST,M3.5.0,M10.5.0/3",
           "EST5EDT4,M3.2.0/2,M11.1.0/2",
           "NZST-12NZDT,M9.5.0,M4.1.0/3",
           "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
           "IST-2IDT,M3.4.4/26,M10.5.0",
           "<+13>-13<+14>,M9.5.0/3,M4.1.0/4",
           "WART4WARST,J1/0,J365/25",
           "EST5EDT,0/0,J365/25",
           "ABC3DEF,J60/-1,J300/26",
           "ABC3DEF,59,300",
           "ABC3DEF,0,365",
           "ABC-5DEF-6,M1.1.0,M12.5.6/167",
           "ABC5DEF,M3.5.6/-167,M11.5.6/24:59:59",
           "ABC5DEF4:30,M2.5.0,M2.5.1",
           "ABC5DEF,M3.2.0/ 3,M11.1.0/+4",
           "ABC-1DEF,M10.1.0,M4.1.0/3",
           "ABC1DEF,J1,J1",
           // Broken rules: the C library keeps what it had read.
           "ABC5DEF,M13.1.0,M11.1.0",
           "ABC5DEF,M3.6.0,M11.1.0",
           "ABC5DEF,M3.2.7,M11.1.0",
           "ABC5DEF,366,0",
           "ABC5DEF,J0,J1",
           "ABC5DEF,M3.2.0/,M11.1.0",
           "ABC5DEF,M3.2.0x",
           "ABC5DEF,M3.2.0,M11.x",
           "ABC5DEF,M3.2",
           "ABC5DE,M3.2.0,M11.1.0",
           "ABC5DEF;M3.2.0",
           "ABC5DEF,J,J5",
           "ABC5DEF,M 3. 2. 0,M11.1.0",
           // Daylight time with no rule.
           "ABC5DEF",
           "ABC5DEF,",
           "ABC-2DEF-3",
           "EST5EDT",
       }) {
    Compare(tz);
  }
}

TEST_F(LocalTimeTest, DaylightTimeWithNoRuleFollowsThePosixrulesFile) {
  // posixrules as each of these zones has it, in a zone directory of the
  // test's own (TZDIR); Asia/Tokyo's, with one type, is not taken.
  char pattern[] = "/tmp/bookquiz-posixrules-XXXXXX";
  const char* directory = mkdtemp(pattern);
  ASSERT_NE(directory, nullptr);
  const std::string rules = std::string(directory) + "/posixrules";
  for (const char* zone : {"America/New_York", "Europe/Berlin", "Australia/Sydney",
                           "America/Sao_Paulo", "Asia/Tokyo"}) {
    const std::string contents = Contents(std::string(kZoneDirectory) + "/" + zone);
    ASSERT_FALSE(contents.empty()) << zone;
    std::ofstream(rules, std::ios::binary) << contents;
    setenv("TZDIR", directory, 1);
    for (const char* tz : {"ABC5DEF", "ABC5DEF,", "ABC-1DEF", "ABC-10DEF-12", "ABC3DEF1:30",
                           "ABC-2DEF-3", "EST5EDT", "<+0530>-5:30<+0630>"})
      Compare(tz);
    unsetenv("TZDIR");
  }
  std::remove(rules.c_str());
  rmdir(directory);
}

}  // namespace
}  // namespace bookquiz
