#include "platform/terminal/local_time.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace bookquiz {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// An unsigned short number as scanf's %hu reads one: white space, a sign,
/// digits (a value too large for an unsigned long reads as the largest),
/// taken modulo 65536.  The number of characters read, 0 if none.
size_t ScanShort(const char* text, unsigned* value) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!IsDigit(*p)) return 0;
  unsigned long number = 0;
  bool overflow = false;
  for (; IsDigit(*p); ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (number > (ULONG_MAX - digit) / 10) overflow = true;
    if (!overflow) number = number * 10 + digit;
  }
  if (overflow)
    number = ULONG_MAX;
  else if (negative)
    number = 0UL - number;
  *value = static_cast<unsigned short>(number);
  return static_cast<size_t>(p - text);
}

/// Up to three numbers "h[:m[:s]]" as the C library scans them; what was
/// read counts up to the last number read.  False if there is no first.
bool ScanClock(const char** text, unsigned* h, unsigned* m, unsigned* s) {
  const char* p = *text;
  size_t n = ScanShort(p, h);
  if (n == 0) return false;
  p += n;
  const char* end = p;
  if (*p == ':' && (n = ScanShort(p + 1, m)) != 0) {
    p += 1 + n;
    end = p;
    if (*p == ':' && (n = ScanShort(p + 1, s)) != 0) end = p + 1 + n;
  }
  *text = end;
  return true;
}

bool IsLeap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

/// Days before each month, and the year's total.
constexpr int kMonthStart[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

/// The Gregorian year of a day counted from 1970-01-01.
int64_t YearOfDay(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // from March
  return yearOfEra + era * 400 + (monthIndex >= 10 ? 1 : 0);
}

uint32_t Read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

int64_t ReadSigned(const unsigned char* p, size_t width) {
  if (width == 4) return static_cast<int32_t>(Read32(p));
  return static_cast<int64_t>(static_cast<uint64_t>(Read32(p)) << 32 | Read32(p + 4));
}

constexpr size_t kHeaderSize = 44;

struct Counts {
  size_t isut, isstd, leap, time, type, chars;
};

Counts ReadCounts(const unsigned char* header) {
  return {Read32(header + 20), Read32(header + 24), Read32(header + 28),
          Read32(header + 32), Read32(header + 36), Read32(header + 40)};
}

/// The size of a data block with these counts and time width; SIZE_MAX
/// past any file that fits (each count is under 2^32).
size_t BlockSize(const Counts& c, size_t width) {
  const uint64_t size = uint64_t{c.time} * (width + 1) + uint64_t{c.type} * 6 + c.chars +
                        uint64_t{c.leap} * (width + 4) + c.isstd + c.isut;
  return size > LocalZone::kMaxFileSize ? SIZE_MAX : static_cast<size_t>(size);
}

}  // namespace

// --- Rules ------------------------------------------------------------------

bool ZoneRule::ParseName(const char** text) {
  const char* p = *text;
  while (IsAlpha(*p)) ++p;
  if (p - *text >= 3) {
    *text = p;
    return true;
  }
  p = *text;
  if (*p++ != '<') return false;
  const char* start = p;
  while (IsAlpha(*p) || IsDigit(*p) || *p == '+' || *p == '-') ++p;
  if (*p != '>' || p - start < 3) return false;
  *text = p + 1;
  return true;
}

bool ZoneRule::ParseOffset(const char** text, int which) {
  const char* p = *text;
  if (which == 0 && *p != '+' && *p != '-' && !IsDigit(*p)) return false;
  int64_t sign = -1;  // hours west of UTC unless signed '-'
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? 1 : -1;
  unsigned h = 0, m = 0, s = 0;
  const char* end = p;
  if (ScanClock(&end, &h, &m, &s)) {
    if (h > 24) h = 24;
    if (m > 59) m = 59;
    if (s > 59) s = 59;
    changes_[which].offset = sign * (int64_t{h} * 3600 + m * 60 + s);
  } else if (which == 0) {
    changes_[0].offset = 0;
    return false;
  } else {
    changes_[1].offset = changes_[0].offset + 3600;
  }
  *text = end;
  return true;
}

