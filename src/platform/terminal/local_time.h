#ifndef BOOKQUIZ_PLATFORM_TERMINAL_LOCAL_TIME_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_LOCAL_TIME_H_

#include <cstddef>
#include <cstdint>

namespace bookquiz {

/// How the local time stands against UTC at an instant: local time is the
/// instant plus `utcOffset` less `leapCorrection`; `leapHit` leap seconds
/// are being inserted at it (the seconds read 60).
struct LocalOffset {
  int64_t utcOffset = 0;
  int64_t leapCorrection = 0;
  int leapHit = 0;
};

/// A rule in the form the TZ variable gives one ("CET-1CEST,M3.5.0,M10.5.0/3"):
/// standard time, and daylight time between two days of each year.
class ZoneRule {
 public:
  /// Reads `text`; what it does not give stays as an unset rule has it (a
  /// zero offset, both changes at the start of the year), as the C
  /// library does.
  void Parse(const char* text);
  LocalOffset At(int64_t instant) const;
  /// Whether daylight time was named with no rule ("EST5EDT"), which then
  /// follows the zone file "posixrules" if there is one.
  bool WantsDefaultRules() const { return wantsDefaultRules_; }
  int64_t StandardOffset() const { return changes_[0].offset; }
  int64_t DaylightOffset() const { return changes_[1].offset; }

 private:
  enum class Day { kZeroBased, kJulian, kMonthWeek };
  struct Change {
    Day day = Day::kZeroBased;
    unsigned m = 0, n = 0, d = 0;
    int64_t seconds = 0;  ///< time of day of the change, local
    int64_t offset = 0;   ///< the offset in force before it
  };
  static bool ParseName(const char** text);
  bool ParseOffset(const char** text, int which);
  bool ParseChange(const char** text, int which);
  static int64_t ChangeIn(const Change& change, int64_t year);
  Change changes_[2];  ///< [0]: standard time, ending at DST; [1]: DST
  bool wantsDefaultRules_ = false;
};

/// The local time zone as the TZ variable names it: a compiled zone file
/// (TZif, read whole into the zone's own buffer and checked), a rule, or
/// UTC.
class LocalZone {
 public:
  /// The zone for TZ's value `tz` (null: TZ unset, /etc/localtime), with
  /// relative file names looked up in `zoneDirectory` (null or empty:
  /// /usr/share/zoneinfo).
  void Load(const char* tz, const char* zoneDirectory);
  /// Takes `data` as a zone file's contents; false (and UTC) when it is
  /// not one.
  bool LoadFileData(const unsigned char* data, size_t size);
  LocalOffset At(int64_t instant) const;

  /// The largest zone file read (the largest installed is under 20 kB).
  static constexpr size_t kMaxFileSize = 64 * 1024;

 private:
  bool ReadFile(const char* path);
  bool CheckFile();
  /// Makes the file read the changes of a rule with no days of its own.
  void TakeDefaultRules(const ZoneRule& rule);
  int64_t Time(size_t index) const;
  /// The time of change `index` and the offset of its type, as the zone
  /// gives them (with a rule's own offsets in TakeDefaultRules' case).
  int64_t ChangeTime(size_t index) const;
  int64_t TypeOffset(size_t type) const;
  bool TypeFlag(size_t table, size_t count, size_t type) const {
    return count != 0 && data_[table + type] != 0;
  }

  bool fromFile_ = false;
  bool hasFooter_ = false;
  ZoneRule rule_;     ///< the rule when not a file; a file's footer
  size_t width_ = 4;  ///< bytes per time in the block used
  size_t timeCount_ = 0, typeCount_ = 0, leapCount_ = 0;
  size_t times_ = 0, indices_ = 0, types_ = 0, leaps_ = 0;  ///< where each table starts
  size_t isstd_ = 0, isut_ = 0, isstdCount_ = 0, isutCount_ = 0;
  /// TakeDefaultRules: the rule's offsets, and the file's own.
  bool defaultRules_ = false;
  int64_t standard_ = 0, daylight_ = 0, fileStandard_ = 0, fileDaylight_ = 0;
  size_t size_ = 0;
  unsigned char data_[kMaxFileSize];
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_LOCAL_TIME_H_