bool ZoneRule::ParseChange(const char** text, int which) {
  const char* p = *text;
  Change& change = changes_[which];
  if (*p == ',') ++p;
  if (*p == 'J' || IsDigit(*p)) {
    change.day = *p == 'J' ? Day::kJulian : Day::kZeroBased;
    if (change.day == Day::kJulian && !IsDigit(*++p)) return false;
    unsigned long day = 0;
    for (; IsDigit(*p); ++p) day = day > 1000 ? day : day * 10 + static_cast<unsigned>(*p - '0');
    if (day > 365 || (change.day == Day::kJulian && day == 0)) return false;
    change.d = static_cast<unsigned>(day);
  } else if (*p == 'M') {
    change.day = Day::kMonthWeek;
    // "M%hu.%hu.%hu": each number is kept as far as the scan got.
    size_t n = ScanShort(p + 1, &change.m);
    if (n == 0) return false;
    p += 1 + n;
    if (*p != '.' || (n = ScanShort(p + 1, &change.n)) == 0) return false;
    p += 1 + n;
    if (*p != '.' || (n = ScanShort(p + 1, &change.d)) == 0) return false;
    p += 1 + n;
    if (change.m < 1 || change.m > 12 || change.n < 1 || change.n > 5 || change.d > 6) return false;
  } else if (*p == '\0') {
    // No rule given: the United States' since 2007.
    change.day = Day::kMonthWeek;
    change.m = which == 0 ? 3 : 11;
    change.n = which == 0 ? 2 : 1;
    change.d = 0;
  } else {
    return false;
  }
  if (*p != '\0' && *p != '/' && *p != ',') return false;
  if (*p == '/') {
    ++p;
    if (*p == '\0') return false;
    const bool negative = *p == '-';
    p += negative;
    unsigned h = 2, m = 0, s = 0;
    ScanClock(&p, &h, &m, &s);
    change.seconds = (negative ? -1 : 1) * (int64_t{h} * 3600 + m * 60 + s);
  } else {
    change.seconds = 2 * 3600;
  }
  *text = p;
  return true;
}

void ZoneRule::Parse(const char* text) {
  changes_[0] = changes_[1] = Change();
  wantsDefaultRules_ = false;
  if (!ParseName(&text) || !ParseOffset(&text, 0)) return;
  if (*text == '\0') {
    changes_[1].offset = changes_[0].offset;
    return;
  }
  if (ParseName(&text)) {
    ParseOffset(&text, 1);
    wantsDefaultRules_ = *text == '\0' || (text[0] == ',' && text[1] == '\0');
  }
  if (ParseChange(&text, 0)) ParseChange(&text, 1);
}

int64_t ZoneRule::ChangeIn(const Change& change, int64_t year) {
  // The days are counted from the start of the year; a year before 1971
  // is counted from 1970's start, as the C library does.
  int64_t t = 0;
  if (year > 1970) {
    const int64_t y = year - 1;
    t = ((year - 1970) * 365 + (y / 4 - 1970 / 4) - (y / 100 - 1970 / 100) +
         (y / 400 - 1970 / 400)) *
        kSecondsPerDay;
  }
  const int leap = IsLeap(year) ? 1 : 0;
  switch (change.day) {
    case Day::kJulian:
      t += (int64_t{change.d} - 1) * kSecondsPerDay;
      if (change.d >= 60 && leap) t += kSecondsPerDay;
      break;
    case Day::kZeroBased:
      t += int64_t{change.d} * kSecondsPerDay;
      break;
    case Day::kMonthWeek: {
      // A month outside 1..12 is left by a rule that failed part way; the
      // days before "month 13" are the year's, and such a month is empty.
      const unsigned m = change.m;
      const int before = m >= 1 && m <= 13 ? kMonthStart[leap][m - 1] : 0;
      const int after = m <= 12 ? kMonthStart[leap][m] : 0;
      t += before * kSecondsPerDay;
      // The weekday of the month's first day (0: Sunday).
      const int64_t m1 = (change.m + 9) % 12 + 1;
      const int64_t y0 = change.m <= 2 ? year - 1 : year;
      const int64_t century = y0 / 100, yy = y0 % 100;
      int64_t weekday = ((26 * m1 - 2) / 10 + 1 + yy + yy / 4 + century / 4 - 2 * century) % 7;
      if (weekday < 0) weekday += 7;
      int64_t day = int64_t{change.d} - weekday;
      if (day < 0) day += 7;
      for (unsigned week = 1; week < change.n; ++week) {
        if (day + 7 >= after - before) break;
        day += 7;
      }
      t += day * kSecondsPerDay;
      break;
    }
  }
  return t - change.offset + change.seconds;
}

LocalOffset ZoneRule::At(int64_t instant) const {
  const int64_t year = YearOfDay(FloorDiv(instant, kSecondsPerDay));
  const int64_t toDaylight = ChangeIn(changes_[0], year);
  const int64_t toStandard = ChangeIn(changes_[1], year);
  const bool daylight = toDaylight > toStandard ? (instant < toStandard || instant >= toDaylight)
                                                : (instant >= toDaylight && instant < toStandard);
  LocalOffset offset;
  offset.utcOffset = changes_[daylight ? 1 : 0].offset;
  return offset;
}

// --- Zone files -------------------------------------------------------------

void LocalZone::Load(const char* tz, const char* zoneDirectory) {
  fromFile_ = false;
  rule_.Parse("");
  if (tz != nullptr && *tz == '\0') tz = "Universal";
  if (tz != nullptr && *tz == ':') ++tz;
  const bool unset = tz == nullptr;
  if (unset) tz = "/etc/localtime";
  if (*tz == '\0') return;  // ":": UTC
  if (*tz == '/') {
    if (ReadFile(tz)) return;
  } else {
    const char* directory =
        zoneDirectory != nullptr && *zoneDirectory != '\0' ? zoneDirectory : "/usr/share/zoneinfo";
    const size_t directoryLength = std::strlen(directory), nameLength = std::strlen(tz);
    char path[PATH_MAX];
    if (directoryLength + 1 + nameLength < sizeof path) {
      std::memcpy(path, directory, directoryLength);
      path[directoryLength] = '/';
      std::memcpy(path + directoryLength + 1, tz, nameLength + 1);
      if (ReadFile(path)) return;
    }
  }
  // Not a zone file: a rule, or UTC.
  if (unset || std::strcmp(tz, "/etc/localtime") == 0) return;
  ZoneRule rule;
  rule.Parse(tz);
  if (rule.WantsDefaultRules()) {
    const char* directory =
        zoneDirectory != nullptr && *zoneDirectory != '\0' ? zoneDirectory : "/usr/share/zoneinfo";
    char path[PATH_MAX];
    const size_t directoryLength = std::strlen(directory);
    if (directoryLength + sizeof "/posixrules" <= sizeof path) {
      std::memcpy(path, directory, directoryLength);
      std::memcpy(path + directoryLength, "/posixrules", sizeof "/posixrules");
      if (ReadFile(path) && typeCount_ >= 2) {
        TakeDefaultRules(rule);
        return;
      }
      fromFile_ = false;
    }
  }
  rule_ = rule;
}

void LocalZone::TakeDefaultRules(const ZoneRule& rule) {
  // The file's changes, moved from its offsets to the rule's, each by its
  // time's kind as the C library moves them; the file's own rule stays
  // for after its last change.
  defaultRules_ = true;
  standard_ = rule.StandardOffset();
  daylight_ = rule.DaylightOffset();
  // The file's standard offset is that of the first change to standard
  // time; its daylight offset is taken as 0, which is where the C library
  // moves a change out of daylight time from.
  fileStandard_ = fileDaylight_ = 0;
  for (size_t i = 0; i < timeCount_ && fileStandard_ == 0; ++i) {
    const size_t type = data_[indices_ + i];
    if (data_[types_ + 6 * type + 4] == 0)
      fileStandard_ = static_cast<int32_t>(Read32(data_ + types_ + 6 * type));
  }
}

int64_t LocalZone::ChangeTime(size_t index) const {
  const int64_t time = Time(index);
  if (!defaultRules_) return time;
  const size_t type = data_[indices_ + index];
  if (TypeFlag(isut_, isutCount_, type)) return time;
  const bool wasDaylight = index > 0 && data_[types_ + 6 * data_[indices_ + index - 1] + 4] != 0;
  if (wasDaylight && !TypeFlag(isstd_, isstdCount_, type)) return time + daylight_ - fileDaylight_;
  return time + standard_ - fileStandard_;
}

int64_t LocalZone::TypeOffset(size_t type) const {
  if (defaultRules_) return data_[types_ + 6 * type + 4] != 0 ? daylight_ : standard_;
  return static_cast<int32_t>(Read32(data_ + types_ + 6 * type));
}

bool LocalZone::ReadFile(const char* path) {
  // A FIFO or a terminal named is not waited on: only a regular file is
  // read.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status;
  bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  size_t size = 0;
  while (ok) {
    const ssize_t got = read(fd, data_ + size, sizeof data_ - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    size += static_cast<size_t>(got);
    if (size == sizeof data_) ok = false;  // larger than any zone file
  }
  close(fd);
  if (!ok) return false;
  size_ = size;
  return CheckFile();
}

bool LocalZone::LoadFileData(const unsigned char* data, size_t size) {
  fromFile_ = false;
  rule_.Parse("");
  if (size >= sizeof data_) return false;
  std::memcpy(data_, data, size);
  size_ = size;
  return CheckFile();
}

bool LocalZone::CheckFile() {
  fromFile_ = hasFooter_ = defaultRules_ = false;
  if (size_ < kHeaderSize || std::memcmp(data_, "TZif", 4) != 0) return false;
  size_t header = 0;
  width_ = 4;
  Counts counts = ReadCounts(data_);
  if (data_[4] != 0) {
    // Version 2 on: the 64-bit block after the 32-bit one, then the rule.
    const size_t skip = BlockSize(counts, 4);
    if (skip > size_ - kHeaderSize || size_ - kHeaderSize - skip < kHeaderSize) return false;
    header = kHeaderSize + skip;
    if (std::memcmp(data_ + header, "TZif", 4) != 0) return false;
    counts = ReadCounts(data_ + header);
    width_ = 8;
  }
  const size_t block = BlockSize(counts, width_);
  const size_t start = header + kHeaderSize;
  if (block > size_ - start) return false;
  if (counts.type == 0 || counts.type > 256 || counts.chars == 0) return false;
  if ((counts.isstd != 0 && counts.isstd != counts.type) ||
      (counts.isut != 0 && counts.isut != counts.type))
    return false;
  timeCount_ = counts.time;
  typeCount_ = counts.type;
  leapCount_ = counts.leap;
  times_ = start;
  indices_ = times_ + timeCount_ * width_;
  types_ = indices_ + timeCount_;
  const size_t chars = types_ + typeCount_ * 6;
  leaps_ = chars + counts.chars;
  isstd_ = leaps_ + leapCount_ * (width_ + 4);
  isstdCount_ = counts.isstd;
  isut_ = isstd_ + isstdCount_;
  isutCount_ = counts.isut;
  for (size_t i = 0; i < timeCount_; ++i) {
    if (data_[indices_ + i] >= typeCount_) return false;
    if (i > 0 && Time(i) <= Time(i - 1)) return false;
  }
  for (size_t i = 0; i < typeCount_; ++i) {
    const unsigned char* type = data_ + types_ + 6 * i;
    if (type[4] > 1 || type[5] >= counts.chars) return false;
    if (static_cast<int32_t>(Read32(type)) == INT32_MIN) return false;
  }
  for (size_t i = 1; i < leapCount_; ++i) {
    const unsigned char* leap = data_ + leaps_ + (width_ + 4) * i;
    if (ReadSigned(leap, width_) <= ReadSigned(leap - width_ - 4, width_)) return false;
  }
  if (width_ == 8) {
    // "\n" rule "\n": the rule is what lies between, up to a NUL.
    const size_t footer = start + block;
    if (footer >= size_ || data_[footer] != '\n') return false;
    data_[size_ - 1] = '\0';
    const char* text = reinterpret_cast<const char*>(data_ + footer + 1);
    if (footer + 1 < size_ - 1 && *text != '\0') {
      hasFooter_ = true;
      rule_.Parse(text);
    }
  }
  fromFile_ = true;
  return true;
}

int64_t LocalZone::Time(size_t index) const {
  return ReadSigned(data_ + times_ + index * width_, width_);
}

LocalOffset LocalZone::At(int64_t instant) const {
  if (!fromFile_) return rule_.At(instant);
  LocalOffset offset;
  if (timeCount_ != 0 && instant >= ChangeTime(timeCount_ - 1) && hasFooter_) {
    offset = rule_.At(instant);
  } else {
    size_t type = 0;
    if (timeCount_ == 0 || instant < ChangeTime(0)) {
      // Before the first change: the first standard time type (the first
      // type if all are daylight time).
      while (type < typeCount_ && data_[types_ + 6 * type + 4] != 0) ++type;
      if (type == typeCount_) type = 0;
    } else {
      // The last change at or before the instant.
      size_t low = 0, high = timeCount_;  // ChangeTime(low) <= instant < ChangeTime(high)
      while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (instant < ChangeTime(middle))
          high = middle;
        else
          low = middle;
      }
      type = data_[indices_ + low];
    }
    offset.utcOffset = TypeOffset(type);
  }
  // Leap seconds: the correction of the last at or before the instant.
  const size_t record = width_ + 4;
  size_t i = leapCount_;
  while (i > 0 && instant < ReadSigned(data_ + leaps_ + record * (i - 1), width_)) --i;
  if (i == 0) return offset;
  --i;
  auto correction = [&](size_t k) {
    return static_cast<int32_t>(Read32(data_ + leaps_ + record * k + width_));
  };
  auto when = [&](size_t k) { return ReadSigned(data_ + leaps_ + record * k, width_); };
  offset.leapCorrection = correction(i);
  if (instant == when(i) &&
      ((i == 0 && correction(i) > 0) || (i > 0 && correction(i) > correction(i - 1)))) {
    offset.leapHit = 1;
    while (i > 0 && when(i) == when(i - 1) + 1 && correction(i) == correction(i - 1) + 1) {
      ++offset.leapHit;
      --i;
    }
  }
  return offset;
}

}  // namespace bookquiz
